#pragma once

#include <string>
#include <vector>

namespace stratavue::platform {

// The program's arguments as UTF-8, whatever the system's code page.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// Makes standard output and error take UTF-8 bytes as they are: on Windows the
// console shows them as UTF-8 and no line feed becomes CR LF.
void prepareConsole();

// Whether standard error is a terminal a person watches.
bool standardErrorIsTerminal();

} // namespace stratavue::platform
