// stratavue_slow_share: a read-only passthrough file system that stands for a
// file server, for the benchmark and the tests. Every call waits the delay of
// its kind in the thread that answers it, as a server with many workers
// answers many calls at once; each path is an inode of its own, so hard links
// share nothing in the kernel's caches; and every call is counted, with the
// calls in flight. A fresh mount starts with nothing cached.
//
// The counters are read, and calls held and let go, through a control file at
// the root of the mount (kControlName), which no listing shows and which is
// neither delayed nor counted.

#define FUSE_USE_VERSION 312

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <linux/fuse.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

constexpr const char* kControlName = ".stratavue-slow-share";
constexpr fuse_ino_t kControlIno = 2;
// Within one mount nothing changes, and a fresh mount forgets everything: the
// kernel may keep names and attributes for the life of the mount.
constexpr double kCacheSeconds = 3600;

// The kinds of call, as the kernel sends them.
enum class Kind : std::size_t {
    Lookup,
    Getattr,
    Readlink,
    Opendir,
    Readdir,
    Releasedir,
    Open,
    Read,
    Flush,
    Release,
    Statfs,
    Forget,
    Count
};
constexpr std::size_t kKinds = static_cast<std::size_t>(Kind::Count);
constexpr std::array<const char*, kKinds> kKindNames = { "lookup", "getattr", "readlink", "opendir",
    "readdir", "releasedir", "open", "read", "flush", "release", "statfs", "forget" };

std::optional<Kind> kindOfName(const std::string& name)
{
    for (std::size_t kind = 0; kind < kKinds; ++kind) {
        if (name == kKindNames[kind])
            return static_cast<Kind>(kind);
    }
    return std::nullopt;
}

// "0", "200us", "1ms", "1.5ms", "2s".
std::optional<std::chrono::nanoseconds> parseTime(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || value < 0)
        return std::nullopt;
    const std::string unit(end);
    double scale = 0;
    if (unit == "s")
        scale = 1e9;
    else if (unit == "ms")
        scale = 1e6;
    else if (unit == "us")
        scale = 1e3;
    else if (unit == "ns" || (unit.empty() && value == 0))
        scale = 1;
    else
        return std::nullopt;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(value * scale));
}

struct KindCounters {
    std::atomic<std::uint64_t> calls { 0 };
    std::atomic<std::uint64_t> in_flight { 0 };
    std::atomic<std::uint64_t> most_in_flight { 0 };
    std::atomic<std::uint64_t> busy_ns { 0 }; // the calls' times added up
};

void raiseTo(std::atomic<std::uint64_t>& most, std::uint64_t value)
{
    std::uint64_t seen = most.load();
    while (value > seen && !most.compare_exchange_weak(seen, value)) { }
}

struct Settings {
    std::string source;
    std::string mount_point;
    std::array<std::chrono::nanoseconds, kKinds> delays {};
    // Listing calls (opendir, readdir) of the folders of these names.
    std::map<std::string, std::chrono::nanoseconds> folder_delays;
    unsigned threads = 1024;
};

// An open folder, read on from where the last readdir ended.
struct OpenFolder {
    DIR* dir = nullptr;
    off_t offset = 0;
    dirent* entry = nullptr; // read but not yet handed over
};

// The handle libfuse keeps for an open folder is the file system's own, a
// number wide enough for a pointer, as libfuse means it to be used.
OpenFolder& openFolderOf(const fuse_file_info* fi)
{
    return *reinterpret_cast<OpenFolder*>(fi->fh); // NOLINT(performance-no-int-to-ptr)
}

class Share final {
public:
    explicit Share(Settings settings) : m_settings(std::move(settings))
    {
        m_nodes.push_back({ m_settings.source, "" }); // FUSE_ROOT_ID
        m_nodes.push_back({ "", "" }); // kControlIno
    }
    Share(const Share&) = delete;
    Share& operator=(const Share&) = delete;

    const Settings& settings() const { return m_settings; }

    // The source path of an inode, and its own name.
    std::string pathOf(fuse_ino_t ino)
    {
        std::lock_guard lock(m_nodes_mutex);
        return m_nodes.at(ino - 1).path;
    }
    std::string nameOf(fuse_ino_t ino)
    {
        std::lock_guard lock(m_nodes_mutex);
        return m_nodes.at(ino - 1).name;
    }

