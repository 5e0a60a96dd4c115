/*
 * Gathers the cases that static Registration objects add before main starts and runs them in the
 * order they were added. A failed check leaves its case by exception, which main catches and
 * counts, so the later cases still run.
 */
#include "check.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace stratavue::check {

std::vector<Case>& cases()
{
    // Being local to the function, the list is built on the first call, so a registration can add
    // to it whatever order the source files' statics are initialised in.
    static std::vector<Case> all;
    return all;
}

void fail(const char* file, int line, const std::string& message)
{
    throw Failure { std::string(file) + ":" + std::to_string(line) + ": " + message };
}

void skip(const std::string& reason)
{
    throw Skipped { reason };
}

} // namespace stratavue::check

// Runs every case, or those whose names are given as arguments; exits 1 when
// any failed.
int main(int argc, char** argv)
{
    using namespace stratavue::check;
    int failed = 0;
    int ran = 0;
    for (const Case& test : cases()) {
        bool chosen = argc < 2;
        for (int index = 1; index < argc; ++index)
            chosen = chosen || std::strcmp(argv[index], test.name) == 0;
        if (!chosen)
            continue;
        ++ran;
        try {
            test.body();
            std::printf("PASS   %s\n", test.name);
        } catch (const Skipped& skipped) {
            std::printf("SKIP   %s: %s\n", test.name, skipped.reason.c_str());
        } catch (const Failure& failure) {
            ++failed;
            std::printf("FAIL!  %s\n  %s\n", test.name, failure.message.c_str());
        } catch (const std::exception& error) {
            ++failed;
            std::printf("FAIL!  %s: exception: %s\n", test.name, error.what());
        }
    }
    std::printf("%d cases, %d failed\n", ran, failed);
    // A run that matched no case also exits 1, so a misspelt name does not pass for success.
    return failed == 0 && ran > 0 ? 0 : 1;
}
