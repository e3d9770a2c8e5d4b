/*
 * Lists the shown tracks of the hub, looks up a slot's colour and mixes the shown tracks into one
 * block. The mix runs in two passes: it first copies the usable snapshots into scratch entries and
 * settles the common length, rate and level, then sums those private copies, so writers can go on
 * publishing during the arithmetic.
 */
#include "plugin/hub/HubReader.h"

#include <cmath>

namespace lumenoid
{
int HubReader::shownActiveSlots (std::array<int, kMaxShown>& out) const noexcept
{
    int n = 0;
    for (int slot = 0; slot < LumenoidInstanceHub::kNumSlots && n < kMaxShown; ++slot)
        if (isShownActive (slot))
            out[(size_t) n++] = slot;
    return n;
}

std::uint32_t HubReader::colourOf (int slot) const
{
    if (! LumenoidInstanceHub::isValidIndex (slot))
        return 0;
    const juce::ScopedLock lock (hub.mutex);
    return hub.slots[(size_t) slot].colour;
}

int HubReader::mixShownSlots (AudioDataSnapshot& mixed, std::array<AudioDataSnapshot, kMaxShown>& slotCopies, MixFields fields) const
{
    constexpr double kDefaultRate = 48000.0;
    std::array<float, kMaxShown> signs {};
    int taken = 0;
    std::int32_t length = 0;
    double rate = 0.0;
    bool anyTransient = false;
    double levelSum = 0.0;

    for (int slot = 0; slot < LumenoidInstanceHub::kNumSlots && taken < kMaxShown; ++slot)
    {
        if (! isShownActive (slot))
            continue;
        auto& copy = slotCopies[(size_t) taken];
        // A slot that fails here leaves taken as it was, so the next slot reuses the same scratch
        // entry and the taken copies stay packed from index 0.
        if (! hub.readSnapshot (slot, copy) || copy.numSamples < 2 || (size_t) copy.numSamples > copy.left.size())
            continue;

        signs[(size_t) taken] = polaritySign (slot);
        // Blocks of 512, 256 and 480 samples mix over 256, which keeps the sample index below
        // inside each copy.
        length = taken == 0 ? copy.numSamples : std::min (length, copy.numSamples);
        if (copy.sampleRate > 0.0)
            rate = copy.sampleRate;
        anyTransient = anyTransient || copy.transientIndex >= 0;
        levelSum += ((double) copy.rmsL + (double) copy.rmsR) * 0.5;
        ++taken;
    }

    if (taken == 0)
    {
        mixed.numSamples = 0;
        mixed.sampleRate = kDefaultRate;
        if (fields.transient)
            mixed.transientIndex = -1;
        if (fields.levels)
            mixed.rmsL = mixed.rmsR = 0.0f;
        return 0;
    }

    if (mixed.left.size() < (size_t) length)
        mixed.left.resize ((size_t) length);
    if (mixed.right.size() < (size_t) length)
        mixed.right.resize ((size_t) length);

    // Four tracks that each hold 0.5 at a sample sum to 2.0 and, divided by sqrt(4) = 2, give 1.0.
    const float root = std::sqrt ((float) taken);
    for (int i = 0; i < length; ++i)
    {
        float l = 0.0f, r = 0.0f;
        for (int k = 0; k < taken; ++k)
        {
            const auto& copy = slotCopies[(size_t) k];
            const float sign = signs[(size_t) k];
            l += sign * copy.left[(size_t) i];
            r += sign * (copy.right.size() >= (size_t) length ? copy.right[(size_t) i] : copy.left[(size_t) i]);
        }
        mixed.left[(size_t) i] = l / root;
        mixed.right[(size_t) i] = r / root;
    }

    mixed.numSamples = length;
    mixed.sampleRate = rate > 0.0 ? rate : kDefaultRate;
    if (fields.transient)
        mixed.transientIndex = anyTransient ? 0 : -1;
    if (fields.levels)
        mixed.rmsL = mixed.rmsR = (float) (levelSum / taken);
    return taken;
}
} // namespace lumenoid
