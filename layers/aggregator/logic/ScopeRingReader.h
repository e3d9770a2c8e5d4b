#pragma once

#include "platform/Realtime.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#include <algorithm>
#include <cstdint>

namespace lumenoid
{
/** Reads stretches of a hub slot's freeze rings by absolute sample index (the slot's
    `freezeWritten` count before the sample), without copying the whole ring.
    Loads are relaxed atomic ones, as every reader of the rings does: samples older than
    written - ring may be overwritten while they are read, newer ones are final. [any thread] */
class ScopeRingReader
{
public:
    /** Samples the slot's rings hold (0 before its first claim). */
    static std::uint64_t ringSize (const InstanceSlot& slot) noexcept
    {
        return (std::uint64_t) std::min (slot.freezeLeft.size(), slot.freezeRight.size());
    }

    /** Calls fn (const float* left, const float* right, int n) for consecutive chunks of the absolute
        samples [from, to), oldest first, through a small stack buffer, until fn returns false.
        Never allocates. */
    template <typename Fn>
    static void forEachChunk (const InstanceSlot& slot, std::uint64_t from, std::uint64_t to, Fn&& fn) noexcept
    {
        const auto ring = ringSize (slot);
        if (ring == 0 || to <= from)
            return;
        constexpr int kChunk = 512;
        float left[kChunk], right[kChunk];
        auto pos = (size_t) (from % ring);
        for (auto k = from; k < to;)
        {
            const auto n = (size_t) std::min<std::uint64_t> ({ (std::uint64_t) kChunk, to - k, ring - pos });
            rt::relaxedCopyOut (left, slot.freezeLeft.data() + pos, n);
            rt::relaxedCopyOut (right, slot.freezeRight.data() + pos, n);
            if (! fn ((const float*) left, (const float*) right, (int) n))
                return;
            k += n;
            pos += n;
            if (pos == ring)
                pos = 0;
        }
    }

    /** The left sample with absolute index `index`; 0 without a ring. */
    static float leftAt (const InstanceSlot& slot, std::uint64_t index) noexcept
    {
        const auto ring = ringSize (slot);
        return ring == 0 ? 0.0f : rt::relaxedLoad (slot.freezeLeft[(size_t) (index % ring)]);
    }
};
} // namespace lumenoid
