#pragma once

#include <string>

namespace stratavue::platform {

// The running program's own file, links resolved where the system tells
// (UTF-8 on Windows); argv0 made absolute when the system does not.
std::string executablePath(const char* argv0);

} // namespace stratavue::platform
