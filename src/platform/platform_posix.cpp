// The platform layer on POSIX systems: paths are the file system's bytes,
// passed to the system unchanged.

#include "platform/console.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/program.h"
#include "platform/storage.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#ifdef STRATAVUE_HAVE_LIBURING
#include <liburing.h>
#endif

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace stratavue::platform {

// ---- Files

namespace {

// O_NONBLOCK keeps a FIFO that happens to carry a document's name from blocking
// the open; it is rejected as not a regular file once open.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

} // namespace

ReadOnlyFile::~ReadOnlyFile()
{
    reset();
}

void ReadOnlyFile::reset()
{
    if (m_handle >= 0)
        ::close(static_cast<int>(m_handle));
    m_handle = -1;
    m_size = 0;
    m_modified.reset();
    m_error.clear();
    m_not_found = false;
}

bool ReadOnlyFile::open(const std::string& path, Reads reads)
{
    reset();
    const int fd = ::open(path.c_str(), kOpenFlags);
    if (fd < 0) {
        failedToOpen(errno);
        return false;
    }
    return adopt(fd, reads);
}

void ReadOnlyFile::failedToOpen(int error)
{
    // ENOTDIR: a file stands where a folder on the way should be.
    m_not_found = error == ENOENT || error == ENOTDIR;
    m_error = "cannot open the file: " + std::generic_category().message(error);
}

bool ReadOnlyFile::adopt(int descriptor, Reads reads)
{
    m_handle = descriptor;
    struct stat info { };
    if (::fstat(descriptor, &info) != 0) {
        m_error = "cannot query the file: " + std::generic_category().message(errno);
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
        ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_RANDOM);
    return true;
}

int ReadOnlyFile::release()
{
    const int descriptor = static_cast<int>(m_handle);
    m_handle = -1;
    return descriptor;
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

// ---- Batches of files

#ifdef STRATAVUE_HAVE_LIBURING

struct FileBatch::Queue {
    explicit Queue(const io_uring& set_up) : ring(set_up) { }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    io_uring ring;

    // Requests go in rounds of at most this many; a batch larger than that
    // takes a call for each round.
    static constexpr unsigned kEntries = 16;

    ~Queue() { io_uring_queue_exit(&ring); }

    // Sends the prepared requests and waits for all of them to be answered.
    // False when the queue failed as a whole, and nothing can be told of them.
    bool submitAndWait(unsigned requests)
    {
        int sent = 0;
        do {
            sent = io_uring_submit_and_wait(&ring, requests);
        } while (sent == -EINTR);
        return sent == static_cast<int>(requests);
    }

    // Calls take(request, result) for every answer waiting, results being
    // what the system call would return, or minus its errno.
    template <typename Take> void takeAnswers(Take take)
    {
        io_uring_cqe* answer = nullptr;
        unsigned head = 0;
        unsigned taken = 0;
        io_uring_for_each_cqe(&ring, head, answer)
        {
            take(static_cast<std::size_t>(answer->user_data), answer->res);
            ++taken;
        }
        io_uring_cq_advance(&ring, taken);
    }

    // None where the system has no such queue, refuses it, or is too old to
    // open, read and close through it.
    static std::unique_ptr<Queue> create()
    {
        io_uring ring {};
        if (io_uring_queue_init(kEntries, &ring, 0) != 0)
            return nullptr;
        auto queue = std::make_unique<Queue>(ring);
        io_uring_probe* probe = io_uring_get_probe_ring(&queue->ring);
        const bool able = probe != nullptr && io_uring_opcode_supported(probe, IORING_OP_OPENAT)
            && io_uring_opcode_supported(probe, IORING_OP_READ)
            && io_uring_opcode_supported(probe, IORING_OP_CLOSE);
        if (probe != nullptr)
            io_uring_free_probe(probe);
        return able ? std::move(queue) : nullptr;
    }
};

// Opens paths[first..end) and reads the start of each regular file among them,
// a call into the system for each step. False when the queue failed; those
// files are then left closed.
bool FileBatch::openRound(const std::vector<std::string>& paths, std::size_t first, std::size_t end,
    std::size_t head_bytes)
{
    for (std::size_t at = first; at < end; ++at) {
        io_uring_sqe* request = io_uring_get_sqe(&m_queue->ring);
        io_uring_prep_openat(request, AT_FDCWD, paths[at].c_str(), kOpenFlags, 0);
        io_uring_sqe_set_data64(request, at);
    }
    if (!m_queue->submitAndWait(static_cast<unsigned>(end - first)))
        return false;
    m_queue->takeAnswers([this](std::size_t at, int result) {
        Entry& entry = m_entries[at];
        if (result < 0)
            entry.file.failedToOpen(-result);
        else
            entry.opened = entry.file.adopt(result, ReadOnlyFile::Reads::Ahead);
    });
    // Only regular files are read, as ReadOnlyFile::open checks before anyone
    // reads: reading a device or a FIFO can take what was meant for another.
    for (std::size_t at = first; at < end; ++at) {
        Entry& entry = m_entries[at];
        entry.head.ask(0,
            static_cast<std::size_t>(
                std::min<std::uint64_t>(head_bytes, entry.opened ? entry.file.size() : 0)));
    }
    return readRound(&Entry::head, first, end);
}

// Reads every part asked for (its bytes sized to the length wanted) of the
// entries [first, end) in one call, leaving each with what was read, or
// empty where the read failed. False when the queue failed.
bool FileBatch::readRound(Part Entry::*part, std::size_t first, std::size_t end)
{
    unsigned reads = 0;
    for (std::size_t at = first; at < end; ++at) {
        Entry& entry = m_entries[at];
        Part& wanted = entry.*part;
        if (wanted.size == 0)
            continue;
        io_uring_sqe* request = io_uring_get_sqe(&m_queue->ring);
        io_uring_prep_read(request, static_cast<int>(entry.file.m_handle), wanted.buffer.data(),
            static_cast<unsigned>(wanted.size), wanted.offset);
        io_uring_sqe_set_data64(request, at);
        ++reads;
    }
    if (reads == 0)
        return true;
    if (!m_queue->submitAndWait(reads))
        return false;
    m_queue->takeAnswers([this, part](std::size_t at, int result) {
        Entry& entry = m_entries[at];
        Part& read = entry.*part;
        if (result < 0) {
            // The reader reads these bytes itself and meets the error there.
            read.size = 0;
            return;
        }
        // A short answer before the end: the rest as a plain read would take it.
        const auto got = static_cast<std::size_t>(result);
        std::optional<std::size_t> rest = 0;
        if (got < read.size)
            rest = entry.file.readAt(read.offset + got, read.buffer.data() + got, read.size - got);
        read.size = rest ? got + *rest : 0;
    });
    return true;
}

#else

struct FileBatch::Queue { };

#endif

FileBatch::FileBatch() = default;

FileBatch::~FileBatch()
{
    close();
}

void FileBatch::open(const std::vector<std::string>& paths, std::size_t head_bytes)
{
    close();
    while (m_entries.size() < paths.size())
        m_entries.emplace_back();
    m_count = paths.size();
#ifdef STRATAVUE_HAVE_LIBURING
    if (!m_queue && !m_queue_refused) {
        m_queue = Queue::create();
        m_queue_refused = !m_queue;
    }
    if (m_queue) {
        for (std::size_t first = 0; first < m_count; first += Queue::kEntries) {
            const std::size_t end = std::min<std::size_t>(m_count, first + Queue::kEntries);
            if (!openRound(paths, first, end, head_bytes)) {
                giveUpQueue(paths, first, m_count);
                break;
            }
        }
        return;
    }
#else
    (void)head_bytes;
#endif
    for (std::size_t at = 0; at < m_count; ++at)
        m_entries[at].opened = m_entries[at].file.open(paths[at]);
}

void FileBatch::ask(std::size_t at, std::uint64_t offset, std::size_t length)
{
    m_entries[at].more.ask(offset, m_queue ? length : 0);
}

void FileBatch::readAsked()
{
#ifdef STRATAVUE_HAVE_LIBURING
    for (std::size_t first = 0; m_queue && first < m_count; first += Queue::kEntries) {
        const std::size_t end = std::min<std::size_t>(m_count, first + Queue::kEntries);
        if (!readRound(&Entry::more, first, end))
            giveUpQueue({}, first, m_count);
    }
#endif
}

void FileBatch::close()
{
#ifdef STRATAVUE_HAVE_LIBURING
    if (m_queue) {
        unsigned closes = 0;
        const auto sendCloses = [&] {
            if (!m_queue->submitAndWait(closes))
                return false;
            m_queue->takeAnswers([](std::size_t, int) {});
            closes = 0;
            return true;
        };
        bool sent = true;
        for (std::size_t at = 0; at < m_count; ++at) {
            ReadOnlyFile& file = m_entries[at].file;
            if (file.m_handle < 0)
                continue;
            // One round holds at most the queue's size.
            if (closes == Queue::kEntries) {
                sent = sendCloses();
                if (!sent)
                    break;
            }
            io_uring_sqe* request = io_uring_get_sqe(&m_queue->ring);
            io_uring_prep_close(request, file.release());
            io_uring_sqe_set_data64(request, at);
            ++closes;
        }
        if (!sent || (closes > 0 && !sendCloses()))
            giveUpQueue({}, 0, 0);
    }
#endif
    for (std::size_t at = 0; at < m_count; ++at) {
        Entry& entry = m_entries[at];
        entry.file.reset();
        entry.opened = false;
        entry.head.size = 0;
        entry.more.size = 0;
    }
    m_count = 0;
}

// After the queue failed: whatever it still holds ends with it, and the batch
// goes on without. Files it was given to open or close and never answered for
// stay open until the program ends; closing a number that may be another
// file's by now would be worse. The entries [first, end), which it was opening
// or reading, are opened again one by one (when paths are given), with nothing
// read ahead.
void FileBatch::giveUpQueue(
    const std::vector<std::string>& paths, std::size_t first, std::size_t end)
{
    m_queue.reset();
    m_queue_refused = true;
    for (std::size_t at = first; at < end; ++at) {
        Entry& entry = m_entries[at];
        entry.head.size = 0;
        entry.more.size = 0;
        if (!paths.empty())
            entry.opened = entry.file.open(paths[at]);
    }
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
        // Each listing reads a stream of its own, which glibc's readdir reads
        // safely beside other threads' streams; readdir_r is deprecated.
        const dirent* entry = readdir(dir.get()); // NOLINT(concurrency-mt-unsafe)
        if (entry == nullptr)
            return errno == 0;
        if (isDotOrDotDot(entry->d_name))
            continue;
        entries->push_back({ entry->d_name, typeOf(dir_fd, *entry) });
    }
}

bool writeWholeFile(const std::string& path, std::string_view bytes, std::string* error)
{
    const std::string written = path + ".part-" + std::to_string(::getpid());
    const auto failed = [&](const char* what, int code) {
        if (error != nullptr)
            *error
                = std::string(what) + ": " + std::strerror(code); // NOLINT(concurrency-mt-unsafe)
        ::unlink(written.c_str());
        return false;
    };
    const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return failed("cannot create the file", errno);
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const int code = count < 0 ? errno : EIO;
            ::close(fd);
            return failed("cannot write the file", code);
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    if (::close(fd) != 0)
        return failed("cannot write the file", errno);
    if (::rename(written.c_str(), path.c_str()) != 0)
        return failed("cannot put the file in place", errno);
    return true;
}

PathKind pathKind(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return PathKind::Missing;
    return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::NotFolder;
}

// ---- Storage

namespace {

std::optional<FileStatus> regularFileStatus(const struct stat& info)
{
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    FileStatus status;
    status.size = static_cast<std::uint64_t>(info.st_size);
    status.modified_ns
        = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    status.device = static_cast<std::uint64_t>(info.st_dev);
    status.file_id = static_cast<std::uint64_t>(info.st_ino);
    return status;
}

} // namespace

std::optional<FileStatus> fileStatus(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return regularFileStatus(info);
}

std::vector<std::optional<FileStatus>> fileStatuses(
    const std::string& folder, const std::vector<std::string>& names)
{
    std::vector<std::optional<FileStatus>> statuses;
    statuses.reserve(names.size());
    // O_PATH: the folder is only looked in, never read.
    const int descriptor = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : names) {
        if (descriptor < 0) {
            statuses.push_back(fileStatus(joinPath(folder, name)));
            continue;
        }
        struct stat info { };
        statuses.push_back(::fstatat(descriptor, name.c_str(), &info, 0) == 0
                ? regularFileStatus(info)
                : std::nullopt);
    }
    if (descriptor >= 0)
        ::close(descriptor);
    return statuses;
}

