#pragma once

#include "layers/aggregator/logic/ScopeLaneColumnCache.h"
#include "layers/aggregator/logic/ScopeLanes.h"
#include "layers/aggregator/logic/ScopeTimebaseView.h"
#include "layers/aggregator/logic/ScopeWindowPlacement.h"
#include "plugin/hub/AudioDataSnapshot.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace lumenoid
{
/** The oscilloscope's frozen picture: one snapshot of up to 16 shown tracks, eight bars each,
    taken when the scope freezes and drawn instead of the live rings until it is live again.

    Each captured track keeps its mono samples ((left + right) / 2, negated when the track's
    polarity was inverted at capture). Their peak and low-end envelope summaries are those of the
    slot's column cache, which the scope frame hands over and leaves untouched while the scope
    stays frozen (a live frame moves the caches on, and the next freeze captures again). So a
    frozen frame reduces any zoom of the capture to columns without visiting every sample, and
    does no column work at all while the view, the bars and the lanes stay as they were.

    [frame thread] only. A capture allocates its track storage the first time it needs it. */
class ScopeFrozenCapture
{
public:
    static constexpr int kMaxTracks = 16;
    static constexpr int kBarsCaptured = 8;

    ScopeFrozenCapture() = default;

    /** Replaces the capture: hub slots 0..127 in order whose active and shown flags are set, whose
        snapshot reads with a non-empty block and whose ring yields samples, at most 16. The first
        such slot's snapshot fixes the tempo, rate, metre and song position of the capture (they stay
        even if its ring then yields nothing): the position where its transport last played, and
        every track is placed on it by the song position of its own samples. `scratch` receives
        snapshot copies.
        `cacheFor` returns the column cache of a slot, brought up to the slot's newest sample at the
        given envelope rate (null when it has none: the slot is then not captured). The capture
        reads its summaries while frozen (and has the first two lanes' caches keep their low-pass
        summaries, rebuilt from the capture where they were not kept); the caller must not append
        to it until the next capture.
        Samples that the slot's processor overwrites while they are copied (only the oldest ones
        of a capture as long as the ring, while the host plays) are taken as they are read. */
    void capture (const LumenoidInstanceHub& hub, AudioDataSnapshot& scratch,
                  const std::function<ScopeLaneColumnCache*(int slot, double sampleRate)>& cacheFor);

    /** Builds the lane traces, beat grid and time base of a frozen frame for the sidebar's `bars`
        (1..8 useful; at most the eight captured bars are shown). The lanes are the compare pair
        when compareMode is set and both slots are distinct and captured, else every capture entry.
        Each trace's gain is the slot's current display gain (1 for a slot outside 0..127). Sets
        hasTraces and the tempo fields of `timebase` only when the capture holds any track. */
    void rebuildTraces (const LumenoidInstanceHub& hub, int bars, const ScopeWindowPlacement::Range& range,
                        bool compareMode, int compareA, int compareB,
                        ScopeLanes& lanes, ScopeTimebaseView& timebase);

    //==============================================================================
    /** Captured tracks, 0..16. */
    int getCount() const noexcept { return count; }
    /** Hub slot, ARGB colour and sample count of capture entry k (0 <= k < getCount()). */
    int getSlot (int k) const noexcept { return slots[(size_t) k]; }
    std::uint32_t getColour (int k) const noexcept { return colours[(size_t) k]; }
    int getSampleCount (int k) const noexcept { return counts[(size_t) k]; }
    /** Captured mono sample i (0 = oldest) of entry k. */
    float getSample (int k, int i) const noexcept;

    double getBpm() const noexcept { return bpm; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getBeatsPerBar() const noexcept { return beatsPerBar; }
    double getEndBeat() const noexcept { return endBeat; }
    double getBarAnchorBeat() const noexcept { return barAnchorBeat; }

    /** Quarter-note beats per bar from a time signature: (num > 0 ? 4 num : 16) / (den > 0 ? den : 4). */
    static double beatsPerBarOf (int numerator, int denominator) noexcept;

private:
    struct ViewKey
    {
        std::uint64_t generation = 0;
        std::int64_t window = 0;
        double lo = -1, hi = -1;
        int laneCount = -1;
        std::array<int, kMaxTracks> entries {};

        bool operator== (const ViewKey& o) const noexcept
        {
            return generation == o.generation && window == o.window && lo == o.lo && hi == o.hi
                   && laneCount == o.laneCount && entries == o.entries;
        }
    };

    std::array<std::vector<float>, kMaxTracks> values;          // captured mono samples, oldest first
    std::array<ScopeLaneColumnCache*, kMaxTracks> summaries {}; // the slot's cache at capture
    std::array<std::uint64_t, kMaxTracks> origins {};           // ring index of each track's oldest sample
    std::array<float, kMaxTracks> signs {};                     // -1 where the polarity was inverted
    std::array<std::int32_t, kMaxTracks> counts {};
    std::array<std::uint64_t, kMaxTracks> ends {};       // ring index of each track at the capture's end beat
    std::array<std::uint64_t, kMaxTracks> playedEnds {}; // one past each track's last sample with a song position
    std::array<std::uint32_t, kMaxTracks> colours {};
    std::array<std::int32_t, kMaxTracks> slots {};
    int count = 0;
    double bpm = 120, sampleRate = 48000, beatsPerBar = 4, endBeat = 0, barAnchorBeat = 0;
    std::uint64_t generation = 0;
    ViewKey lastKey;
};
} // namespace lumenoid
