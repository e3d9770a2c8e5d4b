#pragma once

#include "platform/Realtime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace lumenoid
{
/** The largest number of points of one trace ribbon; longer traces are resampled down to it. */
inline constexpr int kMaxTracePoints = 1024;

//==============================================================================
/** Turns the oscilloscope's traces and grid lines into what the window's GPU code draws over the
    cleared frame, in drawable pixels (x to the right, y downwards from the drawable's top-left
    corner):

    - the furniture: lane boxes with borders and centre lines (lanes) or one centre line (overlay),
      then the grid lines, as quads, each a triangle strip with one colour and blend mode
      (getVertices(), getItems());
    - then the traces. Each trace is three ribbons (a wide faint halo, a narrower glow and a sharp
      core) drawn without anti-aliasing: a pixel takes a ribbon when its centre lies inside the
      ribbon. Instead of the ribbons' thin triangles, which software rasterisers draw slowly, the
      list holds for every pixel column the stretch of the column's centre line (x = c + 0.5) that
      each ribbon covers (getInterval()) as the first and last pixel row it lights
      (getColumnRows()), each trace's colours (getColumnTraces()), the rectangles (getBands())
      that hold every pixel the traces light, and the traces composited in order inside them
      (getBandPixels(): halo and glow added, the core blended over), which the GPU blends over
      the furniture as they are. A column's composite changes only where a run of a trace starts
      or ends, so it is worked out once per stretch between those rows rather than per pixel.

    The pixels are those of the ribbons themselves wherever a ribbon covers one stretch of a column,
    which holds everywhere but where a ribbon folds over itself at a sharp turn (there the column
    is lit from the fold's top to its bottom, and an overlap counts once).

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

    /** One furniture draw call: a triangle strip of `count` vertices starting at float index
        `first` of getVertices() (each vertex is two floats, x and y in drawable pixels). */
    struct DrawItem
    {
        std::int64_t first = 0;    ///< float index of the first vertex; a multiple of 4 (16-byte aligned offset)
        std::int32_t count = 0;    ///< vertices of the strip
        float r = 0, g = 0, b = 0; ///< colour handed to the shader as is
        float a = 0;               ///< (already premultiplied for additive items, whose a is 1)
        bool additive = false;     ///< blend One/One when set; SrcAlpha/OneMinusSrcAlpha when clear
    };

    /** The three ribbons of a trace, in drawing order. */
    enum class Ribbon : std::int32_t
    {
        Halo = 0,
        Glow = 1,
        Core = 2,
    };

    /** How a drawn trace is composited where its ribbons cover a pixel: dst + halo, then + glow
        (premultiplied colours, as an additive blend), then the core's rgb over with its alpha:
        dst * (1 - a) + rgb * a. */
    struct ColumnTrace
    {
        float halo[4] {}; ///< r, g, b premultiplied by the halo's opacity; the fourth is 0
        float glow[4] {}; ///< the same for the glow
        float core[4] {}; ///< r, g, b and the opacity a
    };

    /** A rectangle of whole pixels, (x0, y0) to (x1, y1), in which the column traces
        [firstTrace, firstTrace + traceCount) are composited in order; every pixel that a ribbon of
        these traces lights lies inside it. Its composite starts at word `pixelOffset` of
        getBandPixels(). */
    struct ColumnBand
    {
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        std::int32_t firstTrace = 0, traceCount = 0;
        std::int64_t pixelOffset = 0;
    };

    /** A band holds at most this many traces (overlay splits longer lists into several bands). */
    static constexpr int kMaxBandTraces = 32;

    /** Words per column of one column trace in getColumnRows(). */
    static constexpr int kRowWords = 4;

    LayerScopeRenderer() = default;

    /** Builds the frame's lists for a scope area at (x, y) of w by h drawable pixels.
        `scale` is drawable pixels per point (taken as 1 when not above 0); the plot rectangle
        inside the area is inset by 12, 46, 12 and 10 points (left, top, right, bottom).
        Returns false, with empty lists, when there is nothing to draw: w or h below 2, or both
        traces and grid lines empty; then no render pass should be encoded. Also false when the
        lists come out empty. [frame thread] */
    bool buildDrawList (float x, float y, float w, float h,
                        const std::vector<Trace>& traces,
                        const std::vector<GridLine>& gridLines,
                        Mode mode, float scale);

    /** Every furniture vertex float of the last list, in draw-list order. */
    const std::vector<float>& getVertices() const noexcept { return vertices; }

    /** The last list's furniture, in drawing order: lane boxes and lane lines (or the overlay
        centre line), then grid lines. The bands are drawn after all of them. */
    const std::vector<DrawItem>& getItems() const noexcept { return items; }

    /** The traces of the last list that are drawn (skipped ones left out), in drawing order. */
    const std::vector<ColumnTrace>& getColumnTraces() const noexcept { return columnTraces; }

    /** The rectangles to composite the column traces in, in drawing order: one over the plot in
        overlay mode (one per kMaxBandTraces traces), one per drawn trace in lanes mode. */
    const std::vector<ColumnBand>& getBands() const noexcept { return bands; }

    /** The pixel column that getColumnRows() starts with (a multiple of 4), and how many columns
        it holds. */
    std::int32_t getFirstColumn() const noexcept { return firstColumn; }
    std::int32_t getColumnCount() const noexcept { return columnCount; }

    /** The pixel rows the ribbons light, per column trace t getColumnCount() groups of
        kRowWords words from word t * getColumnCount() * kRowWords on. For pixel column
        getFirstColumn() + i the group holds the rows lit by any of the three ribbons, by the halo,
        by the glow and by the core, each as the first row in the low 16 bits and the last row in
        the high 16 bits (rows count down from the drawable's top, 0 to 65534); a ribbon that lights
        none of the column has first > last. */
    const std::vector<std::uint32_t>& getColumnRows() const noexcept { return rows; }

    /** Every band's composite, one band after the other: per pixel column from x0 to x1 the
        pixels from row y0 to y1 - 1, each the premultiplied colour c and the coverage 1 - t of
        its traces (dst' = dst * t + c, a blend ONE, ONE_MINUS_SRC_ALPHA) as 8-bit channels, r in
        the low byte to a in the high one (the bytes of RGBA8 in memory). */
    const std::uint32_t* getBandPixels() const noexcept { return pixels.data(); }
    std::size_t getBandPixelCount() const noexcept { return pixelCount; }

    /** The stretch [lo, hi] of pixel column `column` that ribbon `ribbon` of column trace `trace`
        covers: the pixels of the column whose centres (row + 0.5) lie in it are lit. lo > hi when
        it covers none (or the column lies outside the list). */
    struct Interval
    {
        float lo = 1, hi = 0;
        bool contains (float yCentre) const noexcept { return yCentre >= lo && yCentre <= hi; }
    };
    Interval getInterval (int trace, Ribbon ribbon, int column) const noexcept;

private:
    void addQuad (float x0, float y0, float x1, float y1, float r, float g, float b, float a);
    void alignVertices();
    void coverColumns (float* lo, float* hi) noexcept;
    std::size_t bandPixelCount (const ColumnBand& band) const noexcept;
    void compositeBand (ColumnBand& band);
    void compositeSingleTrace (const ColumnBand& band) noexcept;

    std::vector<float> points;
    std::vector<float> ribbon;
    std::vector<std::int32_t> vertexColumns; // per ribbon vertex the first, then the last column it reaches
    std::vector<float> vertices;
    std::vector<DrawItem> items;
    std::vector<ColumnTrace> columnTraces;
    std::vector<ColumnBand> bands;
    std::vector<std::uint32_t> rows;
    // (Grown without zeroing: every pixel of a band is written when it is composited, and every
    // stretch before the ribbons are laid over it.)
    template <typename T>
    struct Uninitialised : std::allocator<T>
    {
        template <typename U>
        struct rebind
        {
            using other = Uninitialised<U>;
        };
        using std::allocator<T>::allocator;
        template <typename U>
        void construct (U* p) noexcept
        {
            ::new ((void*) p) U;
        }
        template <typename U, typename... Args>
        void construct (U* p, Args&&... args)
        {
            ::new ((void*) p) U (std::forward<Args> (args)...);
        }
    };
    // Per column trace and column the stretches of the halo, the glow and the core, as (lo, hi) pairs.
    static constexpr int kIntervalFloats = 6;
    std::vector<float, Uninitialised<float>> intervals;
    std::vector<std::uint32_t, Uninitialised<std::uint32_t>> pixels; // the first pixelCount are this list's
    std::size_t pixelCount = 0;
    // Compositing one column: the rows where a run starts or ends (a bit per row of the band), the
    // stretches between them, and each stretch's colour and transmittance.
    std::vector<std::uint64_t> breaks;
    std::vector<std::int32_t> stretchOf, stretchStart;
    std::vector<std::array<float, 4>> stretches;
    std::vector<std::array<int, 2>> runs;
    std::int32_t firstColumn = 0, columnCount = 0;
};
} // namespace lumenoid
