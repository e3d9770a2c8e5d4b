#pragma once

#include <cstdint>

namespace lumenoid
{
/** The oscilloscope's time base and plot layout as of its last frame. A plain record: the frame
    thread keeps a working copy and publishes a whole copy under the controller's layout mutex after
    each drawn frame; the overlays and mouse handlers read only whole copies of the published one.
    Positions are in points with the origin at the scope area's top-left corner, y downwards. */
struct ScopeTimebaseView
{
    bool hasTraces = false;          ///< the frame built at least one lane trace
    bool frozen = false;             ///< the frame was drawn from the frozen capture
    std::int32_t mode = 0;           ///< LayerDisplayMode of the frame: 0 overlay, 1 lanes
    std::int32_t laneCount = 0;      ///< lane traces built (the SUM trace not counted)
    double bpm = 120;                ///< tempo of the time base
    double sampleRate = 48000;       ///< Hz
    double beatsPerBar = 4;          ///< quarter-note beats per bar
    double visibleBeats = 4;         ///< quarter-note beats across the plot width (after zoom)
    double endBeat = 0;              ///< song position in quarter notes at the plot's right edge
    double barAnchorBeat = 0;        ///< song position of a bar line (the start of the last bar)
    std::int32_t visibleSamples = 0; ///< samples across the plot width (after zoom); at least 1 once set
    bool plotValid = false;          ///< plot width and height are both at least 4 points
    float plotLeft = 0;
    float plotRight = 0;
    float plotTop = 0;
    float plotBottom = 0;
    float plotWidth = 0;
    float plotHeight = 0;
    float laneHeight = 0; ///< plotHeight / laneCount in lanes mode with lanes, else plotHeight
};

/** Fills the plot fields of `view` for a scope area of width by height points: insets of 12 left
    and right, 46 top and 10 bottom; plotValid when the plot is at least 4 by 4 points; the lane
    height from the view's own mode and laneCount. Any thread; pure. */
void fillScopePlotLayout (ScopeTimebaseView& view, float width, float height) noexcept;
} // namespace lumenoid
