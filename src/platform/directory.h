#pragma once

#include <string>
#include <vector>

namespace stratavue::platform {

enum class EntryType {
    File,
    Folder,
    LinkToFolder, // a symbolic link, or on Windows a junction, that leads to a folder
    Other, // devices, sockets, pipes
};

struct DirectoryEntry {
    std::string name; // UTF-8 on Windows; the file system's bytes elsewhere
    EntryType type;
};

// The entries of a folder, "." and ".." left out, in the order the system lists
// them. Returns false when the folder cannot be listed, or when an error cuts
// the listing short: a half-listed folder would misreport its contents.
bool listDirectory(const std::string& path, std::vector<DirectoryEntry>* entries);

enum class PathKind { Missing, Folder, NotFolder };

// What path names, following links: a folder, something else, or nothing
// that can be reached.
PathKind pathKind(const std::string& path);

} // namespace stratavue::platform
