#pragma once

#include <QThreadPool>

#include <utility>

// Lets go of value on another thread. A million rows take a good part of a
// second to free, which the window's thread cannot spare; the thread pool
// finishes its work before the application ends.
template <typename T> void releaseAside(T value)
{
    QThreadPool::globalInstance()->start(
        [held = std::move(value)]() mutable { [[maybe_unused]] const T gone = std::move(held); });
}
