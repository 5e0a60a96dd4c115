// stratavue-survey: the survey without the window, for scripts and pipelines.

#include "platform/console.h"
#include "platform/path.h"
#include "platform/program.h"
#include "survey/survey_command.h"
#include "survey/survey_messages.h"

#include <iostream>

int main(int argc, char** argv)
{
    stratavue::platform::prepareConsole();
    // Rows are written through std::cout alone, so it need not keep step with C stdio.
    std::ios::sync_with_stdio(false);
    namespace platform = stratavue::platform;
    const std::string program = platform::executablePath(argc > 0 ? argv[0] : nullptr);
    const std::string folder
        = program.substr(0, program.size() - platform::fileName(program).size());
    const std::string program_folder
        = folder.empty() ? std::string(".") : folder.substr(0, folder.size() - 1);
    const auto messages = stratavue::survey::Messages::ofProgramFolder(program_folder);
    return stratavue::survey::runSurvey(platform::commandLineArguments(argc, argv), std::cout,
        std::cerr, platform::standardErrorIsTerminal(), messages, program_folder);
}
