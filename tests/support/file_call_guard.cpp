/*
 * Defines the C library's file entries (the open, stat and access families, opendir, readlink,
 * realpath) in the test program itself, so that calls to them land here first. Each asks refused()
 * about its path, then either fails or passes the call on to the next definition, found with
 * dlsym. The guard object publishes a Guard through the atomic pointer active; the entries read it
 * from whichever thread calls, and caught() and elsewhere() read the results back under its mutex.
 * Outside Linux the class is a set of stubs that catch nothing.
 */
#include "file_call_guard.h"

#ifdef __linux__

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// folder and window_thread are written before the guard is published and not after, so refused()
// reads them without the lock. The mutex covers caught and elsewhere, which change while threads
// run.
struct Guard {
    std::mutex mutex;
    std::string folder; // with a trailing '/'
    pthread_t window_thread {};
    std::vector<std::string> caught;
    int elsewhere = 0;
};

// Null means no guard is in force and calls pass through. It is initialised at compile time, so a
// file call made by another static's constructor before main() already finds a valid null here.
std::atomic<Guard*> active { nullptr };

// Whether the call on path must fail: the window's thread asks for a path
// below the folder. The guard's own bookkeeping makes no file call.
bool refused(const char* call, const char* path)
{
    // Pairs with the release store in the constructor: a thread that sees the pointer also sees
    // the finished folder and window_thread.
    Guard* guard = active.load(std::memory_order_acquire);
    if (guard == nullptr || path == nullptr)
        return false;
    const std::size_t length = std::strlen(path);
    const std::string& folder = guard->folder;
    // The folder itself counts as well as what lies below it. With folder "/tmp/tree/" (10
    // characters) the first 9 are compared: "/tmp/tree" matches by its length, "/tmp/tree/a" by
    // the '/' at index 9, and "/tmp/tree2" fails because index 9 holds '2'. The comparison is of
    // text alone, since resolving a path would itself be a file call.
    const bool below = length + 1 >= folder.size()
        && std::strncmp(path, folder.data(), folder.size() - 1) == 0
        && (length == folder.size() - 1 || path[folder.size() - 1] == '/');
    if (!below)
        return false;
    // Taken only once the path has matched, so calls elsewhere on the disk never wait here. The
    // mutex is not recursive: code that holds it must make no file call below the folder, or the
    // same thread would lock it twice.
    std::lock_guard<std::mutex> lock(guard->mutex);
    // A call from another thread is counted and then goes ahead as usual.
    if (!pthread_equal(pthread_self(), guard->window_thread)) {
        ++guard->elsewhere;
        return false;
    }
    guard->caught.push_back(std::string(call) + ' ' + path);
    // The entry returns its failure value with this errno, so the caller sees what a folder
    // without permission would give.
    errno = EACCES;
    return true;
}

