#pragma once

#include <cstdint>

namespace lumenoid::bench
{
/** Heap bytes this process holds through operator new, counted by the bench's own replacement of
    the global allocation functions (the usable size of each block, as the allocator reports it).
    [any thread] */
std::int64_t heapBytesHeld() noexcept;

/** The most heap bytes held at any moment since the last resetHeapPeak(). [any thread] */
std::int64_t heapBytesPeak() noexcept;

/** Starts a new peak from the bytes held now. */
void resetHeapPeak() noexcept;
} // namespace lumenoid::bench
