// stratavue-survey: the survey without the window, for scripts and pipelines.

#include "platform/console.h"
#include "survey/survey_command.h"

#include <iostream>

int main(int argc, char** argv)
{
    stratavue::platform::prepareConsole();
    // Rows are written through std::cout alone, so it need not keep step with C stdio.
    std::ios::sync_with_stdio(false);
    return stratavue::survey::runSurvey(stratavue::platform::commandLineArguments(argc, argv),
        std::cout, std::cerr, stratavue::platform::standardErrorIsTerminal());
}
