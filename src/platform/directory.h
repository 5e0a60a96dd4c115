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

#ifdef _WIN32
// What a folder listing's attributes and reparse tag (WIN32_FIND_DATAW's
// dwFileAttributes and dwReserved0) make of an entry. Apart so that tests can
// reach the junction and link cases that Wine cannot create.
EntryType windowsEntryType(unsigned long attributes, unsigned long reparse_tag);
#endif

enum class PathKind { Missing, Folder, NotFolder };

// What path names, following links: a folder, something else, or nothing
// that can be reached.
PathKind pathKind(const std::string& path);

} // namespace stratavue::platform
