#pragma once

#include "layers/aggregator/logic/AggregatorLayout.h"
#include "layers/aggregator/logic/AlignTraceSnapshot.h"
#include "layers/aggregator/logic/LayerScopeRenderer.h"
#include "layers/aggregator/logic/ScopeFrozenCapture.h"
#include "layers/aggregator/logic/ScopeLaneColumnCache.h"
#include "layers/aggregator/logic/ScopeLanes.h"
#include "layers/aggregator/logic/ScopeTimebaseView.h"
#include "layers/aggregator/logic/ScopeWindowPlacement.h"
#include "plugin/hub/AudioDataSnapshot.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lumenoid
{
/** Everything the scope frame needs from the message thread, copied once at the start of a frame.
    The frame reads no component, window or message-thread member: the controller keeps these
    values in atomics (or, for the view, copies them under its view mutex) and passes a copy. */
struct ScopeFrameInputs
{
    bool hasSidebar = false;                                           ///< without a sidebar: overlay, no SUM, no FREEZE, bars 1
    std::int32_t mode = 0;                                             ///< sidebar display mode: 0 overlay, 1 lanes
    bool sum = false;                                                  ///< sidebar SUM
    bool freeze = false;                                               ///< sidebar FREEZE
    std::int32_t bars = 1;                                             ///< sidebar bars; below 2 counts as 1
    float viewZoom = 1.0f;                                             ///< 1..4096
    double viewCentre = 0.5;                                           ///< 0..1
    bool compareMode = true;                                           ///< the scenario is ALIGN
    bool publishAlignSnapshot = true;                                  ///< the scenario is ALIGN or PHASE
    std::int32_t compareA = -1;                                        ///< hub slot of compare lane A; -1 none
    std::int32_t compareB = -1;                                        ///< hub slot of compare lane B; -1 none
    float stripHeightPts = (float) AggregatorLayout::kStripHintHeight; ///< the measurement strip's current height in points
};

/** Where the scope goes in the drawable, in drawable pixels (x right, y down from the top-left). */
struct ScopeArea
{
    float x = 0, y = 0, width = 0, height = 0;
    bool drawable = false; ///< the area is at least 2 pixels high: build and draw the list
};

//==============================================================================
/** The CPU work of one oscilloscope frame: decides live or frozen, chooses the lanes, reads each
    lane's newest samples from the hub, places them on a time base locked to the host's bars,
    reduces them to 2,048 signed peak columns and 2,048 low-end envelope columns per lane, adds the
    SUM trace and the beat grid, and fills the records the overlays and alignment tools read.

    The controller calls, on its frame thread, once per frame while the window is visible:
      1. compute (hub, inputs);
      2. when shouldClearAlignMarkers(): post the marker clearing to the message thread;
      3. when hasAlignSnapshot(): swap or copy getAlignSnapshot() into the published one under its mutex;
      4. copy getTimebase() into the published time base under the layout mutex and lay its plot
         out in the drawable, which is the scope area of the window's split (AggregatorLayout):
         fillScopePlotLayout (published, width / scale, height / scale);
      5. when the drawable is larger than a pixel: renderer.buildDrawList (0, 0, width, height,
         getDrawTraces(), getGridLines(), getMode(), scale) and draw the list.
    A drawable that is the whole window, sidebar and strip included (benches, tests), takes its
    scope area from placeScope (widthPx, heightPx, scale) instead.

    Every lane is placed by the song position of its own samples, relative to the time base lane
    (ScopeFrameLaneTime): a track the host has rendered a block further or less far than the time
    base's is drawn at the same time, with the part it has not written yet left empty.

    Each lane's column work is cached per hub slot (ScopeLaneColumnCache): a frame only streams
    the samples appended since the previous one and reduces the visible stretch from 16-sample
    summaries. A frozen frame redoes no column work while the view stays put. Only the caches of
    the first two lanes, whose low-pass columns the PHASE meter reads, keep low-pass summaries.

    Costs, once: a hub slot that becomes a lane for the first time allocates its cache (about
    0.6 MB of summaries, 0.8 MB for the first two lanes) and streams its whole ring through the
    envelope filter (about 35 ms for a full ring); a cache that moves up to the first two lanes
    allocates its low-pass summaries and runs the filter once more over what it holds (about
    6 ms for a full ring), and until the window has moved past the saved filter state it starts
    from (1,024 samples at most) its oldest low-pass columns stay out of the held ones; the first
    freeze allocates the capture's track storage (3 MB a track); a freeze copies each captured
    track's samples and keeps using its slot's cache, which a captured slot that was not a live
    lane takes over from the pool and fills from its ring.

    [frame thread] only; not copyable. Otherwise it does not allocate once the lane count has been
    reached, nor while the first two lanes stay the same slots. Takes the hub mutex briefly per lane
    to read the slot's colour. */
class ScopeFrame
{
public:
    static constexpr int kMaxLanes = ScopeLanes::kMaxLanes;
    static constexpr int kColumns = ScopeLanes::kColumns;
    static constexpr int kMaxWindow = ScopeLaneColumnCache::kWindow;
    static constexpr int kSidebarWidthPts = AggregatorLayout::kSidebarWidth;

    ScopeFrame();

    /** Runs one frame's work against the hub with the given inputs. [frame thread] */
    void compute (const LumenoidInstanceHub& hub, const ScopeFrameInputs& inputs);

    /** True when this frame asks for all alignment markers to be cleared (bars changed, the scope
        froze or went live again). */
    bool shouldClearAlignMarkers() const noexcept { return clearMarkers; }

    /** True when this frame built an align snapshot to publish (publishAlignSnapshot was set). */
    bool hasAlignSnapshot() const noexcept { return alignReady; }

    /** The align snapshot of this frame; the caller may swap it out (the next frame refills it). */
    AlignTraceSnapshot& getAlignSnapshot() noexcept { return alignSnapshot; }

    /** Places the scope in a whole-window drawable of widthPx by heightPx pixels at `scale` pixels
        per point (not above 0 counts as 1): right of the 260-point sidebar and below the strip, and
        fills the time base's plot rectangle for that size in points. The window itself draws into
        the scope area alone (see the steps above); benches and tests use this. */
    ScopeArea placeScope (int widthPx, int heightPx, float scale) noexcept;

    /** The frame's time base (the working copy; publish a copy of it after placeScope). */
    const ScopeTimebaseView& getTimebase() const noexcept { return timebase; }

    /** The traces to draw (lane traces plus SUM), the grid lines and the mode. Valid until the next compute. */
    const std::vector<LayerScopeRenderer::Trace>& getDrawTraces() const noexcept { return drawTraces; }
    const std::vector<LayerScopeRenderer::GridLine>& getGridLines() const noexcept { return lanes.gridLines; }
    LayerScopeRenderer::Mode getMode() const noexcept
    {
        return timebase.mode == 1 ? LayerScopeRenderer::Mode::Lanes : LayerScopeRenderer::Mode::Overlay;
    }

    /** The lane columns, slots and colours of the last frame (tests, readouts). */
    const ScopeLanes& getLanes() const noexcept { return lanes; }
    /** The frozen capture (tests). */
    const ScopeFrozenCapture& getFrozenCapture() const noexcept { return frozen; }

    //==============================================================================
    /** The bar window of a frame, from the timebase lane's snapshot and the bars setting. */
    struct Window
    {
        double rate = 48000;           ///< sampleRate, or 48000 when not above 0
        double beatsPerBar = 4;        ///< quarter-note beats per bar
        double samplesPerBeat = 24000; ///< rate * 60 / bpm (bpm at or below 1 counts as 120)
        double beats = 4;              ///< V: beatsPerBar * bars
        std::int64_t samples = 96000;  ///< W: llround(samplesPerBeat * V), limited to 2..768,000
    };

    /** The window for a snapshot's tempo, rate and metre at `bars` (below 1 counts as 1). */
    static Window windowFor (const AudioDataSnapshot& snapshot, int bars) noexcept;

    /** The live lanes: exactly [compareA, compareB] when compareMode is set and both are distinct
        active slots (shown or not); otherwise the active shown slots in slot order, at most 16.
        Returns the number written to `out`. Reads the hub's flags without its lock. */
    static int chooseLiveLanes (const LumenoidInstanceHub& hub, bool compareMode, int compareA, int compareB,
                                std::array<int, kMaxLanes>& out) noexcept;

    /** Samples from the bar anchor to the playhead for a playing host: the anchor is the bar start,
        or, when the visible span (beats) exceeds a bar, the bar line at or before the span's left
        edge; the result is limited to [2, count]. Returns -1 when count is below 2. */
    static std::int64_t anchoredSampleCount (double ppq, double barStart, double beatsPerBar, double spanBeats,
                                             double samplesPerBeat, std::int64_t count) noexcept;

    /** What the plot's width stands for: the song position at its right edge, and the quarter-note
        beats and samples across it. The time base, the beat grid and every reading of a pixel's
        time take it from here. */
    struct VisibleSpan
    {
        double endBeat = 0;
        double visibleBeats = 4;
        std::int32_t visibleSamples = 1;
    };

    /** The view range of the whole window ending at ppq, at its true time scale: what the plot
        shows when no lane had the samples to fix an anchor. */
    static VisibleSpan windowSpan (double ppq, const Window& win, const ScopeWindowPlacement::Range& range) noexcept;

    /** The span actually drawn when the n samples ending at ppq (from the bar anchor, or from a
        zero crossing) are spread over every column: from the first of them the view shows to the
        last. Half-way through a bar at the default view that is the bar line to ppq, two beats,
        not the four beats before ppq. Falls back to windowSpan when the view shows none of them. */
    static VisibleSpan drawnSpan (double ppq, const Window& win, const ScopeWindowPlacement::Range& range,
                                  std::int64_t n) noexcept;

private:
    struct Anchor
    {
        bool set = false;
        bool spread = false; // the visible samples fill all columns
        std::int64_t n = 0, start = 0;
    };

    void computeLive (const LumenoidInstanceHub& hub, const ScopeFrameInputs& in, int bars,
                      const ScopeWindowPlacement::Range& range);
    ScopeLaneColumnCache* cacheFor (int slot, const std::array<int, kMaxLanes>& laneSlots, int laneCount);
    std::int64_t updateCache (ScopeLaneColumnCache& cache, const InstanceSlot& slot, double rate);
    std::int64_t findRisingZeroCrossing (const InstanceSlot& slot, std::uint64_t firstIndex, std::int64_t count) noexcept;
    void publishAlign();
    void buildDrawTraces (const ScopeFrameInputs& in);

    ScopeTimebaseView timebase;
    ScopeLanes lanes;
    ScopeFrozenCapture frozen;
    AlignTraceSnapshot alignSnapshot;
    AudioDataSnapshot laneSnapshot; // the block of the lane (or slot) being read
    std::array<std::vector<float>, kMaxLanes> laneHistory;
    std::array<ScopeLaneColumnCache, kMaxLanes> caches;
    std::array<int, kMaxLanes> cacheSlots;
    std::array<bool, kMaxLanes> cacheStale;
    std::array<double, kMaxLanes> cacheRates;
    std::vector<float> sumColumns;
    std::vector<LayerScopeRenderer::Trace> drawTraces;
    ScopeFrameInputs inputs;

    std::int64_t triggerStartIndex = 0;
    bool triggerArmed = true;
    double lastBarAnchorBeat = -1e30;
    int lastBars = -1;
    bool wasFrozen = false;
    bool clearMarkers = false;
    bool alignReady = false;
};
} // namespace lumenoid
