#pragma once

#include "platform/Realtime.h"
#include "plugin/hub/HubReader.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace lumenoid
{
/** The one snapshot the hub pull hands to The Gate's frame. Each side takes `busy` with a
    compare-exchange from 0 to 1 and frees it by storing 0; neither ever waits: a pull that finds
    it taken skips its publication, a frame that finds it taken runs without audio. `snapshot` and
    `hasData` are touched only while `busy` is held. */
struct GateSnapshotCache
{
    AudioDataSnapshot snapshot;
    std::atomic<std::int32_t> busy { 0 }; ///< 0 free, 1 taken
    bool hasData = false;                 ///< set by the first publication, never cleared

    /** Reserves room for the largest block so neither side allocates once warm. [message thread] */
    GateSnapshotCache();

    /** Takes `busy` without waiting; false when the other side holds it. [any thread] */
    bool tryAcquire() noexcept
    {
        std::int32_t expected = 0;
        return busy.compare_exchange_strong (expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
    }

    /** Frees `busy`. [the holder] */
    void release() noexcept { busy.exchange (0, std::memory_order_release); }
};

/** Copies a block for the hand-over: the samples (the source's whole vectors), count, rate, the
    low-end detector, the transient, peaks, RMS and loudness. The transport fields are not copied:
    the destination keeps its own. Allocates only when a destination vector must grow. */
void copySnapshotForCache (const AudioDataSnapshot& src, AudioDataSnapshot& dst);

/** Publishes `mixed` into the cache unless the frame holds it. Returns whether it published; a
    skipped publication leaves `hasData` as it was. [message thread] */
bool publishToCache (const AudioDataSnapshot& mixed, GateSnapshotCache& cache);

/** The frame's side: `out` is reset to the snapshot defaults (keeping its vectors' storage) and
    receives the cache's snapshot when the cache is free and has data. Returns whether audio was
    taken. Allocates nothing once `out` holds 4096 samples of storage. [frame thread] */
bool takeFromCache (GateSnapshotCache& cache, AudioDataSnapshot& out);

/** Resets a snapshot to the defaults without releasing its vectors' storage. */
void resetSnapshotKeepingStorage (AudioDataSnapshot& s) noexcept;

//==============================================================================
/** The Gate's hub pull: every 16 ms on the message thread it mixes up to 16 shown tracks
    (sum of the polarity-signed samples divided by the square root of the number of tracks) and
    publishes the mix to the frame. Only the samples, their count, the rate and the transient of
    `mixed` are written; every other field keeps the snapshot defaults. The vectors grow to the
    largest block seen and stay. */
class GateHubMix
{
public:
    /** Mixes the hub's shown tracks into `mixed` and publishes it into `cache` (when given).
        Returns the number of tracks mixed. [message thread] */
    int pull (const HubReader& reader, GateSnapshotCache* cache);

    /** The latest mix (kept across openings). */
    const AudioDataSnapshot& getMixed() const noexcept { return mixed; }

private:
    AudioDataSnapshot mixed;
    std::array<AudioDataSnapshot, HubReader::kMaxShown> slotCopies;
};
} // namespace lumenoid
