#pragma once

#include "layers/common/logic/Rects.h"
#include "layers/spectrum/logic/LayerSpectrumRenderer.h"
#include "layers/spectrum/logic/SpectrumSettings.h"
#include "platform/Realtime.h"

#include <cstdint>
#include <vector>

namespace lumenoid
{
/** Where a label's text sits inside its box. */
enum class LabelAlign : std::int32_t
{
    Left = 0,
    Centre = 1,
    Right = 2
};

//==============================================================================
/** The plot geometry of the Spectrum, in the caller's pixels (s = pixels per point): a 36 s strip
    at the top, then the plot inset by 58 s left, 22 s right, 30 s top and 34 s bottom of the area
    below the strip, at least 8 x 8. */
struct SpectrumPlotLayout
{
    float stripHeight = 0;
    float plotX = 0, plotY = 0, plotWidth = 8, plotHeight = 8;

    /** For the area below the strip at (x, y) of that size. */
    static SpectrumPlotLayout forArea (float x, float y, float width, float height, float scale) noexcept;

    float bottom() const noexcept { return plotY + plotHeight; }
    float span() const noexcept { return plotHeight > 4.0f ? plotHeight : 4.0f; }
    /** 20 Hz at the left edge, 20 kHz at the right; below 20 Hz counts as 20 Hz. */
    float xOfHz (double hz) const noexcept;
    /** The level (0 at -114 dB, 1 at +6 dB) as a row: the bottom edge at 0. */
    float yOfLevel (float level) const noexcept { return bottom() - level * span(); }
};

namespace spectrum_curve
{
struct Point
{
    float x = 0, y = 0;
};

/** Smooths `count` points (x, y pairs) with a uniform Catmull-Rom spline of `samplesPerSegment`
    points per segment (at least 1), the edge points repeated as neighbours, each segment's
    control points held within the heights of its two ends: between two points the curve never
    passes the higher or the lower of them. The output is replaced; it holds (count - 1) x S + 1
    points and passes through every input point. */
void appendCatmullRomSamples (const float* xy, int count, std::vector<Point>& out, int samplesPerSegment);
} // namespace spectrum_curve

//==============================================================================
/** The Spectrum's picture for one frame as GPU-ready records, without any GL: the title strip, the
    plot's background, grid, sub-zone tint, each visible trace (soft fill, dashed peak hold, glow
    and core curves), the frozen tint and the clash bands, in drawing order, then the labels.

    Every shape is one instance of 12 floats (see Instance), drawn in list order with straight
    alpha blending: rectangles, line segments (quads without joins or caps), and band fills whose
    six horizontal bands fade towards the bottom, the band of each pixel worked out per pixel. A
    trace's fill is one band fill per point pair of its curve (each at least half a pixel wide);
    as pixels see it, that is one band fill per pixel column and per pair covering the column's
    centre. The list keeps the tops of those pairs per pixel column in a table of its own
    (getFillTops(), up to four per column) and covers the columns with a few wide runs whose
    pixels look their column's tops up; a column covered by more pairs takes the rest as column
    shapes, two pairs to a shape.
    Straight stretches of a curve are one shape: consecutive segments of the glow and core, or of
    the dashed peak hold, whose joins lie exactly on one line are drawn as one, the dash pattern
    worked out per pixel along it.
    Labels are boxes whose pictures are looked up by their cache key (text, box size in whole
    pixels, alpha); see labelsForScale() for every label a scale can ask for.

    build() allocates nothing once its lists have grown to the frame's size. [frame thread] */
class SpectrumDrawList
{
public:
    using TraceSpectrum = LayerSpectrumRenderer::TraceSpectrum;
    using ClashMarker = LayerSpectrumRenderer::ClashMarker;

    /** The kinds an instance's `kind` field holds. */
    static constexpr float kRect = 0.0f;    ///< a = x, y, width, height
    static constexpr float kSegment = 1.0f; ///< a = x0, y0, x1, y1; b.x = half the width
    static constexpr float kBands = 2.0f;   ///< a = x, top, width, bottom; b.x = alpha scale; b.y = profile
    /** One pixel column of a trace's fill: a = x (the column's left edge), the tops of the one or
        two point pairs whose fill covers the column's centre (the second -1 when there is one),
        bottom; b.x = alpha scale. Two pairs blend as two rectangles of the same colour would. */
    static constexpr float kColumnFill = 3.0f;
    /** A segment of a level curve's glow and core together (the two strips take the same points
        and the same colour, so drawing them at once is drawing them in turn): a = x0, y0, x1, y1;
        b = half the glow's width, half the core's width, the core's alpha; rgba holds the glow's
        alpha. */
    static constexpr float kGlowAndCore = 4.0f;
    /** A run of pixel columns of a trace's fill: a = x (the first column's left edge), the
        highest top in the run, the run's width in columns, bottom; b.x = alpha scale; b.z = the
        trace's row of getFillTops(). A pixel of column c takes the band fills of the tops the
        table holds for c, blended as that many shapes of the same colour. */
    static constexpr float kFillRun = 5.0f;
    /** A straight stretch of a dashed line: a = x0, y0, x1, y1; b = half the width, the dash
        length, the pattern's phase at (x0, y0). The pattern repeats every two dash lengths: a
        point at distance u from the start is drawn when (phase + u) mod (2 dash) < dash. */
    static constexpr float kDash = 6.0f;

