#include "plugin/hub/SlotLevels.h"

#include "plugin/hub/LumenoidInstanceHub.h"

namespace lumenoid
{
bool SlotLevels::read (const LumenoidInstanceHub& hub, int slot, SlotLevels& out) noexcept
{
    constexpr int kMaxAttempts = 4;
    if (! LumenoidInstanceHub::isValidIndex (slot))
        return false;
    const auto& s = hub.slots[(size_t) slot];
    if (! s.active.load (std::memory_order_acquire))
        return false;

    const auto& snap = s.snapshot;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt)
    {
        const auto before = s.seq.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
            continue;

        // Relaxed atomic loads: the render thread may be writing; a torn copy fails the check below.
        SlotLevels copy;
        copy.peakL = rt::relaxedLoad (snap.peakL);
        copy.peakR = rt::relaxedLoad (snap.peakR);
        copy.rmsL = rt::relaxedLoad (snap.rmsL);
        copy.rmsR = rt::relaxedLoad (snap.rmsR);
        copy.momentaryLufs = rt::relaxedLoad (snap.momentaryLufs);
        copy.shortTermLufs = rt::relaxedLoad (snap.shortTermLufs);
        copy.numSamples = rt::relaxedLoad (snap.numSamples);

        std::atomic_thread_fence (std::memory_order_acquire);
        if (s.seq.load (std::memory_order_relaxed) == before)
        {
            out = copy;
            return true;
        }
    }
    return false;
}
} // namespace lumenoid
