#include "analysis/release_aside.h"

#include <atomic>

namespace release_aside_detail {

namespace {

// One thread: releases are in no hurry, and the pauses of one would be filled
// by the next.
class ReleasePool final : public QThreadPool {
public:
    ReleasePool() { setMaxThreadCount(1); }
    // At the end nobody else needs the heap: what is left goes without pauses.
    ~ReleasePool() override
    {
        s_ending = true;
        waitForDone();
    }

    static std::atomic<bool> s_ending;
};

std::atomic<bool> ReleasePool::s_ending { false };

} // namespace

bool ending()
{
    return ReleasePool::s_ending;
}

QThreadPool& pool()
{
    static ReleasePool releases;
    return releases;
}

} // namespace release_aside_detail
