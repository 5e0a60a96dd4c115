// The platform layer on POSIX systems: paths are the file system's bytes,
// passed to the system unchanged.

#include "platform/console.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/program.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stratavue::platform {

// ---- Files

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
}

bool ReadOnlyFile::open(const std::string& path, Reads reads)
{
    // O_NONBLOCK keeps a FIFO that happens to carry a document's name from
    // blocking the open; it is rejected as not a regular file just below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // ENOTDIR: a file stands where a folder on the way should be.
        m_not_found = errno == ENOENT || errno == ENOTDIR;
        m_error = std::string("cannot open the file: ") + std::strerror(errno);
        return false;
    }
    m_handle = fd;
    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        m_error = std::string("cannot query the file: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        m_error = "not a regular file";
        return false;
    }
    m_size = static_cast<std::uint64_t>(info.st_size);
    m_modified = static_cast<std::int64_t>(info.st_mtime);
    // Only advice: a file system that ignores it reads as before.
    if (reads == Reads::Scattered)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    return true;
}

std::optional<std::size_t> ReadOnlyFile::readAt(std::uint64_t offset, void* buffer, std::size_t n)
{
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(
            static_cast<int>(m_handle), bytes + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// ---- Folders

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool isFolderBehindLink(int dir_fd, const char* name)
{
    struct stat info { };
    return fstatat(dir_fd, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

EntryType typeOfMode(int dir_fd, const char* name, mode_t mode)
{
    if (S_ISDIR(mode))
        return EntryType::Folder;
    if (S_ISREG(mode))
        return EntryType::File;
    if (S_ISLNK(mode))
        return isFolderBehindLink(dir_fd, name) ? EntryType::LinkToFolder : EntryType::File;
    return EntryType::Other;
}

// Some file systems leave d_type empty; the inode answers instead. An entry
// that vanished in the meantime counts as a file, like any other non-folder.
EntryType typeByInode(int dir_fd, const char* name)
{
    struct stat info { };
    if (fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryType::File;
    return typeOfMode(dir_fd, name, info.st_mode);
}

// Stats relative to the open folder so that classification costs no path
// building and stays correct however long the folder's own path has grown.
EntryType typeOf(int dir_fd, const dirent& entry)
{
    switch (entry.d_type) {
    case DT_DIR:
        return EntryType::Folder;
    case DT_REG:
        return EntryType::File;
    case DT_LNK:
        return isFolderBehindLink(dir_fd, entry.d_name) ? EntryType::LinkToFolder : EntryType::File;
    case DT_UNKNOWN:
        return typeByInode(dir_fd, entry.d_name);
    default:
        return EntryType::Other;
    }
}

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

bool listDirectory(const std::string& path, std::vector<DirectoryEntry>* entries)
{
    DirHandle dir(opendir(path.c_str()));
    if (!dir)
        return false;
    const int dir_fd = dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr)
            return errno == 0;
        if (isDotOrDotDot(entry->d_name))
            continue;
        entries->push_back({ entry->d_name, typeOf(dir_fd, *entry) });
    }
}

PathKind pathKind(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return PathKind::Missing;
    return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::NotFolder;
}

// ---- Program

std::string executablePath(const char* argv0)
{
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        executable = std::filesystem::absolute(argv0 != nullptr ? argv0 : "", error);
    return executable.string();
}

// ---- Console

std::vector<std::string> commandLineArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

void prepareConsole() { }

bool standardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) == 1;
}

} // namespace stratavue::platform
