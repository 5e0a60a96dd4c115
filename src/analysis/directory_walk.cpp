#include "analysis/directory_walk.h"

#include "platform/directory.h"
#include "platform/path.h"

#include <utility>

namespace stratavue {

void walkDirectory(const std::string& top, const std::function<void(WalkStep&&)>& visit,
    const std::function<bool()>& should_stop)
{
    // An explicit stack keeps very deep trees off the call stack. Sub-folders
    // are pushed in reverse so they pop in listing order, which gives exactly
    // the order of a recursive pre-order walk.
    std::vector<std::string> pending { top };
    std::vector<platform::DirectoryEntry> entries;
    while (!pending.empty() && !(should_stop && should_stop())) {
        WalkStep step;
        step.path = std::move(pending.back());
        pending.pop_back();

        entries.clear();
        if (!platform::listDirectory(step.path, &entries))
            continue;
        std::vector<std::string> to_enter;
        for (platform::DirectoryEntry& entry : entries) {
            switch (entry.type) {
            case platform::EntryType::Folder:
                to_enter.push_back(entry.name);
                step.folders.push_back(std::move(entry.name));
                break;
            case platform::EntryType::LinkToFolder:
                step.folders.push_back(std::move(entry.name));
                break;
            case platform::EntryType::File:
            case platform::EntryType::Other:
                step.files.push_back(std::move(entry.name));
                break;
            }
        }
        for (auto name = to_enter.rbegin(); name != to_enter.rend(); ++name)
            pending.push_back(platform::joinPath(step.path, *name));
        visit(std::move(step));
    }
}

} // namespace stratavue
