#pragma once

#include <cstdint>

namespace lumenoid
{
class LumenoidInstanceHub;

/** The few snapshot fields the editor shows, read without a lock through the slot's sequence
    counter: even before the copy and unchanged after it (HubReader::readConsistent). */
struct SlotLevels
{
    float peakL = 0, peakR = 0, rmsL = 0, rmsR = 0;
    double momentaryLufs = 0, shortTermLufs = 0;
    std::int32_t numSamples = 0;

    /** True when `out` holds a consistent copy; false for an index outside 0..127, an inactive
        slot or a read the writer kept torn past the reader's bound (`out` is then not to be used).
        [any thread but the render thread; waits at most briefly for a publication in progress] */
    static bool read (const LumenoidInstanceHub& hub, int slot, SlotLevels& out) noexcept;
};
} // namespace lumenoid
