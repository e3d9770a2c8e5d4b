#include "layers/aggregator/logic/ScopeFrozenCapture.h"

#include "layers/aggregator/logic/ScopeFrameLaneTime.h"
#include "plugin/hub/HubReader.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
constexpr double kFrozenDefaultBpm = 120.0, kFrozenDefaultRate = 48000.0;
constexpr std::int64_t kMinWindow = 2, kMaxWindow = ScopeLaneColumnCache::kWindow;

std::int64_t windowSamples (double beats, double bpm, double rate) noexcept
{
    const double w = 60.0 / bpm * rate * beats;
    if (! (w >= (double) kMinWindow))
        return kMinWindow;
    if (w >= (double) kMaxWindow)
        return kMaxWindow;
    return std::clamp ((std::int64_t) std::llround (w), kMinWindow, kMaxWindow);
}
} // namespace

double ScopeFrozenCapture::beatsPerBarOf (int numerator, int denominator) noexcept
{
    return (numerator > 0 ? 4.0 * numerator : 16.0) / (denominator > 0 ? (double) denominator : 4.0);
}

float ScopeFrozenCapture::getSample (int k, int i) const noexcept { return values[(size_t) k][(size_t) i]; }

void ScopeFrozenCapture::capture (const LumenoidInstanceHub& hub, AudioDataSnapshot& scratch,
                                  const std::function<ScopeLaneColumnCache*(int, double)>& cacheFor)
{
    count = 0;
    ++generation;
    bool tempoTaken = false, timed = false;
    const HubReader reader (hub);

    for (int slot = 0; slot < LumenoidInstanceHub::kNumSlots && count < kMaxTracks; ++slot)
    {
        if (! reader.isShownActive (slot))
            continue;
        if (! hub.readSnapshot (slot, scratch) || scratch.left.empty() || scratch.numSamples <= 0)
            continue;

        if (! tempoTaken)
        {
            tempoTaken = true;
            bpm = scratch.bpm > 1.0 ? scratch.bpm : kFrozenDefaultBpm;
            sampleRate = scratch.sampleRate > 1.0 ? scratch.sampleRate : kFrozenDefaultRate;
            beatsPerBar = beatsPerBarOf (scratch.timeSigNumerator, scratch.timeSigDenominator);
            // The capture ends where the transport last played (the host may have moved it since
            // it stopped); a track that never played ends at its own position.
            timed = scratch.timedRingEnd > 0;
            endBeat = timed ? scratch.timedPpq : blockEndPpq (scratch);
            barAnchorBeat = scratch.ppqOfLastBarStart;
        }

        const auto& s = HubReader (hub).ringsOf (slot);
        const auto limit = windowSamples (beatsPerBar * kBarsCaptured, bpm, sampleRate);
        // The slot's cache brought up to date fixes the newest sample of the capture.
        auto* cache = cacheFor ? cacheFor (slot, sampleRate) : nullptr;
        if (cache == nullptr)
            continue;
        const auto written = cache->endIndex();
        // Every track ends at the capture's song position, by the position of its own samples: one
        // that had run a block further keeps that block right of the end, one behind leaves it empty.
        const auto end = timed ? ScopeFrameLaneTime::endIndexAt (scratch, endBeat, sampleRate * 60.0 / bpm, sampleRate, written)
                               : written;
        const auto wanted = (std::uint64_t) limit + (written > end ? written - end : 0);
        const auto n = std::min<std::uint64_t> ({ HubReader::ringSize (s), (std::uint64_t) cache->available(), wanted,
                                                  (std::uint64_t) ScopeLaneColumnCache::kWindow });
        if (n == 0)
            continue;

        // The polarity is baked into the capture: flipping it later changes nothing until the next freeze.
        const bool inverted = reader.polaritySign (slot) < 0.0f;
        const float scale = inverted ? -0.5f : 0.5f;
        auto& track = values[(size_t) count];
        track.resize ((size_t) n);
        std::size_t done = 0;
        HubReader::forEachRingChunk (s, written - n, written, [&] (const float* l, const float* r, int m) {
            for (int i = 0; i < m; ++i)
                track[done + (size_t) i] = (l[i] + r[i]) * scale;
            done += (size_t) m;
            return true;
        });
        summaries[(size_t) count] = cache;
        origins[(size_t) count] = written - n;
        signs[(size_t) count] = inverted ? -1.0f : 1.0f;

        counts[(size_t) count] = (std::int32_t) n;
        ends[(size_t) count] = end;
        // Blocks a track rendered after its transport stopped have no song position: not drawn.
        playedEnds[(size_t) count] = timed && ! scratch.isPlaying && scratch.timedRingEnd > 0
                                         ? std::min (written, scratch.timedRingEnd)
                                         : written;
        colours[(size_t) count] = reader.colourOf (slot);
        slots[(size_t) count] = slot;
        ++count;
    }
}

