// Replaces the global allocation functions of the bench executable so that a benchmark can count
// the heap bytes the code under test holds. Every block is counted at its usable size, at
// allocation and again at release, so the running total is exact whatever the allocator rounds.

#include "AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace
{
std::atomic<std::int64_t> held { 0 }, peak { 0 };

void* allocate (std::size_t size, std::size_t alignment)
{
    if (size == 0)
        size = 1;
    void* p = alignment > alignof (std::max_align_t) ? std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment)
                                                     : std::malloc (size);
    if (p == nullptr)
        throw std::bad_alloc();
    // Relaxed: a plain statistic, read after the measured code has returned on the same thread.
    const auto now = held.fetch_add ((std::int64_t) malloc_usable_size (p), std::memory_order_relaxed)
                     + (std::int64_t) malloc_usable_size (p);
    for (auto seen = peak.load (std::memory_order_relaxed); now > seen;)
        if (peak.compare_exchange_weak (seen, now, std::memory_order_relaxed))
            break;
    return p;
}

void release (void* p) noexcept
{
    if (p == nullptr)
        return;
    held.fetch_sub ((std::int64_t) malloc_usable_size (p), std::memory_order_relaxed);
    std::free (p);
}
} // namespace

std::int64_t lumenoid::bench::heapBytesHeld() noexcept { return held.load (std::memory_order_relaxed); }
std::int64_t lumenoid::bench::heapBytesPeak() noexcept { return peak.load (std::memory_order_relaxed); }
void lumenoid::bench::resetHeapPeak() noexcept { peak.store (held.load (std::memory_order_relaxed), std::memory_order_relaxed); }

void* operator new (std::size_t n) { return allocate (n, 0); }
void* operator new[] (std::size_t n) { return allocate (n, 0); }
void* operator new (std::size_t n, std::align_val_t a) { return allocate (n, (std::size_t) a); }
void* operator new[] (std::size_t n, std::align_val_t a) { return allocate (n, (std::size_t) a); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (n, 0);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t n, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (n, 0);
    }
    catch (...)
    {
        return nullptr;
    }
}
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