    // The inode of a path, made at its first mention.
    fuse_ino_t inodeOf(const std::string& path, const std::string& name)
    {
        std::lock_guard lock(m_nodes_mutex);
        const auto [at, added] = m_inodes.emplace(path, m_nodes.size() + 1);
        if (added)
            m_nodes.push_back({ path, name });
        return at->second;
    }

    // One call, counted from its start to the end of its answer: it waits its
    // delay, and while its kind is held, in the thread that answers it.
    class Call final {
    public:
        Call(Share& share, Kind kind, std::chrono::nanoseconds delay)
            : m_share(share)
            , m_counters(share.m_counters[static_cast<std::size_t>(kind)])
            , m_kind(kind)
            , m_begun(std::chrono::steady_clock::now())
        {
            ++m_counters.calls;
            raiseTo(m_counters.most_in_flight, ++m_counters.in_flight);
            raiseTo(m_share.m_most_in_flight, ++m_share.m_in_flight);
            if (delay.count() > 0)
                std::this_thread::sleep_for(delay);
            m_share.waitWhileHeld(m_kind);
        }
        Call(Share& share, Kind kind) : Call(share, kind, share.delayOf(kind)) { }
        ~Call()
        {
            const auto took = std::chrono::steady_clock::now() - m_begun;
            m_counters.busy_ns
                += static_cast<std::uint64_t>(std::chrono::nanoseconds(took).count());
            --m_counters.in_flight;
            --m_share.m_in_flight;
        }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        Share& m_share;
        KindCounters& m_counters;
        Kind m_kind;
        std::chrono::steady_clock::time_point m_begun;
    };

    std::chrono::nanoseconds delayOf(Kind kind) const
    {
        return m_settings.delays[static_cast<std::size_t>(kind)];
    }

    // A listing call's delay: the folder's own when its name has one.
    std::chrono::nanoseconds listingDelay(Kind kind, fuse_ino_t folder)
    {
        if (!m_settings.folder_delays.empty()) {
            const auto own = m_settings.folder_delays.find(nameOf(folder));
            if (own != m_settings.folder_delays.end())
                return own->second;
        }
        return delayOf(kind);
    }

    // The control file's text: one line per kind of call, then all of them.
    std::string counters() const
    {
        std::ostringstream text;
        text << "kind calls in_flight most_in_flight busy_ns\n";
        std::uint64_t calls = 0;
        std::uint64_t busy = 0;
        for (std::size_t kind = 0; kind < kKinds; ++kind) {
            const KindCounters& counters = m_counters[kind];
            text << kKindNames[kind] << ' ' << counters.calls << ' ' << counters.in_flight << ' '
                 << counters.most_in_flight << ' ' << counters.busy_ns << '\n';
            // A forget is a message without an answer: no round trip.
            if (static_cast<Kind>(kind) != Kind::Forget) {
                calls += counters.calls;
                busy += counters.busy_ns;
            }
        }
        text << "all " << calls << ' ' << m_in_flight << ' ' << m_most_in_flight << ' ' << busy
             << '\n';
        // What the INIT answer told the kernel, and what libfuse had written in it.
        text << "parallel_dirops " << (m_parallel_dirops ? "yes" : "no") << " libfuse "
             << (m_libfuse_parallel_dirops ? "yes" : "no") << '\n';
        return text.str();
    }

    // "hold KIND", "release KIND", "release": calls of a held kind wait until
    // it is let go. False for a line of another form.
    bool command(const std::string& line)
    {
        std::istringstream words(line);
        std::string verb;
        std::string kind_name;
        words >> verb >> kind_name;
        if (verb == "release" && kind_name.empty()) {
            std::lock_guard lock(m_hold_mutex);
            m_held.fill(false);
            m_let_go.notify_all();
            return true;
        }
        const std::optional<Kind> kind = kindOfName(kind_name);
        if (!kind || (verb != "hold" && verb != "release"))
            return false;
        std::lock_guard lock(m_hold_mutex);
        m_held[static_cast<std::size_t>(*kind)] = verb == "hold";
        m_let_go.notify_all();
        return true;
    }

