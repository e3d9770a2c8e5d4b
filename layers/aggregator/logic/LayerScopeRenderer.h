#pragma once

#include "platform/Realtime.h"

#include <cstdint>
#include <vector>

namespace lumenoid
{
/** The largest number of points of one trace ribbon; longer traces are resampled down to it. */
inline constexpr int kMaxTracePoints = 1024;

//==============================================================================
/** Turns the oscilloscope's traces and grid lines into a draw list: triangle strips in drawable
    pixels (x to the right, y downwards from the drawable's top-left corner) with one colour and
    blend mode per strip. It draws nothing itself: the window's GPU code uploads getVertices() in
    one buffer and issues one triangle-strip draw per DrawItem, in order, over the cleared frame.

    Each trace becomes three ribbons (a wide faint halo, a narrower glow and a sharp core); lanes
    mode adds a box with borders and a centre line per lane, overlay mode one centre line; grid
    lines are vertical lines across the whole plot.

    Pure logic: no GL, no JUCE, no locks. [frame thread] The vectors keep their capacity from
    frame to frame, so a frame allocates only when one of them has to grow. */
class LayerScopeRenderer
{
public:
    /** One trace as the frame hands it over. `data` is only read, and must stay valid until
        buildDrawList returns. */
    struct Trace
    {
        const float* data = nullptr; ///< values, nominally -1..1, one per column
        std::int32_t count = 0;      ///< number of values; fewer than 2 draws nothing
        float r = 0, g = 0, b = 0;   ///< colour, 0..1
        float a = 0;                 ///< opacity 0..1; below 0.001 the trace is skipped
        float gain = 1;              ///< vertical gain; taken as 1 when not above 0
        float width = 1;             ///< core half width is 1.15 * width * scale; 1.15 * scale when not above 0
    };

    /** One vertical beat or bar line. */
    struct GridLine
    {
        float x = 0;     ///< position across the plot, 0..1 (a tolerance of 0.001 either side is drawn at the edge)
        float alpha = 0; ///< 0..1; 0.001 or less is skipped
    };

    /** Overlay draws every trace on one plot; lanes gives each trace its own lane.
        Same values as LayerDisplayMode; any value other than 0 is treated as lanes. */
    enum class Mode : std::int32_t
    {
        Overlay = 0,
        Lanes = 1,
    };

    /** One draw call: a triangle strip of `count` vertices starting at float index `first` of
        getVertices() (each vertex is two floats, x and y in drawable pixels). */
    struct DrawItem
    {
        std::int64_t first = 0;    ///< float index of the first vertex; a multiple of 4 (16-byte aligned offset)
        std::int32_t count = 0;    ///< vertices of the strip
        float r = 0, g = 0, b = 0; ///< colour handed to the shader as is
        float a = 0;               ///< (already premultiplied for additive items, whose a is 1)
        bool additive = false;     ///< blend One/One when set; SrcAlpha/OneMinusSrcAlpha when clear
    };

    LayerScopeRenderer() = default;

    /** Builds the frame's draw list for a scope area at (x, y) of w by h drawable pixels.
        `scale` is drawable pixels per point (taken as 1 when not above 0); the plot rectangle
        inside the area is inset by 12, 46, 12 and 10 points (left, top, right, bottom).
        Returns false, with empty lists, when there is nothing to draw: w or h below 2, or both
        traces and grid lines empty; then no render pass should be encoded. Also false when the
        lists come out empty. [frame thread] */
    bool buildDrawList (float x, float y, float w, float h,
                        const std::vector<Trace>& traces,
                        const std::vector<GridLine>& gridLines,
                        Mode mode, float scale);

    /** Every vertex float of the last draw list, in draw-list order. */
    const std::vector<float>& getVertices() const noexcept { return vertices; }

    /** The last draw list, in drawing order: lane boxes and lane lines (or the overlay centre
        line), grid lines, then for each trace its halo, glow and core. */
    const std::vector<DrawItem>& getItems() const noexcept { return items; }

private:
    void addQuad (float x0, float y0, float x1, float y1, float r, float g, float b, float a);
    void addStrip (float r, float g, float b, float a, bool additive);
    void alignVertices();

    std::vector<float> resampled;
    std::vector<float> ribbon;
    std::vector<float> points;
    std::vector<float> vertices;
    std::vector<DrawItem> items;
};
} // namespace lumenoid
