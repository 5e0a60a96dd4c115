#pragma once

#include "platform/directory.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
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

// Lists a folder as platform::listDirectory does; a test may stand in for it.
using ListFolder
    = std::function<bool(const std::string& path, std::vector<platform::DirectoryEntry>* entries)>;

// The steps of walkDirectory, in exactly its order, with the folders listed on
// threads of their own ahead of the one who takes the steps. Where every
// listing waits (a file server, a cold disk) many are under way at once, the
// earliest in the walk first, and a step is handed over as soon as it and
// every step before it are listed, whichever listing ended first.
//
// listers = 0 lists on one thread, and on many once listings are seen to wait;
// more lists on that many from the start. list, when given, lists in place of
// the platform layer. The listing starts at construction. Stopped or
// destroyed, the walk starts no listing more; a listing still under way (a
// server that takes its time) ends on its own, after the walk is gone.
class ListedWalk final {
public:
    explicit ListedWalk(std::string top, std::size_t listers = 0, ListFolder list = {});
    ~ListedWalk();
    ListedWalk(const ListedWalk&) = delete;
    ListedWalk& operator=(const ListedWalk&) = delete;

    enum class Next {
        Step, // the next step is in step
        Waiting, // it was not listed within the time given
        Done, // every step was handed over
    };
    // Rethrows what a listing threw.
    Next next(WalkStep& step, std::chrono::steady_clock::duration wait);

    // Starts no listing more; next() gives Done from then on.
    void stop();

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace stratavue
