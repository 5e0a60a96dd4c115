#pragma once

#include <cstddef>

// The largest single allocation made while a probe lives, so that a test can show a
// reader never sizes a buffer by what a count or length field claims. A test program
// that uses it compiles allocation_probe.cpp in, which replaces the global
// operator new and operator delete.
class AllocationProbe final {
public:
    AllocationProbe();
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    std::size_t largest() const;
};
