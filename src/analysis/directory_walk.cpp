#include "analysis/directory_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace stratavue {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

enum class EntryKind { File, Folder, LinkedFolder };

bool isFolderBehindLink(int dirFd, const char* name)
{
    struct stat info { };
    return fstatat(dirFd, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

// Some file systems leave d_type empty; the inode answers instead. An entry
// that vanished in the meantime counts as a file, like any other non-folder.
EntryKind classifyByInode(int dirFd, const char* name)
{
    struct stat info { };
    if (fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return EntryKind::File;
    }
    if (S_ISDIR(info.st_mode)) {
        return EntryKind::Folder;
    }
    if (S_ISLNK(info.st_mode) && isFolderBehindLink(dirFd, name)) {
        return EntryKind::LinkedFolder;
    }
    return EntryKind::File;
}

// Stats relative to the open folder so that classification costs no path
// building and stays correct however long the folder's own path has grown.
EntryKind classify(int dirFd, const dirent& entry)
{
    switch (entry.d_type) {
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
        return isFolderBehindLink(dirFd, entry.d_name) ? EntryKind::LinkedFolder : EntryKind::File;
    case DT_UNKNOWN:
        return classifyByInode(dirFd, entry.d_name);
    default:
        return EntryKind::File;
    }
}

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Lists one folder. Returns false when it cannot be opened or an error
// interrupts the listing: a half-listed folder would misreport its contents.
bool listFolder(const std::string& path, WalkStep* step, std::vector<std::string>* toEnter)
{
    DirHandle dir(opendir(path.c_str()));
    if (!dir) {
        return false;
    }
    const int dirFd = dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr) {
            return errno == 0;
        }
        if (isDotOrDotDot(entry->d_name)) {
            continue;
        }
        switch (classify(dirFd, *entry)) {
        case EntryKind::Folder:
            step->folders.emplace_back(entry->d_name);
            toEnter->emplace_back(entry->d_name);
            break;
        case EntryKind::LinkedFolder:
            step->folders.emplace_back(entry->d_name);
            break;
        case EntryKind::File:
            step->files.emplace_back(entry->d_name);
            break;
        }
    }
}

} // namespace

void walkDirectory(const std::string& top, const std::function<void(const WalkStep&)>& visit,
    const std::function<bool()>& should_stop)
{
    // An explicit stack keeps very deep trees off the call stack. Sub-folders
    // are pushed in reverse so they pop in listing order, which gives exactly
    // the order of a recursive pre-order walk.
    std::vector<std::string> pending { top };
    while (!pending.empty() && !(should_stop && should_stop())) {
        WalkStep step;
        step.path = std::move(pending.back());
        pending.pop_back();

        std::vector<std::string> toEnter;
        if (!listFolder(step.path, &step, &toEnter)) {
            continue;
        }
        visit(step);
        for (auto name = toEnter.rbegin(); name != toEnter.rend(); ++name) {
            pending.push_back(step.path + '/' + *name);
        }
    }
}

} // namespace stratavue