    // The INIT request, and its answer on its way to the kernel, which is told
    // that lookups and listings of one folder may come at once. Whether
    // libfuse had said so itself is kept for the counters' text.
    void noteInitRequest(std::uint64_t unique) { m_init_unique = unique; }
    bool isInitAnswer(std::uint64_t unique)
    {
        std::uint64_t expected = unique;
        return unique != 0 && m_init_unique.compare_exchange_strong(expected, 0);
    }
    void noteParallelDirops(bool libfuse_said_so)
    {
        m_libfuse_parallel_dirops = libfuse_said_so;
        m_parallel_dirops = true;
    }

private:
    void waitWhileHeld(Kind kind)
    {
        std::unique_lock lock(m_hold_mutex);
        m_let_go.wait(lock, [&] { return !m_held[static_cast<std::size_t>(kind)]; });
    }

    struct Node {
        std::string path;
        std::string name;
    };

    const Settings m_settings;
    std::mutex m_nodes_mutex;
    std::deque<Node> m_nodes; // inode - 1
    std::unordered_map<std::string, fuse_ino_t> m_inodes;
    std::array<KindCounters, kKinds> m_counters;
    std::atomic<std::uint64_t> m_in_flight { 0 };
    std::atomic<std::uint64_t> m_most_in_flight { 0 };
    std::mutex m_hold_mutex;
    std::condition_variable m_let_go;
    std::array<bool, kKinds> m_held {};
    std::atomic<std::uint64_t> m_init_unique { 0 };
    std::atomic<bool> m_parallel_dirops { false };
    std::atomic<bool> m_libfuse_parallel_dirops { false };
};

Share& shareOf(fuse_req_t req)
{
    return *static_cast<Share*>(fuse_req_userdata(req));
}

std::string childPath(const std::string& folder, const char* name)
{
    return folder + '/' + name;
}

// The attributes of a source path as the share gives them: its own inode.
bool attributesOf(const std::string& path, fuse_ino_t ino, struct stat& info)
{
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    info.st_ino = ino;
    return true;
}

void controlAttributes(struct stat& info)
{
    info = {};
    info.st_ino = kControlIno;
    info.st_mode = S_IFREG | 0644;
    info.st_nlink = 1;
}

// ---- The calls

void shareInit(void* userdata, fuse_conn_info* conn)
{
    (void)userdata;
    // Lookups and listings in one folder at once, as a server answers them;
    // the INIT answer is checked for it on its way to the kernel.
    if ((conn->capable & FUSE_CAP_PARALLEL_DIROPS) != 0)
        conn->want |= FUSE_CAP_PARALLEL_DIROPS;
    // Reads the kernel sends in the background (read-ahead) are limited to
    // this many at once; a server takes as many as it is sent.
    conn->max_background = 4096;
    conn->congestion_threshold = 4096;
}

void shareLookup(fuse_req_t req, fuse_ino_t parent, const char* name)
{
    Share& share = shareOf(req);
    fuse_entry_param entry {};
    if (parent == FUSE_ROOT_ID && std::strcmp(name, kControlName) == 0) {
        entry.ino = kControlIno;
        controlAttributes(entry.attr);
        fuse_reply_entry(req, &entry);
        return;
    }
    const Share::Call call(share, Kind::Lookup);
    const std::string path = childPath(share.pathOf(parent), name);
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0) {
        fuse_reply_err(req, errno);
        return;
    }
    entry.ino = share.inodeOf(path, name);
    entry.attr = info;
    entry.attr.st_ino = entry.ino;
    entry.attr_timeout = kCacheSeconds;
    entry.entry_timeout = kCacheSeconds;
    fuse_reply_entry(req, &entry);
}

void shareForget(fuse_req_t req, fuse_ino_t ino, std::uint64_t nlookup)
{
    (void)ino;
    (void)nlookup;
    // Inodes are kept for the life of the mount.
    if (ino != kControlIno)
        const Share::Call call(shareOf(req), Kind::Forget, {});
    fuse_reply_none(req);
}

void shareForgetMulti(fuse_req_t req, std::size_t count, fuse_forget_data* forgets)
{
    (void)forgets;
    for (std::size_t at = 0; at < count; ++at)
        const Share::Call call(shareOf(req), Kind::Forget, {});
    fuse_reply_none(req);
}

void shareGetattr(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    (void)fi;
    struct stat info { };
    if (ino == kControlIno) {
        controlAttributes(info);
        fuse_reply_attr(req, &info, 0);
        return;
    }
    Share& share = shareOf(req);
    const Share::Call call(share, Kind::Getattr);
    if (!attributesOf(share.pathOf(ino), ino, info)) {
        fuse_reply_err(req, errno);
        return;
    }
    fuse_reply_attr(req, &info, kCacheSeconds);
}