    /** Band profiles: the fill's (faint near the bottom, 0.12 at the top) and the clash bands'
        (t, 1 at the top edge). */
    static constexpr float kFillProfile = 0.0f;
    static constexpr float kLinearProfile = 1.0f;

    struct Instance
    {
        float a[4];
        float b[4]; ///< b[3] is the kind
        float rgba[4];
    };
    static_assert (sizeof (Instance) == 12 * sizeof (float), "instances are 12 packed floats");

    /** Fill tops per pixel column; kNoTop marks an unused place. */
    static constexpr int kTopsPerColumn = 4;
    static constexpr float kNoTop = 1.0e30f;

    static constexpr int kLabelEntries = 33; ///< 0..10 dB, 11..30 Hz, 31 title, 32 frozen badge
    static constexpr int kTitleEntry = 31, kBadgeEntry = 32;
    static constexpr int kLabelTextBytes = 32;

    /** One label: which cache entry shows it, its text (at most 31 bytes), box, font size in
        pixels, colour and alignment. */
    struct Label
    {
        std::int32_t entry = 0;
        char text[kLabelTextBytes] {};
        PanelRect box;
        float size = 0;
        float red = 0, green = 0, blue = 0, alpha = 0;
        LabelAlign align = LabelAlign::Left;
    };

    /** Everything a frame is drawn from. The area is the drawable right of the panel: (0, 0) at
        its top-left, width x height pixels, `scale` pixels per point. */
    struct Inputs
    {
        int width = 0, height = 0;
        float scale = 1.0f;
        const std::vector<TraceSpectrum>* traces = nullptr;
        const std::vector<ClashMarker>* clashes = nullptr;
        SpectrumV11Settings settings;
        bool frozen = false;
    };

    SpectrumDrawList();

    /** Rebuilds the lists for one frame. [frame thread] */
    void build (const Inputs& in) noexcept;

    const std::vector<Instance>& getInstances() const noexcept { return instances; }
    const std::vector<Label>& getLabels() const noexcept { return labels; }
    /** The fill tops: getFillRows() rows of getFillColumns() pixel columns (the drawable's width),
        kTopsPerColumn floats each (row coordinates, kNoTop where unused). */
    const std::vector<float>& getFillTops() const noexcept { return fillTops; }
    int getFillRows() const noexcept { return fillRows; }
    int getFillColumns() const noexcept { return fillColumns; }
    const SpectrumPlotLayout& getPlot() const noexcept { return plot; }

    /** The samples per curve segment at a plot width: round (width / 255) within 8..20. */
    static int samplesPerSegment (float plotWidth) noexcept;

    /** Every label the frame can show at a scale, one per entry and title mode (35), with the
        boxes' sizes as build() makes them: what a label store rasterises ahead of the frames. */
    static void labelsForScale (float scale, std::vector<Label>& out);

    /** Which Hz labels a plot shows, by index of the Hz table (20 .. 20k): those inside the plot
        by 8 points whose texts keep clear of each other by 4 points, the decades (100, 1k, 10k)
        placed first, then the others in table order where they still fit. At the default width
        every label from 30 to 10k shows; at the 640 x 400 minimum, every other one or so. */
    static void hzLabelsShown (const SpectrumPlotLayout& plot, float scale, bool (&shown)[20]) noexcept;

    /** A generous estimate of a grid label's text width in pixels: the typeface is monospaced. */
    static float hzLabelInkWidth (const char* text, float scale) noexcept;

    /** The title's text for an energy mode: "fft 4096 · live · -114..+6 dB" ("rms", "peak"). */
    static const char* titleText (SpectrumEnergyMode mode) noexcept;
    /** The frozen badge: "❄ frozen". */
    static const char* badgeText() noexcept;

private:
    void addRect (float x, float y, float w, float h, float r, float g, float b, float a) noexcept;
    void addSegment (float x0, float y0, float x1, float y1, float width, float r, float g, float b, float a) noexcept;
    void addLine (float x0, float y0, float x1, float y1, float width, float r, float g, float b, float a) noexcept;
    void addGlowAndCore (const std::vector<spectrum_curve::Point>& points, float glowWidth, float coreWidth, float r, float g, float b, float glowAlpha, float coreAlpha) noexcept;
    void addDashes (const std::vector<spectrum_curve::Point>& points, float dash, float r, float g, float b, float a) noexcept;
    void addLabel (int entry, const char* text, PanelRect box, float size, float r, float g, float b, float a, LabelAlign align) noexcept;
    void smoothRow (const float* levels, int samples, std::vector<spectrum_curve::Point>& out) noexcept;
    void addFill (const TraceSpectrum& t, float scale) noexcept;
    void addFillRuns (const float* tops, int firstColumn, int lastColumn, int row, const TraceSpectrum& t, float scale) noexcept;
    bool extendsLast (const Instance& next) noexcept;

    void buildTitleStrip (const Inputs& in) noexcept;
    void buildPlot (const Inputs& in) noexcept;

    std::vector<Instance> instances;
    std::vector<Label> labels;
    std::vector<float> fillTops;
    int fillRows = 0, fillColumns = 0;
    std::vector<spectrum_curve::Point> smooth, smoothPeak;
    float binXY[2 * LayerSpectrumRenderer::kColumns] {};
    SpectrumPlotLayout plot;
};
} // namespace lumenoid
