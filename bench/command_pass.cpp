/*
 * Times one run of a survey command through the shell and counts the rows it wrote. The command
 * line is quoted and joined before the watch starts, and the output file is read back after it
 * stops, so neither adds to the figure.
 */
#include "command_pass.h"

#include "bench_error.h"
#include "shell_quote.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <sys/wait.h>

namespace bench {

std::size_t commandPass(const std::string& command, const std::vector<std::string>& options,
    const std::string& root, const std::string& work_folder, Stopwatch& watch, int expected_status)
{
    const std::string rows = work_folder + "/survey-command.tsv";
    std::string line = shellQuoted(command);
    for (const std::string& option : options)
        line += " " + shellQuoted(option);
    line += " " + shellQuoted(root) + " >" + shellQuoted(rows);
    watch.start();
    const int status = std::system(line.c_str());
    watch.stop();
    // std::system gives a wait status, not an exit code: -1 means that no child could be made, and
    // WEXITSTATUS means something only once WIFEXITED holds.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != expected_status)
        throw BenchError("the survey command failed: " + line);
    std::ifstream written(rows, std::ios::binary);
    const auto lines = std::count(
        std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>(), '\n');
    // The header line is not a document.
    return lines > 0 ? static_cast<std::size_t>(lines - 1) : 0;
}

} // namespace bench