void ScopeFrozenCapture::rebuildTraces (const LumenoidInstanceHub& hub, int bars, const ScopeWindowPlacement::Range& range,
                                        bool compareMode, int compareA, int compareB,
                                        ScopeLanes& lanes, ScopeTimebaseView& timebase)
{
    if (count <= 0)
        return;

    const double span = (double) std::max (bars, 1) * beatsPerBar;
    const auto W = windowSamples (span, bpm, sampleRate);

    // Lane choice: the compare pair when both are captured, else every entry in capture order.
    ViewKey key;
    key.generation = generation;
    key.window = W;
    key.lo = range.lo;
    key.hi = range.hi;
    key.laneCount = 0;
    if (compareMode && compareA >= 0 && compareB >= 0 && compareA != compareB)
    {
        int entryA = -1, entryB = -1;
        for (int k = 0; k < count; ++k)
        {
            if (slots[(size_t) k] == compareA && entryA < 0)
                entryA = k;
            if (slots[(size_t) k] == compareB && entryB < 0)
                entryB = k;
        }
        if (entryA >= 0 && entryB >= 0)
        {
            key.entries[0] = entryA;
            key.entries[1] = entryB;
            key.laneCount = 2;
        }
    }
    if (key.laneCount == 0)
    {
        key.laneCount = std::min (count, (int) ScopeLanes::kMaxLanes);
        for (int k = 0; k < key.laneCount; ++k)
            key.entries[(size_t) k] = k;
    }

    // The capture does not change while frozen: the columns only need work when the view does.
    const bool columnsValid = key == lastKey;
    lastKey = key;

    int built = 0;
    for (int l = 0; l < key.laneCount; ++l)
    {
        const int k = key.entries[(size_t) l];
        const int cnt = counts[(size_t) k];
        if (cnt <= 0)
            continue;
        const int e = built++;
        if (! columnsValid)
        {
            // The window of W samples ends at the track's place on the capture's time axis; what
            // the capture does not hold there stays empty.
            lanes.zeroLane (e);
            const auto place = ScopeWindowPlacement::place (W, W, range, false);
            if (place.valid)
            {
                // The summaries are the slot's unsigned ones: the sign bakes the polarity in again.
                // Markers snap to the envelope of a frozen view, which is reduced once: exact there.
                // They still describe the captured samples while the slot's cache has not moved on.
                auto* cache = summaries[(size_t) k];
                const auto origin = origins[(size_t) k];
                const ScopeLaneColumnCache::MonoSource source (values[(size_t) k].data(), origin, signs[(size_t) k]);
                if (cache != nullptr && cache->endIndex() == origin + (std::uint64_t) cnt && lanes.lowPassAt (e, 0) != nullptr)
                    cache->keepLowPass (source);
                if (cache != nullptr && cache->endIndex() == origin + (std::uint64_t) cnt)
                    lanes.holdColumns (e, place.firstColumn,
                                       ScopeFrameLaneTime::reduceAvailable (*cache, source,
                                                                            origin, playedEnds[(size_t) k],
                                                                            (std::int64_t) ends[(size_t) k] - W + place.skip, place.count, signs[(size_t) k],
                                                                            lanes.peaks[(size_t) e].data() + place.firstColumn,
                                                                            lanes.lowEnvelope[(size_t) e].data() + place.firstColumn,
                                                                            place.columnCount, true, lanes.lowPassAt (e, place.firstColumn)));
            }
        }
        const int slot = slots[(size_t) k];
        lanes.addLaneTrace (e, slot, colours[(size_t) k], HubReader (hub).displayGain (slot));
    }

    const double visibleBeats = range.f * span;
    const double end = endBeat - (1.0 - range.hi) * span;
    lanes.buildBeatGrid (end, barAnchorBeat, beatsPerBar, visibleBeats);

    timebase.hasTraces = built > 0;
    timebase.bpm = bpm > 1.0 ? bpm : kFrozenDefaultBpm;
    timebase.sampleRate = sampleRate > 1.0 ? sampleRate : kFrozenDefaultRate;
    timebase.beatsPerBar = beatsPerBar;
    timebase.visibleBeats = visibleBeats;
    timebase.endBeat = end;
    timebase.barAnchorBeat = barAnchorBeat;
    timebase.visibleSamples = (std::int32_t) std::max<long long> (1, std::llround (range.f * (double) W));
}
} // namespace lumenoid
