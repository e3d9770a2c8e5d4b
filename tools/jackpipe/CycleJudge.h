#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace lumenoid
{
/** What one recorded JACK cycle of a passthrough run shows. */
enum class CycleVerdict
{
    exact,    // the signal, bit for bit, where it belongs
    lost,     // a cycle the server disturbed: zeros, a stale block, or the player did not run
    different // anything else: the plug-in changed the audio
};

/** How many periods back a stale block may come from. A non-realtime server on a busy machine
    can hand a client a port buffer that still holds a block from one to a few cycles before (seen
    up to three); further back is no longer taken for the server's doing. */
constexpr int kMaxStalePeriods = 4;

/** Judges the recorded cycle that should hold signal[start, start + n) (n at most one period of
    `period` samples) at recording position start + offset, per channel. `playedInCycle` tells
    per recorded sample whether the player ran in that cycle. Pure; any thread. */
inline CycleVerdict judgeCycle (const std::vector<std::vector<float>>& signal, const std::vector<std::vector<float>>& recording,
                                const std::vector<std::uint8_t>& playedInCycle, std::int64_t start, std::int64_t n, std::int64_t offset,
                                std::int64_t period)
{
    auto bits = [] (float f) {
        std::uint32_t b;
        std::memcpy (&b, &f, 4);
        return b;
    };
    const auto at = start + offset;
    // True when the recorded cycle equals the signal `back` samples earlier (zeros when `zeros`).
    auto recordedIs = [&] (std::int64_t back, bool zeros) {
        for (size_t ch = 0; ch < recording.size(); ++ch)
            for (std::int64_t i = 0; i < n; ++i)
                if (bits (recording[ch][(size_t) (at + i)]) != (zeros ? 0u : bits (signal[ch][(size_t) (start + i - back)])))
                    return false;
        return true;
    };
    if (recordedIs (0, false))
        return CycleVerdict::exact;
    for (std::int64_t i = 0; i < n; ++i)
        if (playedInCycle[(size_t) (at + i)] == 0)
            return CycleVerdict::lost;
    if (recordedIs (0, true))
        return CycleVerdict::lost;
    for (int k = 1; k <= kMaxStalePeriods && start >= k * period; ++k)
        if (recordedIs (k * period, false))
            return CycleVerdict::lost;
    return CycleVerdict::different;
}
} // namespace lumenoid
