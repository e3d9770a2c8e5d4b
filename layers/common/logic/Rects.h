#pragma once

namespace lumenoid
{
/** A rectangle in pixels, as the panels, draw lists and overlays lay out (integer layout boxes
    are held exactly). */
struct PanelRect
{
    float x = 0, y = 0, width = 0, height = 0;

    bool operator== (const PanelRect& o) const noexcept
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

/** A rectangle in whole points, as the sidebar and the measurement strip lay out and hit-test. */
struct PtRect
{
    int x = 0, y = 0, w = 0, h = 0;

    bool isEmpty() const noexcept { return w <= 0 || h <= 0; }
    /** True for a point inside: the left and top edges count, the right and bottom do not. */
    bool contains (int px, int py) const noexcept { return px >= x && py >= y && px < x + w && py < y + h; }
    bool operator== (const PtRect& o) const noexcept { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
} // namespace lumenoid
