#pragma once

// The scope readout's arithmetic, apart from its component: the visible part of the scope
// window under zoom and pan, how a wheel or pinch turns into either, and the hover readout box
// for a pointer over the plot.
#include "layers/aggregator/logic/ScopeTimebaseView.h"

#include <string>
#include <vector>

namespace lumenoid
{
/** The visible part of the scope window: [centre - 0.5/zoom, centre + 0.5/zoom]. */
struct ScopeViewState
{
    static constexpr float kMaxZoom = 4096.0f;

    float zoom = 1.0f;
    double centre = 0.5;

    /** Zooms by `factor` keeping the window position under `anchor` (0..1 of the plot) in place;
        a factor of 0 or less changes nothing. */
    void zoomBy (float factor, double anchor) noexcept;

    /** Moves the centre by delta / zoom, within the window; nothing at zoom 1. */
    void panBy (double delta) noexcept;

    void reset() noexcept { *this = {}; }
};

/** The zoom anchor for a pointer at x over an overlay of this width (plot insets 12 and 12). */
double scopeZoomAnchor (float x, float overlayWidth) noexcept;

/** What one wheel event asks for: a zoom factor (exp(3 dy)) or a pan delta (-1.5 dx), or
    nothing when the larger delta is too small. */
struct ScopeWheelAction
{
    enum class Kind
    {
        None,
        Zoom,
        Pan
    } kind = Kind::None;
    float zoomFactor = 1.0f;
    double panDelta = 0.0;

    static ScopeWheelAction fromDeltas (double dx, double dy) noexcept;
};

//==============================================================================
/** The hover readout for one paint: cursor lines and the box with its lines of text (UTF-8). */
struct ScopeHoverReadout
{
    bool visible = false; ///< false while the time base is not ready
    float plotLeft = 0, plotTop = 0, plotRight = 0, plotBottom = 0;
    int cursorX = 0, cursorY = 0; ///< the cursor lines' positions (integer parts)
    bool horizontalLine = false;  ///< overlay mode draws the level line too
    float boxX = 0, boxY = 0, boxW = 184, boxH = 0;
    std::vector<std::string> lines;

    /** The readout for a pointer at (px, py) over an overlay of width x height points. */
    static ScopeHoverReadout build (const ScopeTimebaseView& tb, float px, float py, float width, float height);

    /** The plot rectangle the overlay uses: the published one when valid, else the fixed insets. */
    static void plotRect (const ScopeTimebaseView& tb, float width, float height, float& left, float& top, float& right,
                          float& bottom) noexcept;

    /** True when the time base can place a pointer in time. */
    static bool timebaseReady (const ScopeTimebaseView& tb) noexcept;
};
} // namespace lumenoid
