#pragma once

namespace lumenoid
{
/** The margins between a drawing area and the plot inside it, in points. A plain value that the
    draw-list builder, the frame's time base and the window's overlays all take the plot
    rectangle from, so the three always agree. */
struct PlotInsets
{
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;

    /** left + right: how much narrower the plot is than its area. */
    constexpr float horizontal() const noexcept { return left + right; }

    /** top + bottom: how much lower the plot is than its area. */
    constexpr float vertical() const noexcept { return top + bottom; }
};
} // namespace lumenoid
