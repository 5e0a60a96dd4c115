#include "analysis/release_aside.h"

namespace release_aside_detail {

namespace {

// One thread: releases are in no hurry, and the pauses of one would be filled
// by the next.
class ReleasePool final : public QThreadPool {
public:
    ReleasePool() { setMaxThreadCount(1); }
};

} // namespace

QThreadPool& pool()
{
    static ReleasePool releases;
    return releases;
}

} // namespace release_aside_detail
