#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the survey index needs of the system beside reading documents: the
// status of a file without opening it, the per-user cache folder, and the kind
// of file system a file lies on.
namespace stratavue::platform {

// What the system tells of a file without opening it.
struct FileStatus {
    std::uint64_t size = 0;
    // Nanoseconds since 1970-01-01 UTC, as finely as the file system keeps them.
    std::int64_t modified_ns = 0;
    // The file's identity on its device (inode and device, or the Windows file
    // ID and volume); both 0 where the system does not tell it without opening
    // the file.
    std::uint64_t device = 0;
    std::uint64_t file_id = 0;
};

// The status of the regular file at path, links followed; none for anything
// else, or nothing there.
std::optional<FileStatus> fileStatus(const std::string& path);

// The status of each of names in folder, in their order, as fileStatus gives
// it for the name joined to folder. Where the system can, each name is looked
// up in the folder opened once rather than along its whole path.
std::vector<std::optional<FileStatus>> fileStatuses(
    const std::string& folder, const std::vector<std::string>& names);

// Where a program keeps what it can always make again: $XDG_CACHE_HOME, or
// ~/.cache, on Linux; %LOCALAPPDATA% on Windows. Empty when the system names
// none.
std::string userCacheFolder();

// Makes the folder and those above it that are missing; false with a reason
// in English in *error when it cannot.
bool makeFolders(const std::string& path, std::string* error);

// Renames the file from to to, replacing to; false with a reason in English in
// *error. Nothing is renamed when from does not exist, which is no failure.
bool renameFile(const std::string& from, const std::string& to, std::string* error);

// path as it is named from anywhere: the current folder put before a relative
// path, nothing else changed.
std::string absolutePath(const std::string& path);

// The kind of file system a path lies on.
struct FileSystem {
    // Shared over a network (NFS, SMB, sshfs and other FUSE file systems, a
    // mapped or UNC drive on Windows): files there cannot be locked reliably,
    // nor their memory shared between processes.
    bool network = false;
    std::string name; // "NFS", "SMB", "FUSE"...; empty for a local one
};

// The file system that holds path, which must exist.
FileSystem fileSystemOf(const std::string& path);

// For tests: the type the system is taken to report for every path from now
// on (statfs's f_type on Linux, GetDriveType's on Windows); none for the
// system's own answer.
void fakeFileSystemType(std::optional<std::int64_t> type);

} // namespace stratavue::platform
