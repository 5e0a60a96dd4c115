#pragma once

#include "stopwatch.h"

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// One whole run of stratavue-survey over a tree, as a script would start it:
// the process, the walk, the reading and the rows written to a file in
// work_folder, with the options given before the folder. Gives the number of
// rows; throws BenchError when it ends with another status than expected (3
// for checks that some document fails).
std::size_t commandPass(const std::string& command, const std::vector<std::string>& options,
    const std::string& root, const std::string& work_folder, Stopwatch& watch,
    int expected_status = 0);

} // namespace bench
