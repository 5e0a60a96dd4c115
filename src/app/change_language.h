#pragma once

#include <QString>

// Switches the whole interface to the language whose display name (as the
// language list shows it) is wanted_lang_full. Constructing it performs the
// switch; the object holds nothing afterwards.
class ChangeLanguage final {
public:
    explicit ChangeLanguage(const QString& wanted_lang_full);
};
