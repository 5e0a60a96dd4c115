#pragma once

#include <functional>
#include <string>
#include <vector>

namespace stratavue {

// One visited folder: its path as built by plain joining, and the names of its
// entries in the file system's listing order (unsorted).
struct WalkStep {
    std::string path;
    std::vector<std::string> folders; // sub-folders, symbolic links to folders included
    std::vector<std::string> files; // every other entry
};

// Walks top-down and depth-first: a folder is reported before anything below
// it, and each sub-folder is walked completely before the next. Folders that
// cannot be listed (the start folder included) are skipped silently; symbolic
// links to folders (junctions too, on Windows) are reported but never entered.
// Paths are joined with the platform's separator and never normalised.
// Each step is handed over to visit, which may keep what it likes of it.
// should_stop, when given, is asked before each folder is listed; once it says
// true the walk ends.
void walkDirectory(const std::string& top, const std::function<void(WalkStep&&)>& visit,
    const std::function<bool()>& should_stop = {});

} // namespace stratavue
