#pragma once

#include "layers/aggregator/logic/HeldColumns.h"
#include "layers/aggregator/logic/ScopeLaneColumnCache.h"
#include "plugin/hub/AudioDataSnapshot.h"
#include "plugin/hub/HubReader.h"

#include <cstdint>

namespace lumenoid
{
/** A hub slot's rings as the sample source of its column cache: (left + right) * 0.5 per sample,
    the values the cache was fed. Samples older than written - ring read whatever the ring holds now. */
class ScopeRingSampleSource final : public ScopeLaneColumnCache::SampleSource
{
public:
    explicit ScopeRingSampleSource (const InstanceSlot& s) noexcept : slot (s) {}

    void read (std::uint64_t from, int n, float* out) const noexcept LUMENOID_NONBLOCKING override
    {
        HubReader::readRingMono (slot, from, n, out);
    }

    std::uint64_t firstReadable() const noexcept LUMENOID_NONBLOCKING override { return HubReader::ringFirstHeld (slot); }

private:
    const InstanceSlot& slot;
};

/** Puts every scope lane on the time axis of the time base lane.

    Hosts render tracks on several threads, so when a frame reads, one track may have finished a
    block more than another. A lane is therefore placed by the song position of its own samples:
    its snapshot pairs a ring write count with the position there (timedRingEnd, timedPpq, read
    under the slot's sequence counter), which gives the ring index of any song position. A lane
    that lags leaves the part not yet written empty; one that runs ahead keeps its newest samples
    beyond the right edge. Pure functions; any thread; no allocation. */
struct ScopeFrameLaneTime
{
    /** Lanes whose position differs from the time base's by more than this saw a transport jump
        (a loop, a relocation) that the other has not yet: they are placed by their newest sample. */
    static constexpr double kMaxSkewSeconds = 0.25;

    /** The lane's ring index one past its sample at song position `nowPpq` (samplesPerBeat and
        rate those of the time base), or `newest` (one past the lane's newest ring sample) when the
        lane has no position yet or is more than kMaxSkewSeconds away from `nowPpq`. */
    static std::uint64_t endIndexAt (const AudioDataSnapshot& lane, double nowPpq, double samplesPerBeat, double rate,
                                     std::uint64_t newest) noexcept;

    /** True when the time base's snapshot places its newest ring sample at a song position: the
        transport plays and the pair belongs to this very block. */
    static bool hasPosition (const AudioDataSnapshot& timebase) noexcept
    {
        return timebase.isPlaying && timebase.timedRingEnd > 0 && timebase.timedRingEnd == timebase.ringEnd;
    }

    /** Reduces the ring samples [first, first + count) to `columns` columns exactly as
        cache.computeColumns does (reading samples back from `source`), where only the samples
        [availableBegin, availableEnd) exist: the other parts of the stretch leave their columns as
        they are (zero after zeroLane), and a column that has some of its samples is reduced over
        those. Also valid for a `first` below 0. `exactNarrowEnvelopes` and `lowPass` (may be null)
        are passed on to computeColumns. Returns the columns (of the `columns`) whose low-pass
        stretch got every one of its samples: all of them when the whole stretch exists. */
    static ColumnRun reduceAvailable (const ScopeLaneColumnCache& cache, const ScopeLaneColumnCache::SampleSource& source,
                                      std::uint64_t availableBegin, std::uint64_t availableEnd,
                                      std::int64_t first, std::int64_t count, float gain,
                                      float* peaks, float* envelope, int columns, bool exactNarrowEnvelopes = false,
                                      float* lowPass = nullptr) noexcept;
};
} // namespace lumenoid