std::string userCacheFolder()
{
    // Read once, before any thread of the program's could change the environment.
    const char* cache = std::getenv("XDG_CACHE_HOME"); // NOLINT(concurrency-mt-unsafe)
    if (cache != nullptr && cache[0] == '/')
        return cache;
    const char* home = std::getenv("HOME"); // NOLINT(concurrency-mt-unsafe)
    if (home == nullptr || home[0] != '/')
        return {};
    return joinPath(home, ".cache");
}

bool makeFolders(const std::string& path, std::string* error)
{
    std::error_code code;
    std::filesystem::create_directories(path, code);
    if (code && error != nullptr)
        *error = code.message();
    return !code;
}

bool renameFile(const std::string& from, const std::string& to, std::string* error)
{
    if (::rename(from.c_str(), to.c_str()) == 0 || errno == ENOENT)
        return true;
    if (error != nullptr)
        *error = std::strerror(errno); // NOLINT(concurrency-mt-unsafe)
    return false;
}

std::string absolutePath(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return path;
    std::error_code code;
    const std::filesystem::path current = std::filesystem::current_path(code);
    return code ? path : joinPath(current.string(), path);
}

namespace {

std::atomic<std::int64_t> g_faked_type { 0 };
std::atomic<bool> g_type_faked { false };

// statfs's magic numbers of the file systems that are shared over a network.
struct NetworkType {
    std::int64_t magic;
    const char* name;
};
constexpr NetworkType kNetworkTypes[] = {
    { 0x6969, "NFS" },
    { 0x517B, "SMB" },
    { 0xFE534D42, "SMB2" },
    { 0xFF534D42, "CIFS" },
    { 0x65735546, "FUSE" }, // sshfs, rclone, s3fs and the like
    { 0x73757245, "Coda" },
    { 0x5346414F, "AFS" },
    { 0x6B414653, "AFS" },
    { 0x00C36400, "Ceph" },
    { 0x01021997, "9P" },
    { 0x0BD00BD0, "Lustre" },
    { 0x01161970, "GFS2" },
    { 0x7461636F, "OCFS2" },
    { 0x564C, "NCP" },
    { 0x47504653, "GPFS" },
};

} // namespace

FileSystem fileSystemOf(const std::string& path)
{
    std::int64_t type = 0;
    if (g_type_faked.load()) {
        type = g_faked_type.load();
    } else {
        struct statfs info { };
        if (::statfs(path.c_str(), &info) != 0)
            return {};
        type = static_cast<std::int64_t>(static_cast<std::uint32_t>(info.f_type));
    }
    for (const NetworkType& known : kNetworkTypes) {
        if (known.magic == type)
            return { true, known.name };
    }
    return {};
}

void fakeFileSystemType(std::optional<std::int64_t> type)
{
    g_faked_type.store(type.value_or(0));
    g_type_faked.store(type.has_value());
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