template <typename Function> Function real(const char* name)
{
    // RTLD_NEXT starts the search after this object, which leads to the C library's definition. A
    // plain lookup would find the entry defined here, and it would call itself without end.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Flags such as O_RDONLY match no bit and give 0 without touching the argument list, which then
// holds no mode to read.
mode_t modeOf(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

} // namespace

// Every entry Qt and the program reach files and folders by, on glibc.
extern "C" {

// The name serves three times: as the function defined, as the text in the record, and as the
// symbol to look up. The static next is resolved by the first call that is let through, and C++
// makes that initialisation safe between threads. The variadic arguments have to be read here
// because they cannot be handed on as they are; the mode goes on as an ordinary third argument.
#define STRATAVUE_OPEN(name)                                                                       \
    int name(const char* path, int flags, ...)                                                     \
    {                                                                                              \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const mode_t mode = modeOf(flags, arguments);                                              \
        va_end(arguments);                                                                         \
        if (refused(#name, path))                                                                  \
            return -1;                                                                             \
        static const auto next = real<int (*)(const char*, int, ...)>(#name);                      \
        return next(path, flags, mode);                                                            \
    }
STRATAVUE_OPEN(open)
STRATAVUE_OPEN(open64)
#undef STRATAVUE_OPEN

#define STRATAVUE_OPENAT(name)                                                                     \
    int name(int directory, const char* path, int flags, ...)                                      \
    {                                                                                              \
        va_list arguments;                                                                         \
        va_start(arguments, flags);                                                                \
        const mode_t mode = modeOf(flags, arguments);                                              \
        va_end(arguments);                                                                         \
        if (refused(#name, path))                                                                  \
            return -1;                                                                             \
        static const auto next = real<int (*)(int, const char*, int, ...)>(#name);                 \
        return next(directory, path, flags, mode);                                                 \
    }
STRATAVUE_OPENAT(openat)
STRATAVUE_OPENAT(openat64)
#undef STRATAVUE_OPENAT

#define STRATAVUE_FORTIFIED_OPEN(name)                                                             \
    int name(const char* path, int flags)                                                          \
    {                                                                                              \
        if (refused(#name, path))                                                                  \
            return -1;                                                                             \
        static const auto next = real<int (*)(const char*, int)>(#name);                           \
        return next(path, flags);                                                                  \
    }
STRATAVUE_FORTIFIED_OPEN(__open_2)
STRATAVUE_FORTIFIED_OPEN(__open64_2)
#undef STRATAVUE_FORTIFIED_OPEN

// The stat family differs by buffer type, which a macro argument cannot
// carry safely; each entry resolves the next definition once.
int stat(const char* path, struct stat* buffer)
{
    // The template argument must repeat the C signature exactly, as the symbol's address carries
    // no type that the compiler could check.
    static const auto next = real<int (*)(const char*, struct stat*)>("stat");
    return refused("stat", path) ? -1 : next(path, buffer);
}

int stat64(const char* path, struct stat64* buffer)
{
    static const auto next = real<int (*)(const char*, struct stat64*)>("stat64");
    return refused("stat64", path) ? -1 : next(path, buffer);
}

int lstat(const char* path, struct stat* buffer)
{
    static const auto next = real<int (*)(const char*, struct stat*)>("lstat");
    return refused("lstat", path) ? -1 : next(path, buffer);
}

int lstat64(const char* path, struct stat64* buffer)
{
    static const auto next = real<int (*)(const char*, struct stat64*)>("lstat64");
    return refused("lstat64", path) ? -1 : next(path, buffer);
}

int fstatat(int directory, const char* path, struct stat* buffer, int flags)
{
    static const auto next = real<int (*)(int, const char*, struct stat*, int)>("fstatat");
    return refused("fstatat", path) ? -1 : next(directory, path, buffer, flags);
}

int fstatat64(int directory, const char* path, struct stat64* buffer, int flags)
{
    static const auto next = real<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
    return refused("fstatat64", path) ? -1 : next(directory, path, buffer, flags);
}

int statx(int directory, const char* path, int flags, unsigned int mask, struct statx* buffer)
{
    if (refused("statx", path))
        return -1;
    // Resolved after the check here, before it in the stat entries above; the result is the same,
    // since refused() does not use next.
    static const auto next
        = real<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
    return next(directory, path, flags, mask, buffer);
}

int access(const char* path, int mode)
{
    if (refused("access", path))
        return -1;
    static const auto next = real<int (*)(const char*, int)>("access");
    return next(path, mode);
}

int faccessat(int directory, const char* path, int mode, int flags)
{
    if (refused("faccessat", path))
        return -1;
    static const auto next = real<int (*)(int, const char*, int, int)>("faccessat");
    return next(directory, path, mode, flags);
}

DIR* opendir(const char* path)
{
    // The entries that return a pointer report a refusal as null, with errno set by refused().
    if (refused("opendir", path))
        return nullptr;
    static const auto next = real<DIR* (*)(const char*)>("opendir");
    return next(path);
}

ssize_t readlink(const char* path, char* buffer, size_t size)
{
    if (refused("readlink", path))
        return -1;
    static const auto next = real<ssize_t (*)(const char*, char*, size_t)>("readlink");
    return next(path, buffer, size);
}

char* realpath(const char* path, char* resolved)
{
    if (refused("realpath", path))
        return nullptr;
    static const auto next = real<char* (*)(const char*, char*)>("realpath");
    return next(path, resolved);
}

} // extern "C"

// Every guard made, never freed: a worker may be inside refused() with one
// still after its test has ended. Held here, they stay reachable, which is
// what a leak check asks; one guard a test costs little.
namespace {

std::vector<std::unique_ptr<Guard>>& keptGuards()
{
    // The vector is allocated and not destroyed at exit, so a worker still running during static
    // destruction finds its guard intact. Access to it is not locked: guards are to be made on one
    // thread.
    static auto* kept = new std::vector<std::unique_ptr<Guard>>;
    return *kept;
}

} // namespace

WindowThreadFileCalls::WindowThreadFileCalls(const QString& folder)
{
    Guard* guard = keptGuards().emplace_back(std::make_unique<Guard>()).get();
    guard->folder = folder.toStdString();
    // Brings the folder to exactly one trailing '/': "/tmp/tree" and "/tmp/tree//" both end as
    // "/tmp/tree/". The size() - 1 arithmetic in refused() depends on it.
    while (guard->folder.size() > 1 && guard->folder.back() == '/')
        guard->folder.pop_back();
    guard->folder += '/';
    guard->window_thread = pthread_self();
    // Must stay the last step, because other threads may use the guard from here on.
    active.store(guard, std::memory_order_release);
}

WindowThreadFileCalls::~WindowThreadFileCalls()
{
    // Clears the one shared slot and does not bring back an earlier guard, so guards must not
    // overlap. The Guard itself stays in keptGuards().
    active.store(nullptr, std::memory_order_release);
}

bool WindowThreadFileCalls::supported()
{
    return true;
}

// Reads the guard in force rather than a member, so the calls have to be collected while this
// object lives. The list is a copy, in the order the calls were made.
QStringList WindowThreadFileCalls::caught() const
{
    QStringList calls;
    Guard* guard = active.load(std::memory_order_acquire);
    if (guard == nullptr)
        return calls;
    std::lock_guard<std::mutex> lock(guard->mutex);
    for (const std::string& call : guard->caught)
        calls << QString::fromStdString(call);
    return calls;
}

int WindowThreadFileCalls::elsewhere() const
{
    Guard* guard = active.load(std::memory_order_acquire);
    if (guard == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(guard->mutex);
    return guard->elsewhere;
}

#else

// Without the entries above there is nothing to record. An empty caught() proves nothing here, so
// a test has to ask supported() first.
WindowThreadFileCalls::WindowThreadFileCalls(const QString&) { }
WindowThreadFileCalls::~WindowThreadFileCalls() = default;
bool WindowThreadFileCalls::supported()
{
    return false;
}
QStringList WindowThreadFileCalls::caught() const
{
    return {};
}
int WindowThreadFileCalls::elsewhere() const
{
    return 0;
}

#endif
