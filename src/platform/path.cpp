/*
 * Joins and splits paths as plain text, without asking the file system.
 */
#include "platform/path.h"

namespace stratavue::platform {

std::string joinPath(std::string_view folder, std::string_view name)
{
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path.append(folder);
    path += kPathSeparator;
    path.append(name);
    return path;
}

std::string_view fileName(std::string_view path)
{
#ifdef _WIN32
    const std::size_t last = path.find_last_of("/\\");
#else
    const std::size_t last = path.rfind('/');
#endif
    // A trailing separator gives an empty name: in "a/b/" last is 3, and substr(4) is empty.
    return last == std::string_view::npos ? path : path.substr(last + 1);
}

} // namespace stratavue::platform
