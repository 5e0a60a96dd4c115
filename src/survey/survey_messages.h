#pragma once

#include "app/mo_catalog.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace stratavue::survey {

// What the command tells a person (help, problems, progress) in the language
// chosen for the window: soft_lang of the config.ini beside the program, read
// from the same catalogues. Rows are never translated: scripts read them.
class Messages final {
public:
    Messages() = default; // English
    static Messages ofProgramFolder(const std::string& folder);

    // The translation of source with %1, %2, ... replaced by arguments.
    std::string text(
        const char* source, std::initializer_list<std::string_view> arguments = {}) const;
    std::string text(const char* source, const std::vector<std::string>& arguments) const;

private:
    mo::Catalog m_catalog;
};

} // namespace stratavue::survey