// Only the control file takes attributes: it is emptied as it is opened for
// writing.
void shareSetattr(fuse_req_t req, fuse_ino_t ino, struct stat* attr, int to_set, fuse_file_info* fi)
{
    (void)attr;
    (void)to_set;
    (void)fi;
    if (ino != kControlIno) {
        fuse_reply_err(req, EROFS);
        return;
    }
    struct stat info { };
    controlAttributes(info);
    fuse_reply_attr(req, &info, 0);
}

void shareReadlink(fuse_req_t req, fuse_ino_t ino)
{
    Share& share = shareOf(req);
    const Share::Call call(share, Kind::Readlink);
    std::array<char, PATH_MAX + 1> target {};
    const ssize_t length = ::readlink(share.pathOf(ino).c_str(), target.data(), PATH_MAX);
    if (length < 0) {
        fuse_reply_err(req, errno);
        return;
    }
    target[static_cast<std::size_t>(length)] = '\0';
    fuse_reply_readlink(req, target.data());
}

void shareOpendir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    Share& share = shareOf(req);
    const Share::Call call(share, Kind::Opendir, share.listingDelay(Kind::Opendir, ino));
    DIR* dir = ::opendir(share.pathOf(ino).c_str());
    if (dir == nullptr) {
        fuse_reply_err(req, errno);
        return;
    }
    auto* folder = new OpenFolder { dir, 0, nullptr };
    fi->fh = reinterpret_cast<std::uint64_t>(folder);
    if (fuse_reply_open(req, fi) != 0) {
        ::closedir(dir);
        delete folder;
    }
}

void shareReaddir(
    fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t offset, fuse_file_info* fi)
{
    Share& share = shareOf(req);
    const Share::Call call(share, Kind::Readdir, share.listingDelay(Kind::Readdir, ino));
    OpenFolder& folder = openFolderOf(fi);
    if (offset != folder.offset) {
        ::seekdir(folder.dir, offset);
        folder.entry = nullptr;
        folder.offset = offset;
    }
    const std::string path = share.pathOf(ino);
    std::vector<char> answer(size);
    std::size_t used = 0;
    for (;;) {
        if (folder.entry == nullptr) {
            errno = 0;
            // Each open folder is read by one call at a time: the kernel
            // holds the file's position lock for a readdir.
            folder.entry = ::readdir(folder.dir); // NOLINT(concurrency-mt-unsafe)
            if (folder.entry == nullptr) {
                if (errno != 0 && used == 0) {
                    fuse_reply_err(req, errno);
                    return;
                }
                break;
            }
        }
        const char* name = folder.entry->d_name;
        struct stat info { };
        info.st_mode = DTTOIF(folder.entry->d_type);
        const bool dots = std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
        info.st_ino = dots ? ino : share.inodeOf(childPath(path, name), name);
        const off_t next = folder.entry->d_off;
        const std::size_t entry_size
            = fuse_add_direntry(req, answer.data() + used, size - used, name, &info, next);
        if (entry_size > size - used)
            break;
        used += entry_size;
        folder.entry = nullptr;
        folder.offset = next;
    }
    fuse_reply_buf(req, answer.data(), used);
}

void shareReleasedir(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    (void)ino;
    const Share::Call call(shareOf(req), Kind::Releasedir);
    OpenFolder& folder = openFolderOf(fi);
    ::closedir(folder.dir);
    delete &folder;
    fuse_reply_err(req, 0);
}

void shareOpen(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    if (ino == kControlIno) {
        // Every read asks again, at any size.
        fi->direct_io = 1;
        fi->fh = 0;
        fuse_reply_open(req, fi);
        return;
    }
    Share& share = shareOf(req);
    const Share::Call call(share, Kind::Open);
    if ((fi->flags & O_ACCMODE) != O_RDONLY) {
        fuse_reply_err(req, EROFS);
        return;
    }
    const int fd = ::open(share.pathOf(ino).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fuse_reply_err(req, errno);
        return;
    }
    fi->fh = static_cast<std::uint64_t>(fd);
    if (fuse_reply_open(req, fi) != 0)
        ::close(fd);
}

