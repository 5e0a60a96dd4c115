#pragma once

#include "analysis/results_table.h"

#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace release_aside_detail {

// Lets go of up to count values from the end; gives whether any are left.
template <typename T> bool releaseSome(std::vector<T>& values, std::size_t count)
{
    const std::size_t dropped = std::min(count, values.size());
    values.erase(values.end() - static_cast<std::ptrdiff_t>(dropped), values.end());
    if (!values.empty())
        return true;
    std::vector<T>().swap(values);
    return false;
}

using stratavue::releaseSome;

// A pool of its own: Qt's painting hands work to the global pool and waits
// for it, so a release there would hold up the next paint.
QThreadPool& pool();
// Whether the program is ending, when releases need no pauses.
bool ending();

} // namespace release_aside_detail

// Lets go of value on another thread: a million rows take a good part of a
// second to free, which the window's thread cannot spare. They go a slice at a
// time, with a pause after each. The memory returns to the heap of the thread
// that allocated it, mostly the window's, and a thread that frees without a
// pause takes that heap's lock so often that the window's own allocations wait
// for it, for hundreds of milliseconds in all. The pool finishes its work
// before the application ends.
template <typename T> void releaseAside(T value)
{
    release_aside_detail::pool().start([held = std::move(value)]() mutable {
        using release_aside_detail::releaseSome;
        constexpr std::size_t kSlice = 2000;
        while (releaseSome(held, kSlice)) {
            if (!release_aside_detail::ending())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}
