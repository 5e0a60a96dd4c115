#pragma once

#include "stopwatch.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

namespace bench {

// What the share counted, every call but forgets (which have no answer).
struct ShareCounters {
    std::uint64_t calls = 0;
    std::uint64_t most_in_flight = 0;
    std::uint64_t busy_ns = 0; // the calls' times added up

    ShareCounters operator-(const ShareCounters& before) const
    {
        return { calls - before.calls, most_in_flight, busy_ns - before.busy_ns };
    }
};

// The slow share (tools/slow_share) mounted over a folder, each of its calls
// delayed by delay ("0", "200us", "1ms"), unmounted when the object goes. A
// fresh mount has nothing in the kernel's caches.
class SlowShare {
public:
    SlowShare(const std::string& program, const std::string& source, const std::string& mount_point,
        const std::string& delay);
    ~SlowShare();
    SlowShare(const SlowShare&) = delete;
    SlowShare& operator=(const SlowShare&) = delete;

    const std::string& mountPoint() const { return m_mount_point; }
    ShareCounters counters() const;

private:
    void stop();

    std::string m_mount_point;
    pid_t m_pid = -1;
};

// Why the share cannot be mounted here (no FUSE, no permission), or empty.
std::string shareRefusal(const std::string& program, const std::string& work_folder);

// The least a survey of a share must do, with as many calls in flight as a
// server with many workers answers: 128 threads share the folders to list and
// the documents to open, read the first 64 KiB of and close, listings first.
std::size_t shareFloorPass(const std::string& root, Stopwatch& watch);

} // namespace bench
