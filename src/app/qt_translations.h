#pragma once

#include <QString>

// Makes Qt's own texts (dialog buttons, "Show Details…", the file dialogs, the
// context menus of text fields) speak the language whose code is given, from
// the translations the system's Qt installs; "en" and any language without
// them leave Qt's English. Needs the application object; without one it does
// nothing, and start-up calls it again once the object exists.
void installQtTranslations(const QString& language_code);