void shareRead(fuse_req_t req, fuse_ino_t ino, std::size_t size, off_t offset, fuse_file_info* fi)
{
    if (ino == kControlIno) {
        const std::string text = shareOf(req).counters();
        const auto from = std::min(static_cast<std::size_t>(offset), text.size());
        fuse_reply_buf(req, text.data() + from, std::min(size, text.size() - from));
        return;
    }
    const Share::Call call(shareOf(req), Kind::Read);
    thread_local std::vector<char> buffer;
    buffer.resize(size);
    const ssize_t got = ::pread(static_cast<int>(fi->fh), buffer.data(), size, offset);
    if (got < 0) {
        fuse_reply_err(req, errno);
        return;
    }
    fuse_reply_buf(req, buffer.data(), static_cast<std::size_t>(got));
}

void shareWrite(fuse_req_t req, fuse_ino_t ino, const char* bytes, std::size_t size, off_t offset,
    fuse_file_info* fi)
{
    (void)offset;
    (void)fi;
    if (ino != kControlIno) {
        fuse_reply_err(req, EROFS);
        return;
    }
    std::istringstream lines(std::string(bytes, size));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && !shareOf(req).command(line)) {
            fuse_reply_err(req, EINVAL);
            return;
        }
    }
    fuse_reply_write(req, size);
}

void shareFlush(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    (void)fi;
    if (ino != kControlIno)
        const Share::Call call(shareOf(req), Kind::Flush);
    fuse_reply_err(req, 0);
}

void shareRelease(fuse_req_t req, fuse_ino_t ino, fuse_file_info* fi)
{
    if (ino == kControlIno) {
        fuse_reply_err(req, 0);
        return;
    }
    const Share::Call call(shareOf(req), Kind::Release);
    ::close(static_cast<int>(fi->fh));
    fuse_reply_err(req, 0);
}

void shareStatfs(fuse_req_t req, fuse_ino_t ino)
{
    (void)ino;
    Share& share = shareOf(req);
    const Share::Call call(share, Kind::Statfs);
    struct statvfs info { };
    if (::statvfs(share.settings().source.c_str(), &info) != 0) {
        fuse_reply_err(req, errno);
        return;
    }
    fuse_reply_statfs(req, &info);
}

// ---- What passes between the kernel and libfuse

// Debian's libfuse 3.14 leaves FUSE_PARALLEL_DIROPS out of its INIT answer
// whatever the file system wants, and without it the kernel sends one lookup
// or listing of a folder at a time. So the answer is amended on its way:
// libfuse reads requests and writes answers through these two, which it
// hands the session's user data, the share.
ssize_t channelRead(int fd, void* buffer, std::size_t length, void* userdata)
{
    const ssize_t got = ::read(fd, buffer, length);
    if (got >= static_cast<ssize_t>(sizeof(fuse_in_header))) {
        fuse_in_header header {};
        std::memcpy(&header, buffer, sizeof header);
        if (header.opcode == FUSE_INIT)
            static_cast<Share*>(userdata)->noteInitRequest(header.unique);
    }
    return got;
}

ssize_t channelWritev(int fd, iovec* parts, int count, void* userdata)
{
    auto& share = *static_cast<Share*>(userdata);
    if (count >= 2 && parts[0].iov_len >= sizeof(fuse_out_header)
        && parts[1].iov_len >= offsetof(fuse_init_out, max_background)) {
        fuse_out_header header {};
        std::memcpy(&header, parts[0].iov_base, sizeof header);
        if (header.error == 0 && share.isInitAnswer(header.unique)) {
            auto* flags = static_cast<char*>(parts[1].iov_base) + offsetof(fuse_init_out, flags);
            std::uint32_t told = 0;
            std::memcpy(&told, flags, sizeof told);
            share.noteParallelDirops((told & FUSE_PARALLEL_DIROPS) != 0);
            told |= FUSE_PARALLEL_DIROPS;
            std::memcpy(flags, &told, sizeof told);
        }
    }
    return ::writev(fd, parts, count);
}

// ---- The command line

const char* const kUsage
    = "usage: stratavue_slow_share [--delay [KIND=]TIME]... [--folder-delay NAME=TIME]...\n"
      "                            [--threads N] SOURCE MOUNTPOINT\n"
      "Mounts SOURCE read-only at MOUNTPOINT; every call of a KIND (lookup, getattr,\n"
      "readlink, opendir, readdir, releasedir, open, read, flush, release, statfs) waits\n"
      "TIME (0, 200us, 1ms, 2s) in a thread of its own; --delay TIME sets every kind, and\n"
      "--folder-delay the listing calls (opendir, readdir) of folders named NAME. At\n"
      "most N calls (1024) are answered at once. Prints \"mounted\" once mounted, and\n"
      "unmounts on SIGTERM or SIGINT. MOUNTPOINT/.stratavue-slow-share gives the\n"
      "counters; \"hold KIND\", \"release KIND\" and \"release\" written to it hold calls.\n";

