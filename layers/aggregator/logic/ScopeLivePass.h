#pragma once

#include "layers/aggregator/logic/ScopeWindowPlacement.h"

#include <array>
#include <cstdint>

namespace lumenoid
{
/** The slice a zoomed live scope shows while the host plays.

    The scope window is a pass of `passBeats` beats that starts on a bar line (one bar, or the group
    of `bars` bars the playhead is in). Zoom and pan pick a fixed slice [lo, hi) of that pass, so
    the slice stays locked to the beat grid while the music plays. The part of the slice the
    playhead has reached comes from this pass; the part it has not reached yet keeps the previous
    pass (the same place one pass earlier), so the lanes are never flat while the music plays.

    Sample positions are given relative to the playhead: the sample at song position b lies
    (b - ppq) * samplesPerBeat samples from the lane's ring index at the playhead. Pure value type;
    any thread; no allocation. */
struct ScopeLivePass
{
    /** One stretch of the slice: samples [playhead + fromPlayhead, + count) over the display
        columns [firstColumn, firstColumn + columnCount). */
    struct Part
    {
        std::int64_t fromPlayhead = 0;
        std::int64_t count = 0;
        int firstColumn = 0;
        int columnCount = 0;
    };

    bool valid = false;      ///< the view is zoomed or panned and the tempo and metre are usable
    double endBeat = 0;      ///< song position at the plot's right edge
    double visibleBeats = 0; ///< beats across the plot
    std::int32_t visibleSamples = 1;
    std::array<Part, 2> parts {}; ///< this pass (left of the playhead), then the previous pass

    /** The slice of the view range `range` for a playhead at ppq in the bar starting at barStart.
        Not valid at the full view (range.f of 1: the plot then shows the bar up to the playhead),
        for a beatsPerBar, passBeats or samplesPerBeat not above 0, or positions that are not finite. */
    static ScopeLivePass slice (double ppq, double barStart, double beatsPerBar, double passBeats, double samplesPerBeat,
                                const ScopeWindowPlacement::Range& range) noexcept;
};
} // namespace lumenoid
