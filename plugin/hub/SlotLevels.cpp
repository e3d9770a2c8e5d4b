/*
 * Copies a slot's level fields through the seqlock, without the sample vectors readSnapshot also
 * copies.
 */
#include "plugin/hub/SlotLevels.h"

#include "plugin/hub/HubReader.h"

namespace lumenoid
{
bool SlotLevels::read (const LumenoidInstanceHub& hub, int slot, SlotLevels& out) noexcept
{
    // A torn attempt may leave mixed values here, so the caller's struct stays untouched unless
    // the read succeeds.
    SlotLevels copy;
    const bool ok = HubReader::readConsistent (hub, slot, [&copy] (const AudioDataSnapshot& snap) noexcept {
        // The render thread may be publishing meanwhile; the sequence check, not these relaxed
        // loads, ensures the values belong together.
        copy.peakL = rt::relaxedLoad (snap.peakL);
        copy.peakR = rt::relaxedLoad (snap.peakR);
        copy.rmsL = rt::relaxedLoad (snap.rmsL);
        copy.rmsR = rt::relaxedLoad (snap.rmsR);
        copy.momentaryLufs = rt::relaxedLoad (snap.momentaryLufs);
        copy.shortTermLufs = rt::relaxedLoad (snap.shortTermLufs);
        copy.numSamples = rt::relaxedLoad (snap.numSamples);
    });
    if (ok)
        out = copy;
    return ok;
}
} // namespace lumenoid