std::optional<Settings> parseArguments(int argc, char** argv)
{
    Settings settings;
    std::vector<std::string> places;
    for (int at = 1; at < argc; ++at) {
        const std::string option = argv[at];
        if (option.rfind("--", 0) != 0) {
            places.push_back(option);
            continue;
        }
        if (at + 1 >= argc)
            return std::nullopt;
        const std::string value = argv[++at];
        const std::size_t equals = value.find('=');
        const std::optional<std::chrono::nanoseconds> time
            = parseTime(equals == std::string::npos ? value : value.substr(equals + 1));
        if (option == "--threads") {
            settings.threads = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
            if (settings.threads == 0)
                return std::nullopt;
        } else if (option == "--delay" && time && equals == std::string::npos) {
            settings.delays.fill(*time);
            settings.delays[static_cast<std::size_t>(Kind::Forget)] = {};
        } else if (option == "--delay" && time) {
            const std::optional<Kind> kind = kindOfName(value.substr(0, equals));
            if (!kind || *kind == Kind::Forget)
                return std::nullopt;
            settings.delays[static_cast<std::size_t>(*kind)] = *time;
        } else if (option == "--folder-delay" && time && equals != std::string::npos) {
            settings.folder_delays[value.substr(0, equals)] = *time;
        } else {
            return std::nullopt;
        }
    }
    if (places.size() != 2)
        return std::nullopt;
    char* source = ::realpath(places[0].c_str(), nullptr);
    if (source == nullptr)
        return std::nullopt;
    settings.source = source;
    std::free(source); // NOLINT(cppcoreguidelines-no-malloc): realpath's own
    settings.mount_point = places[1];
    return settings;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<Settings> settings = parseArguments(argc, argv);
    if (!settings) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Delays of a few hundred microseconds are meant as given: the threads
    // libfuse starts take this slack from the thread that starts them.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    Share share(*settings);

    fuse_lowlevel_ops operations {};
    operations.init = shareInit;
    operations.lookup = shareLookup;
    operations.forget = shareForget;
    operations.forget_multi = shareForgetMulti;
    operations.getattr = shareGetattr;
    operations.setattr = shareSetattr;
    operations.readlink = shareReadlink;
    operations.opendir = shareOpendir;
    operations.readdir = shareReaddir;
    operations.releasedir = shareReleasedir;
    operations.open = shareOpen;
    operations.read = shareRead;
    operations.write = shareWrite;
    operations.flush = shareFlush;
    operations.release = shareRelease;
    operations.statfs = shareStatfs;

    // Permissions are the kernel's to check, from the attributes passed on.
    std::array<char*, 4> mount_arguments = { argv[0], const_cast<char*>("-o"),
        const_cast<char*>("default_permissions,fsname=stratavue-slow-share"), nullptr };
    fuse_args arguments = FUSE_ARGS_INIT(3, mount_arguments.data());
    fuse_session* session = fuse_session_new(&arguments, &operations, sizeof operations, &share);
    if (session == nullptr)
        return 1;
    int status = 1;
    if (fuse_set_signal_handlers(session) == 0) {
        if (fuse_session_mount(session, settings->mount_point.c_str()) == 0) {
            const fuse_custom_io io { channelWritev, channelRead, nullptr, nullptr };
            if (fuse_session_custom_io(session, &io, fuse_session_fd(session)) == 0) {
                std::printf("mounted\n");
                std::fflush(stdout);
                fuse_loop_config* config = fuse_loop_cfg_create();
                fuse_loop_cfg_set_max_threads(config, settings->threads);
                // Threads are kept once started: a burst of calls does not
                // start them all over again.
                fuse_loop_cfg_set_idle_threads(config, settings->threads);
                status = fuse_session_loop_mt(session, config) == 0 ? 0 : 1;
                fuse_loop_cfg_destroy(config);
            }
            fuse_session_unmount(session);
        }
        fuse_remove_signal_handlers(session);
    }
    fuse_session_destroy(session);
    return status;
}
