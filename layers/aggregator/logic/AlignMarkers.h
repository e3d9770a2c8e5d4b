#pragma once

#include "layers/aggregator/logic/AlignTraceSnapshot.h"
#include "layers/aggregator/logic/ScopeTimebaseView.h"

#include <cstdint>
#include <map>
#include <vector>

namespace lumenoid
{
//==============================================================================
/** One ALIGN marker of a hub slot: where it sits on the frozen capture's time axis (a song
    position in samples, the axis of AlignTraceSnapshot::startSample) and whether a click was moved
    onto a low-end onset. Anchored to the trace: zooming or panning moves it with the waveform, and
    the offset two markers measure is the same at every zoom and pan. A marker may lie outside the
    visible part of the capture; it is still measured. */
struct StoredAlignMarker
{
    bool set = false;
    bool snapped = false;
    double sample = 0.0;
};

/** The markers, by hub slot. [message thread] */
using AlignMarkerMap = std::map<std::int32_t, StoredAlignMarker>;

/** A point of interest in one lane's columns: an onset candidate or a marker's column. */
struct AlignTransientHit
{
    std::int32_t slot = -1;
    std::int32_t column = 0;
    float position = 0.0f; ///< column / 2047
    float score = 0.0f;    ///< envelope value at the column (1 for a marker)
};

/** The input of the onset search: one lane's hub slot and its low-end envelope columns. */
struct AlignLaneWindow
{
    std::int32_t slot = -1;
    const float* columns = nullptr;
    int count = 0;
};

/** The measured pair of markers. status: 0 no marker, 1 one marker, 2 offset measured,
    3 the marks lie within 0.1 ms (offsets then 0). Positions are fractions of the visible plot and
    lie outside 0..1 for a marker the view does not show (its column is then limited to 0..2047). */
struct ManualAlignPick
{
    std::uint8_t status = 0;
    std::int32_t earlierSlot = -1;
    std::int32_t laterSlot = -1;
    float earlierPosition = 0.0f;
    float laterPosition = 0.0f;
    std::uint8_t marksOutsideView = 0; ///< counted markers (of the first two) the visible plot does not show
    std::int32_t earlierColumn = -1;   ///< lroundf (earlierPosition * 2047)
    std::int32_t laterColumn = -1;
    std::int32_t offsetSamples = 0; ///< later minus earlier
    double offsetMs = 0.0;
    AlignTransientHit earlierHit;
    AlignTransientHit laterHit;
};

/** The trace an overlay click is meant for; direct when the click lies on (near) its waveform. */
struct AlignOverlayClick
{
    std::int32_t slot = -1;
    bool direct = false;
};

/** Where a pointer position falls on the plot: its fraction across the plot width, the trace (lane)
    under it and that trace's hub slot. hit is false outside the plot or without traces. */
struct AlignPlotHit
{
    bool hit = false;
    float fraction = 0.0f;
    std::int32_t slot = -1;
    std::int32_t lane = 0;
};

/** What a mouse down on the frozen ALIGN scope does: nothing, grab the slot's marker for dragging,
    or place (snap) a marker of the slot at the fraction and drag it. */
struct AlignMouseDown
{
    enum class Kind : std::uint8_t
    {
        None,
        Grab,
        Place,
    };
    Kind kind = Kind::None;
    std::int32_t slot = -1;
    float fraction = 0.0f;
};

//==============================================================================
/** The onset search's tuning. */
struct AlignOnsetSearch
{
    /** A candidate reaches this share of the lane's largest envelope value ... */
    static constexpr float kThresholdRatio = 0.12f;
    /** ... but the threshold stays within these limits. */
    static constexpr float kMinThreshold = 0.008f, kMaxThreshold = 0.06f;
    /** Candidates closer than this many columns to a stronger one are dropped. */
    static constexpr int kMinSpacingColumns = 8;
    /** A click snaps to an onset at most this far away (fraction of the plot). */
    static constexpr float kSnapReach = 0.045f;
};

/** The last column index of the snapshot's 2,048 columns: positions are column / 2047. */
constexpr int kAlignLastColumn = 2047;

/** Onset candidates of one lane, ordered by column: every interior column whose envelope reaches
    the threshold (thresholdRatio of the lane's largest value, limited to 0.008..0.06), is not below
    its left neighbour and is above its right one (a plateau offers only its last column); then,
    strongest first (stable among equals), a candidate is kept only when no kept one lies fewer
    than minSpacingColumns away. [message thread] Allocates the result. */
std::vector<AlignTransientHit> findOnsetsInLane (const AlignLaneWindow& lane,
                                                 float thresholdRatio = AlignOnsetSearch::kThresholdRatio,
                                                 int minSpacingColumns = AlignOnsetSearch::kMinSpacingColumns);

/** The capture-time sample position (AlignTraceSnapshot::startSample's axis) under a fraction of
    the snapshot's visible plot: startSample + fraction * (visibleSamples - 1). */
double alignSampleAt (const AlignTraceSnapshot& snapshot, double fraction) noexcept;

/** Where a capture-time sample position falls across the snapshot's visible plot: 0 left edge,
    1 right edge, outside 0..1 when the view does not show it. */
double alignFractionOf (const AlignTraceSnapshot& snapshot, double sample) noexcept;

/** True when a fraction of the plot lies on it (0..1, within a millionth). */
bool alignFractionVisible (double fraction) noexcept;

/** Stores a marker for `slot` at `position` (limited to 0..1 of the visible plot) and returns the
    stored position; the marker keeps the capture-time sample under it (alignSampleAt).
    With `snap`, when the slot is a trace of the snapshot with envelope columns, the click moves to
    the nearest onset (the lower column among equally near ones) when that lies within 0.045, and
    the marker is flagged snapped. [message thread] */
float setMarkerAtHubSlot (AlignMarkerMap& markers, int slot, float position, bool snap,
                          const AlignTraceSnapshot& snapshot);

/** The first two set markers of the snapshot's traces (in trace order) as an earlier and a later
    mark, with their offset in samples on the capture's time axis and in milliseconds: the same at
    every zoom and pan, for markers outside the view too (marksOutsideView counts them). [any thread] */
ManualAlignPick computeManualAlignPick (const AlignTraceSnapshot& snapshot, const AlignMarkerMap& markers);

/** The slot an overlay click gives a marker to. The distance of each trace's drawn waveform (peak
    columns scaled as drawn, within 0.004 of fx) to fy (fraction of the plot height from the top)
    picks the nearest trace; within 0.01 of each other an unmarked trace, then `preferredSlot`,
    wins. A trace within 0.06 is a direct hit; otherwise the preferred unmarked slot, the first
    unmarked slot, the nearest or -1, not direct. [message thread] */
AlignOverlayClick resolveOverlayClick (const AlignTraceSnapshot& snapshot, const AlignMarkerMap& markers,
                                       int preferredSlot, float fx, float fy);

/** The slot that receives a mark when a click leaves the choice open: alignMarkSlot when set,
    else compare lane A. */
int preferredMarkSlot (int alignMarkSlot, int compareA) noexcept;

/** Where (x, y), in scope-area points, falls on the plot of `timebase` (the published copy):
    inside the plot edges inclusive, in lanes mode the lane row under y, in overlay mode the trace
    resolveOverlayClick picks; the hit holds when that trace's slot is 0 or above. [message thread] */
AlignPlotHit scopePlotHitTest (const ScopeTimebaseView& timebase, const AlignTraceSnapshot& snapshot,
                               const AlignMarkerMap& markers, int preferredSlot, float x, float y);

/** The slot of the first trace (in trace order) whose marker handle lies within 0.02 of the plot
    width plus 10 points of (x, y), horizontally and from the lane's centre row; -1 when none or
    when the plot is not valid. [message thread] */
int grabAlignMarkerAt (const ScopeTimebaseView& timebase, const AlignTraceSnapshot& snapshot,
                       const AlignMarkerMap& markers, float x, float y);

/** A mouse down at (x, y) on the scope in ALIGN: nothing on a live scope or an invalid snapshot;
    grabs a marker near the pointer (unless, in overlay mode, the click lies directly on another
    trace); otherwise places a marker on the trace under the pointer. The caller then stores the
    marker (setMarkerAtHubSlot) and sets its drag slot. [message thread] */
AlignMouseDown decideAlignMouseDown (const ScopeTimebaseView& timebase, const AlignTraceSnapshot& snapshot,
                                     const AlignMarkerMap& markers, int preferredSlot, float x, float y);

//==============================================================================
/** Which parts of the snapshot a reader needs beside its header, slots, colours and gains. */
struct AlignSnapshotParts
{
    bool lowEnvelope = false;  ///< onset snapping
    bool peaks = false;        ///< overlay click resolution
    bool lowPassPeaks = false; ///< PHASE correlation
};

/** Copies the header, slots, colours, gains and the chosen column vectors of `from` into `to`,
    leaving the other vectors of `to` empty. Reuses the capacity of `to`, so with storage kept
    between calls it does not allocate once warm: hold the snapshot mutex only for this. */
void copyAlignSnapshot (const AlignTraceSnapshot& from, AlignTraceSnapshot& to, AlignSnapshotParts parts);
} // namespace lumenoid
