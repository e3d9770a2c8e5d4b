#pragma once

#include "layers/aggregator/logic/SidebarLayout.h"
#include "ui/PlotInsets.h"

namespace lumenoid
{
/** Where the Aggregator window puts its parts, in points: the sidebar column on the left at full
    height; right of it the measurement strip, a band along the top, and the scope area below the
    strip; inside the scope area the plot, inset from its edges.

    The window's layout, the frame's plot and the draw list all read these values, so a change
    here moves all of them together. Pure values. */
struct AggregatorLayout
{
    /** Width of the sidebar column. */
    static constexpr int kSidebarWidth = 260;

    /** Heights of the measurement strip: its header with a hint body (also the height without a
        strip), the hint body with lane chips, and a value or meter body. */
    static constexpr int kStripHintHeight = 118;
    static constexpr int kStripChipsHeight = 156;
    static constexpr int kStripReadoutHeight = 164;

    /** The plot inside the scope area: 12 left and right, 46 top (room for the header overlay)
        and 10 bottom. */
    static constexpr PlotInsets kPlotInsets { 12.0f, 46.0f, 12.0f, 10.0f };

    /** The window's parts: the sidebar column at full height, the strip along the top of the
        column right of it, and the scope area below the strip. The GPU layer covers the scope
        area alone, so the frame draws its whole drawable. */
    struct Split
    {
        PtRect sidebar, strip, scope;
    };

    /** The width of the column right of the sidebar, which the strip and the scope area share:
        0 while the window is no wider than the sidebar. */
    static constexpr int scopeColumnWidth (int width) noexcept { return width > kSidebarWidth ? width - kSidebarWidth : 0; }

    /** The parts of a content of width x height points with a strip of stripHeight points. No
        size is negative; the scope area is empty while the strip takes the whole height. */
    static constexpr Split split (int width, int height, int stripHeight) noexcept
    {
        const int column = scopeColumnWidth (width);
        const int full = height > 0 ? height : 0;
        const int band = stripHeight > 0 ? stripHeight : 0;
        return { { 0, 0, kSidebarWidth, full },
                 { kSidebarWidth, 0, column, band },
                 { kSidebarWidth, band, column, full > band ? full - band : 0 } };
    }
};
} // namespace lumenoid
