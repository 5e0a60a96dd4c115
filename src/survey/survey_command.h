#pragma once

#include "survey/survey_messages.h"

#include <ostream>
#include <string>
#include <vector>

namespace stratavue::survey {

// What the command ends with.
enum ExitStatus {
    kAllRead = 0,
    kSomeUnreadable = 1,
    kUsageError = 2,
    kFoundWithFailIfAny = 3, // or, when checking, a rule of severity error broken
};

// Runs stratavue-survey with arguments (the program's name first): rows go to
// out as documents are read, problems and progress to err. progress asks for
// the progress line, which only a person watching a terminal wants. What is
// said to a person comes from messages. The profiles that come with the
// program lie in program_folder.
int runSurvey(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
    bool progress, const Messages& messages, const std::string& program_folder);

} // namespace stratavue::survey
