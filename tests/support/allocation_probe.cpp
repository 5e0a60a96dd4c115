/*
 * Replaces the global allocation operators with malloc and free; while a probe lives, operator new
 * also records the largest size asked of it in one atomic that threads and probes share.
 */
#include "allocation_probe.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> g_probe_armed { false };
std::atomic<std::size_t> g_largest_allocation { 0 };
} // namespace

void* operator new(std::size_t size)
{
    if (g_probe_armed.load(std::memory_order_relaxed)) {
        std::size_t seen = g_largest_allocation.load(std::memory_order_relaxed);
        // A failed exchange reloads seen, so the loop ends once another thread has stored a size
        // at least as large.
        while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size)) { }
    }
    // malloc(0) may return null, which would pass here for exhausted memory.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return ::operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

AllocationProbe::AllocationProbe()
{
    g_largest_allocation = 0;
    g_probe_armed = true;
}

AllocationProbe::~AllocationProbe()
{
    g_probe_armed = false;
}

std::size_t AllocationProbe::largest() const
{
    return g_largest_allocation;
}
