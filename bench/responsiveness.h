#pragma once

#include "program_folder.h"

#include <QString>

#include <cstddef>
#include <string>
#include <vector>

class QApplication;

namespace bench {

// The longest the window's event loop left a ping unanswered during one action.
struct ActionWait {
    std::string action;
    double worst_ms = 0;
    std::size_t pings = 0; // sent during the action
};

// In this process, on a real X display: starts the window with tall rows,
// pings it from another thread and goes through the actions a user takes on a
// large tree (Launch, the problems found beside the window and a problem's
// button clicked and clicked again, "Apply Filter" in both row modes, "Reset
// all filters", a header sort and back, Select All, Copy, Export, a language
// switch), each to its end, rows sized included. Meant for a child process under a virtual X
// display. Throws BenchError when an action does not take effect.
std::vector<ActionWait> probeResponsiveness(QApplication& app, const ProgramFolder& program,
    const std::string& root, const std::string& work, bool accessibility);

} // namespace bench
