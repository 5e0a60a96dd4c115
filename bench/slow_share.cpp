/*
 * Starts a slow file share as a child process, reads the call counts it reports, and times the
 * least work a walk over a folder tree needs. The constructor returns only once the mount is
 * announced, so the mount point and counters() can be used at once; the destructor ends the child
 * and waits for it. shareRefusal goes through that whole sequence on a small folder and turns a
 * failure into text. shareFloorPass needs no share object and works on whatever root it gets.
 */
#include "slow_share.h"

#include "bench_error.h"
#include "platform/directory.h"

#include <array>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

constexpr const char* kControlFile = "/.stratavue-slow-share";
constexpr std::size_t kFloorThreads = 128;
constexpr std::size_t kFloorBytes = std::size_t { 64 } * 1024;

// Compares the last four bytes, case included: "a.psd" counts, "a.PSD" does not. The length is
// checked first because size() - 4 would wrap round for a shorter name.
bool isDocumentName(const std::string& name)
{
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".psd") == 0;
}

} // namespace

SlowShare::SlowShare(const std::string& program, const std::string& source,
    const std::string& mount_point, const std::string& delay)
    : m_mount_point(mount_point)
{
    std::error_code error;
    std::filesystem::create_directories(mount_point, error);
    std::array<int, 2> output {};
    // Both ends close on exec; the child keeps only the copies that dup2 puts on 1 and 2.
    if (::pipe2(output.data(), O_CLOEXEC) != 0)
        throw BenchError("cannot make a pipe for the slow share");
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(output[1], 1);
        ::dup2(output[1], 2);
        ::execl(program.c_str(), program.c_str(), "--delay", delay.c_str(), source.c_str(),
            mount_point.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(output[1]);
    // It says "mounted" once the mount is in place, and anything else when it
    // fails.
    std::string said;
    char chunk[256];
    // The word may arrive in pieces, "moun" and then "ted", so the search runs over all that was
    // said so far. A read of 0 means that the writing side is gone.
    for (;;) {
        const ssize_t got = ::read(output[0], chunk, sizeof chunk);
        if (got <= 0)
            break;
        said.append(chunk, static_cast<std::size_t>(got));
        if (said.find("mounted\n") != std::string::npos)
            break;
    }
    ::close(output[0]);
    // A constructor that throws runs no destructor, so the child is stopped here. After a failed
    // fork m_pid is -1 and stop() does nothing.
    if (m_pid < 0 || said.find("mounted\n") == std::string::npos) {
        stop();
        throw BenchError("the slow share did not mount " + mount_point + ": " + said);
    }
}

SlowShare::~SlowShare()
{
    stop();
}

void SlowShare::stop()
{
    // The share unmounts itself on SIGTERM.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        // Makes a second call do nothing, so a process that later gets the same number is not
        // signalled.
        m_pid = -1;
    }
}

ShareCounters SlowShare::counters() const
{
    std::ifstream control(m_mount_point + kControlFile);
    ShareCounters counters;
    // A line "all 120 3 16 4500" gives 120 calls, 16 at most in flight and 4500 ns busy; the 3 is
    // read only to get past it. A file that does not open gives no line and ends in the throw.
    for (std::string line; std::getline(control, line);) {
        std::istringstream words(line);
        std::string kind;
        std::uint64_t in_flight = 0;
        words >> kind;
        if (kind == "all" && words >> counters.calls >> in_flight >> counters.most_in_flight
            && words >> counters.busy_ns)
            return counters;
    }
    throw BenchError("the slow share at " + m_mount_point + " gave no counters");
}

std::string shareRefusal(const std::string& program, const std::string& work_folder)
{
    if (program.empty())
        return "the slow share was not built (libfuse3 missing)";
    const std::string source = work_folder + "/share-probe";
    std::error_code error;
    std::filesystem::create_directories(source + "/folder", error);
    try {
        const SlowShare share(program, source, work_folder + "/share-probe-mount", "0");
        if (!std::filesystem::is_directory(share.mountPoint() + "/folder", error))
            return "the slow share mounted, but shows nothing";
        // The numbers are dropped: the call is made because it throws when the control file cannot
        // be read.
        share.counters();
    } catch (const BenchError& refused) {
        return refused.what();
    }
    return {};
}

std::size_t shareFloorPass(const std::string& root, Stopwatch& watch)
{
    std::mutex mutex;
    std::condition_variable work;
    std::vector<std::string> folders { root };
    std::vector<std::string> files;
    std::size_t busy = 0;
    std::size_t documents = 0;
    const auto serve = [&] {
        std::vector<stratavue::platform::DirectoryEntry> entries;
        static thread_local std::vector<unsigned char> buffer(kFloorBytes);
        std::unique_lock lock(mutex);
        for (;;) {
            // Empty lists alone do not mean the end: while the root is being listed both are
            // empty, but busy is 1 and folders may still come.
            work.wait(lock, [&] { return !folders.empty() || !files.empty() || busy == 0; });
            if (folders.empty() && files.empty()) {
                work.notify_all();
                return;
            }
            // Raised before the lock is let go, so that no other thread takes the lists for
            // finished while this one may still add to them.
            ++busy;
            if (!folders.empty()) {
                // Moved out before the pop, as the name is used without the lock while other
                // threads change the list.
                const std::string folder = std::move(folders.back());
                folders.pop_back();
                lock.unlock();
                entries.clear();
                stratavue::platform::listDirectory(folder, &entries);
                lock.lock();
                for (const stratavue::platform::DirectoryEntry& entry : entries) {
                    if (entry.type == stratavue::platform::EntryType::Folder)
                        folders.push_back(folder + '/' + entry.name);
                    else if (isDocumentName(entry.name))
                        files.push_back(folder + '/' + entry.name);
                }
                work.notify_all();
            } else {
                const std::string file = std::move(files.back());
                files.pop_back();
                lock.unlock();
                const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
                const bool read = fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0;
                if (fd >= 0)
                    ::close(fd);
                lock.lock();
                // An empty file, or one that cannot be opened or read, is not counted.
                documents += read ? 1 : 0;
            }
            // The last one busy with nothing left ends them all.
            if (--busy == 0)
                work.notify_all();
        }
    };
    watch.start();
    std::vector<std::thread> threads;
    for (std::size_t at = 0; at < kFloorThreads; ++at)
        threads.emplace_back(serve);
    for (std::thread& thread : threads)
        thread.join();
    watch.stop();
    return documents;
}

} // namespace bench
