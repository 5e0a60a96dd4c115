#pragma once

#include <string>
#include <string_view>

namespace stratavue::platform {

// The separator the program puts between a folder and a name.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// folder, the separator, name; nothing is normalised, so a folder that already
// ends in a separator gives a doubled one, as the walk has always done.
std::string joinPath(std::string_view folder, std::string_view name);

// The last component of path: what follows the last separator ('/' everywhere,
// '\\' too on Windows).
std::string_view fileName(std::string_view path);

} // namespace stratavue::platform
