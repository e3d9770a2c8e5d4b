/*
 * Carries the hub's mix from the message thread to the frame through one shared snapshot. A pull
 * mixes into storage of its own and then copies the result into the cache; the frame copies it out
 * into its own snapshot. Only these copies run with the cache's flag held, so the slower mixing
 * never keeps the frame from its audio.
 */
#include "layers/gate/logic/GateHubMix.h"

namespace lumenoid
{
namespace
{
// The frame core reserves the same 4096 for its snapshot, so blocks up to that size pass in and
// out of the cache without growing a vector.
constexpr size_t kMaxBlock = 4096;
}

GateSnapshotCache::GateSnapshotCache()
{
    snapshot.left.reserve (kMaxBlock);
    snapshot.right.reserve (kMaxBlock);
}

void copySnapshotForCache (const AudioDataSnapshot& src, AudioDataSnapshot& dst)
{
    dst.left.assign (src.left.begin(), src.left.end());
    dst.right.assign (src.right.begin(), src.right.end());
    dst.numSamples = src.numSamples;
    dst.sampleRate = src.sampleRate;
    dst.lowEndHit = src.lowEndHit;
    dst.lowEndHitSample = src.lowEndHitSample;
    dst.transientIndex = src.transientIndex;
    dst.peakL = src.peakL;
    dst.peakR = src.peakR;
    dst.peakHoldL = src.peakHoldL;
    dst.peakHoldR = src.peakHoldR;
    dst.rmsL = src.rmsL;
    dst.rmsR = src.rmsR;
    dst.momentaryLufs = src.momentaryLufs;
    dst.shortTermLufs = src.shortTermLufs;
    dst.integratedLufs = src.integratedLufs;
}

bool publishToCache (const AudioDataSnapshot& mixed, GateSnapshotCache& cache)
{
    if (! cache.tryAcquire())
        return false; // the frame is copying; the next pull publishes anew
    copySnapshotForCache (mixed, cache.snapshot);
    // Set under the flag and after the copy, so a frame that reads true also finds a whole
    // snapshot.
    cache.hasData = true;
    cache.release();
    return true;
}

void resetSnapshotKeepingStorage (AudioDataSnapshot& s) noexcept
{
    s.left.clear();
    s.right.clear();
    const AudioDataSnapshot defaults {};
    s.numSamples = defaults.numSamples;
    s.sampleRate = defaults.sampleRate;
    s.lowEndHit = defaults.lowEndHit;
    s.lowEndHitSample = defaults.lowEndHitSample;
    s.transientIndex = defaults.transientIndex;
    s.peakL = s.peakR = s.peakHoldL = s.peakHoldR = s.rmsL = s.rmsR = 0.0f;
    s.momentaryLufs = defaults.momentaryLufs;
    s.shortTermLufs = defaults.shortTermLufs;
    s.integratedLufs = defaults.integratedLufs;
    s.bpm = defaults.bpm;
    s.ppqPosition = defaults.ppqPosition;
    s.ppqOfLastBarStart = defaults.ppqOfLastBarStart;
    s.timeSigNumerator = defaults.timeSigNumerator;
    s.timeSigDenominator = defaults.timeSigDenominator;
    s.isPlaying = defaults.isPlaying;
    s.ringEnd = s.timedRingEnd = 0;
    s.timedPpq = 0;
}

bool takeFromCache (GateSnapshotCache& cache, AudioDataSnapshot& out)
{
    // The reset comes before the flag is tried, so both false returns leave `out` at the defaults
    // and not with the previous frame's samples. It also settles the transport fields, which the
    // copy does not write.
    resetSnapshotKeepingStorage (out);
    if (! cache.tryAcquire())
        return false; // the pull is publishing: this frame runs without audio
    // Read into a local because `hasData` may not be touched once the flag is released.
    const bool had = cache.hasData;
    if (had)
        copySnapshotForCache (cache.snapshot, out);
    cache.release();
    return had;
}

int GateHubMix::pull (const HubReader& reader, GateSnapshotCache* cache)
{
    // The transient is 0 when any mixed track had one; levels are not part of The Gate's mix.
    const int taken = reader.mixShownSlots (mixed, slotCopies, { true, false });
    if (cache != nullptr)
        publishToCache (mixed, *cache);
    // The count describes the mix alone: it is the same whether the publication went through, was
    // skipped or had no cache to go to.
    return taken;
}
} // namespace lumenoid
