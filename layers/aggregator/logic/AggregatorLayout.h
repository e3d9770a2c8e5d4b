#pragma once

#include "ui/PlotInsets.h"

namespace lumenoid
{
/** Where the Aggregator window puts its parts, in points: the sidebar column on the left at full
    height; right of it the measurement strip, a band along the top, and the scope area below the
    strip; inside the scope area the plot, inset from its edges.

    The window's layout, the frame's placement of the scope in the drawable and the draw list all
    read these values, so a change here moves all of them together. Pure values. */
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
};
} // namespace lumenoid
