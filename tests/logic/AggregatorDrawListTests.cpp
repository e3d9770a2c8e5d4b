/*
 * Builds draw lists from small synthetic traces and compares the result with positions, widths and
 * colours worked out by hand. Each test calls buildDrawList first and then reads the renderer's
 * getters. Boxes, borders, grid and centre lines come out as items over a shared vertex array,
 * while traces take another path: three nested ribbons per trace become row runs per pixel column,
 * and bands of traces are composited from those runs. Traces that are skipped take no index, so
 * trace numbers in the getters count drawn traces and not the input list.
 */
#include "layers/aggregator/logic/LayerScopeRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace lumenoid
{
namespace
{
using Trace = LayerScopeRenderer::Trace;
using GridLine = LayerScopeRenderer::GridLine;
using Mode = LayerScopeRenderer::Mode;

// A scope area of 424 x 356 at scale 1: plot left 12, width 400, top 46, height 300, centre 196.
constexpr float kW = 424, kH = 356, kLeft = 12, kPlotW = 400, kTop = 46, kSpan = 300, kCentre = 196;

// The trace points into the caller's vector instead of copying it, so that vector must outlive the
// buildDrawList call. The three colour channels differ, so a swapped channel shows up in the
// colour checks.
Trace traceOf (const std::vector<float>& values, float a = 1.0f, float gain = 1.0f, float width = 1.0f)
{
    Trace t;
    t.data = values.data();
    t.count = (std::int32_t) values.size();
    t.r = 0.5f;
    t.g = 0.25f;
    t.b = 1.0f;
    t.a = a;
    t.gain = gain;
    t.width = width;
    return t;
}

// One corner of an item's geometry, read from two neighbouring floats.
struct Vertex
{
    float x, y;
};

// An item's first counts floats, not vertices, so vertex k starts 2k floats later: with first at
// 16, vertex 2 is read from 20 and 21.
Vertex vertexOf (const LayerScopeRenderer& r, const LayerScopeRenderer::DrawItem& item, int k)
{
    const auto& v = r.getVertices();
    return { v[(size_t) item.first + (size_t) k * 2], v[(size_t) item.first + (size_t) k * 2 + 1] };
}

using Ribbon = LayerScopeRenderer::Ribbon;
// Ordered from widest to narrowest. The halfWidths arrays below are indexed by position in this
// list, so reordering it would pair ribbons with the wrong widths.
constexpr Ribbon kRibbons[] = { Ribbon::Halo, Ribbon::Glow, Ribbon::Core };

/** The middle of what ribbon `ribbon` of the first drawn trace covers in pixel column `column`. */
float middleOf (const LayerScopeRenderer& r, Ribbon ribbon, int column)
{
    // Columns are absolute pixel columns, not offsets from the first one. An uncovered column has
    // lo above hi, so the middle means something only where the ribbon is present.
    const auto s = r.getInterval (0, ribbon, column);
    return (s.lo + s.hi) * 0.5f;
}

/** Half the height ribbon `ribbon` of the first drawn trace covers in pixel column `column`. */
float halfHeightOf (const LayerScopeRenderer& r, Ribbon ribbon, int column)
{
    const auto s = r.getInterval (0, ribbon, column);
    return (s.hi - s.lo) * 0.5f;
}

//==============================================================================
struct SkipCase
{
    const char* name;
    bool nullData;
    int count;
    float a;
    bool drawn;
    friend void PrintTo (const SkipCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const SkipCase skipCases[] = {
    { "CountOneIsSkipped",         false, 1, 1.0f,    false },
    { "NullDataIsSkipped",         true,  8, 1.0f,    false },
    { "NearlyTransparentSkipped",  false, 8, 0.0005f, false },
    { "OpacityAtThresholdIsDrawn", false, 8, 0.001f,  true },
    { "TwoValuesAreDrawn",         false, 2, 1.0f,    true },
};
// clang-format on

class DrawListTraceSkip : public ::testing::TestWithParam<SkipCase>
{};

// The opacity limit is inclusive: 0.001 is drawn and 0.0005 is not. A skipped trace leaves no
// column trace, band or rows behind, so the later passes never meet an empty entry.
TEST_P (DrawListTraceSkip, DrawsThreeRibbonsOrNone)
{
    const auto& c = GetParam();
    const std::vector<float> values ((size_t) c.count, 0.25f);
    auto t = traceOf (values, c.a);
    // The count stays at 8, so the null pointer alone has to cause the skip.
    if (c.nullData)
        t.data = nullptr;
    LayerScopeRenderer r;
    // This succeeds even when the trace is skipped, because the overlay centre line is still
    // drawn.
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, { t }, {}, Mode::Overlay, 1.0f));
    EXPECT_EQ (r.getItems().size(), 1u); // the overlay centre line
    EXPECT_EQ (r.getColumnTraces().size(), c.drawn ? 1u : 0u);
    EXPECT_EQ (r.getBands().size(), c.drawn ? 1u : 0u);
    EXPECT_EQ (r.getColumnRows().size(), c.drawn ? (size_t) r.getColumnCount() * LayerScopeRenderer::kRowWords : 0u);
    if (! c.drawn)
        return;
    // The value 0.25 sits 0.25 * 0.45 * 300 = 33.75 above the centre, at y 162.25. Columns 12 and
    // 411 are the first and last of the plot.
    for (const auto ribbon : kRibbons) // 0.25 above the centre, across the whole plot
        for (int column : { (int) kLeft, 200, (int) (kLeft + kPlotW) - 1 })
            EXPECT_NEAR (middleOf (r, ribbon, column), kCentre - 0.25f * 0.45f * kSpan, 0.01f) << column;
}
INSTANTIATE_TEST_SUITE_P (Table, DrawListTraceSkip, ::testing::ValuesIn (skipCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (DrawList, LongTracesAreResampledKeepingBothEnds)
{
    // There are 2048 values for 400 pixel columns, about five per column. Dividing by 2047 makes
    // the last value exactly -0.2, so losing either end would bend the line at an edge.
    std::vector<float> values (2048);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 0.1f - 0.3f * (float) i / 2047.0f;
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, { traceOf (values) }, {}, Mode::Overlay, 1.0f));
    ASSERT_EQ (r.getColumnTraces().size(), 1u);

    // A straight line from 0.1 at the plot's left edge to -0.2 at its right edge: in every column
    // of the plot the core is centred on it, the first and last columns included.
    const float amp = 0.45f * kSpan;
    // Larger values lie higher, so they are subtracted from the centre: 0.1 gives 182.5 at x 12
    // and -0.2 gives 223 at x 412.
    const auto lineAt = [&] (float x) { return kCentre - (0.1f - 0.3f * (x - kLeft) / kPlotW) * amp; };
    // A column stands for its pixel centre, hence the half pixel added to it.
    for (int column = (int) kLeft; column < (int) (kLeft + kPlotW); ++column)
        ASSERT_NEAR (middleOf (r, Ribbon::Core, column), lineAt ((float) column + 0.5f), 0.01f) << column;
    // Past the ends only the ribbons' square caps reach: a small fraction of a pixel.
    EXPECT_GT (r.getInterval (0, Ribbon::Core, (int) kLeft - 1).lo, r.getInterval (0, Ribbon::Core, (int) kLeft - 1).hi);
    // An interval with lo above hi is empty. The core is checked just left of the plot and the
    // wider halo just right of it.
    EXPECT_GT (r.getInterval (0, Ribbon::Halo, (int) (kLeft + kPlotW)).lo, r.getInterval (0, Ribbon::Halo, (int) (kLeft + kPlotW)).hi);
}

TEST (DrawList, TwoValuesDrawOneStraightRibbon)
{
    const std::vector<float> values { 0.0f, 0.5f };
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, { traceOf (values) }, {}, Mode::Overlay, 1.0f));
    // The line climbs 67.5 over the plot's 400 columns. At column 212 that gives 196 - 67.5 *
    // 200.5 / 400, about 162.17.
    const float rise = 0.5f * 0.45f * kSpan;
    // The slanted ends pull a column's middle off the line, so four columns at each side are left
    // out.
    for (const auto ribbon : kRibbons) // (the ends are cut square across the ribbon: a slant)
        for (int column = (int) kLeft + 4; column < (int) (kLeft + kPlotW) - 4; column += 7)
            EXPECT_NEAR (middleOf (r, ribbon, column), kCentre - rise * ((float) column + 0.5f - kLeft) / kPlotW, 0.01f);
}

// A straight ribbon of half width hw at 45 degrees covers 2 hw sqrt 2 of every column it crosses,
// centred on the line, and only pixels whose centres lie inside it.
TEST (DrawList, ColumnsOfASlopedRibbonAreExact)
{
    // Plot 100 x 300 (overlay amplitude 135): from 50 above the centre down to 50 below it.
    const float a = 50.0f / (0.45f * kSpan);
    // The plot is 124 - 24 = 100 wide and the line falls 100, which makes exactly 45 degrees.
    const std::vector<float> values { a, -a };
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (0, 0, 124, kH, { traceOf (values, 1.0f, 1.0f, 2.0f) }, {}, Mode::Overlay, 1.0f));
    // A trace width of 2 doubles the core from 1.15 to 2.3, while halo and glow keep their widths.
    const float halfWidths[] = { 3.5f, 1.6f, 2.3f };
    for (int i = 0; i < 3; ++i)
        for (int column = 20; column < 100; column += 3)
        {
            // The line starts at 146 on the plot's left edge and falls one pixel per column, so
            // column 20 expects 146 + 8.5 = 154.5. The columns tested stay clear of the cut ends.
            const float line = kCentre - 50.0f + ((float) column + 0.5f - kLeft);
            EXPECT_NEAR (middleOf (r, kRibbons[i], column), line, 0.01f);
            EXPECT_NEAR (halfHeightOf (r, kRibbons[i], column), halfWidths[i] * std::sqrt (2.0f), 0.01f);
        }
}

// A value of 1 reaches 196 - 135 = 61, still 15 below the plot's top. A value of 3 would land at
// -209, so its points are held at 46.
TEST (DrawList, FullScaleSitsAtFortyFivePercentAndBeyondIsPinned)
{
    LayerScopeRenderer r;
    const std::vector<float> one (16, 1.0f), three (16, 3.0f);
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, { traceOf (one, 1.0f, 1.0f, 1.0f) }, {}, Mode::Overlay, 1.0f));
    EXPECT_FLOAT_EQ (middleOf (r, Ribbon::Core, 200), kCentre - 0.45f * kSpan);

    // The same renderer is built again, so the intervals read below must come from this second
    // trace.
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, { traceOf (three) }, {}, Mode::Overlay, 1.0f));
    // Points pinned to the top edge; the ribbons keep only their lower half there.
    const float halfWidths[] = { 3.5f, 1.6f, 1.15f };
    for (int i = 0; i < 3; ++i)
        for (int column = (int) kLeft; column < (int) (kLeft + kPlotW); ++column)
        {
            // The clipped side must equal the plot's top exactly, whereas the free side is allowed
            // a rounding error of 1/256 of a pixel.
            const auto s = r.getInterval (0, kRibbons[i], column);
            ASSERT_EQ (s.lo, kTop) << column;
            ASSERT_NEAR (s.hi, kTop + halfWidths[i], 1.0f / 256.0f) << column;
        }
}

struct WidthCase
{
    const char* name;
    // Widths of zero or less count as 1. The core's half width is then 1.15 times width times
    // scale, so 2 and 2 give 4.6.
    float width, scale, expectedHalfWidth;
    friend void PrintTo (const WidthCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const WidthCase widthCases[] = {
    { "ZeroWidthIsDefault",     0.0f, 1.0f, 1.15f },
    { "NegativeWidthIsDefault", -3.0f, 1.0f, 1.15f },
    { "DoubleWidth",            2.0f, 1.0f, 2.3f },
    { "ScaleWidensTheCore",     2.0f, 2.0f, 4.6f },
};
// clang-format on

class DrawListCoreWidth : public ::testing::TestWithParam<WidthCase>
{};

TEST_P (DrawListCoreWidth, CoreHalfWidth)
{
    const auto& c = GetParam();
    const std::vector<float> flat (8, 0.0f);
    LayerScopeRenderer r;
    // The area grows with the scale, so the plot keeps its proportions and the expected positions
    // are simply multiplied.
    ASSERT_TRUE (r.buildDrawList (0, 0, kW * c.scale, kH * c.scale, { traceOf (flat, 1.0f, 1.0f, c.width) }, {}, Mode::Overlay, c.scale));
    const int column = (int) (200.0f * c.scale);
    EXPECT_NEAR (halfHeightOf (r, Ribbon::Core, column), c.expectedHalfWidth, 1.0f / 256.0f);
    EXPECT_NEAR (middleOf (r, Ribbon::Core, column), kCentre * c.scale, 1.0f / 256.0f);
    // The halo follows the scale but not the trace width: 7 at scale 2, and 3.5 in the three cases
    // at scale 1.
    EXPECT_NEAR (halfHeightOf (r, Ribbon::Halo, column), 3.5f * c.scale, 1.0f / 256.0f);
}
INSTANTIATE_TEST_SUITE_P (Table, DrawListCoreWidth, ::testing::ValuesIn (widthCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct GridCase
{
    const char* name;
    // The position is a fraction of the plot's width, from 0 at the left edge to 1 at the right.
    float x, alpha;
    bool drawn;
    float expectedX; // centre of the line quad
    friend void PrintTo (const GridCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const GridCase gridCases[] = {
    { "Middle",                0.5f,     0.26f,  true,  212.5f },
    { "JustPastRightIsEdge",   1.0005f,  0.55f,  true,  412.5f },
    { "JustBeforeLeftIsEdge",  -0.0005f, 0.55f,  true,  12.5f },
    { "PastToleranceSkipped",  1.002f,   0.55f,  false, 0 },
    { "BeforeToleranceSkipped",-0.002f,  0.55f,  false, 0 },
    { "FaintSkipped",          0.5f,     0.001f, false, 0 },
    { "NaNSkipped",            std::numeric_limits<float>::quiet_NaN(), 0.5f, false, 0 },
};
// clang-format on

class DrawListGridLine : public ::testing::TestWithParam<GridCase>
{};

TEST_P (DrawListGridLine, PlacedOrSkipped)
{
    const auto& c = GetParam();
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, {}, { { c.x, c.alpha } }, Mode::Overlay, 1.0f));
    // The centre line comes first, so a drawn grid line is item 1.
    ASSERT_EQ (r.getItems().size(), c.drawn ? 2u : 1u);
    if (! c.drawn)
        return;
    const auto& item = r.getItems()[1];
    // Vertices 0 and 2 lie on opposite sides of the quad, so their average is its centre. For 0.5
    // that is 12 + 200 plus half a pixel. Vertices 0 and 1 are the top and bottom of one side.
    EXPECT_FLOAT_EQ ((vertexOf (r, item, 0).x + vertexOf (r, item, 2).x) * 0.5f, c.expectedX);
    EXPECT_FLOAT_EQ (vertexOf (r, item, 0).y, kTop);
    EXPECT_FLOAT_EQ (vertexOf (r, item, 1).y, kTop + kSpan);
    // Additive, premultiplied: alpha 0.55 adds 0.55 of the scope green.
    EXPECT_TRUE (item.additive);
    EXPECT_FLOAT_EQ (item.r, 0.4f * c.alpha);
    EXPECT_FLOAT_EQ (item.g, 0.82f * c.alpha);
    // The line's own alpha is already multiplied into the colour, so this stays 1 whatever the
    // case's alpha.
    EXPECT_FLOAT_EQ (item.a, 1.0f);
}
INSTANTIATE_TEST_SUITE_P (Table, DrawListGridLine, ::testing::ValuesIn (gridCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (DrawList, ThreeLanesGetEqualBoxesAndInsetTraces)
{
    const std::vector<float> values (64, 0.0f);
    std::vector<float> loud (64, 10.0f);
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, { traceOf (values), traceOf (loud), traceOf (values) }, {}, Mode::Lanes, 1.0f));
    const auto& items = r.getItems();
    // Each lane adds six items, with its box first and its centre line last. The traces add none.
    ASSERT_EQ (items.size(), 3u * 6u);
    ASSERT_EQ (r.getBands().size(), 3u); // a band per lane, each with its own trace

    // Each lane is 100 high, so the middle one runs from 146 to 246 and its box from 146.5 to
    // 246.5.
    const float lh = kSpan / 3.0f;
    for (int j = 0; j < 3; ++j)
    {
        const auto& box = items[(size_t) j * 6];
        EXPECT_FLOAT_EQ (vertexOf (r, box, 0).y, std::floor (kTop + (float) j * lh) + 0.5f);
        EXPECT_FLOAT_EQ (vertexOf (r, box, 1).y, std::floor (kTop + (float) (j + 1) * lh) + 0.5f);
        EXPECT_FLOAT_EQ (box.r, 4.0f / 255.0f);
        EXPECT_NEAR (items[(size_t) j * 6 + 1].r, 0.71f * 0.14f, 1e-6f); // top border, premultiplied
        EXPECT_NEAR (items[(size_t) j * 6 + 5].r, 0.71f * 0.08f, 1e-6f); // centre line
    }

    // The loud middle trace is pinned inside its lane, inset by 3 points.
    for (int j = 0; j < 3; ++j)
    {
        const auto& band = r.getBands()[(size_t) j];
        EXPECT_EQ (band.firstTrace, j);
        EXPECT_EQ (band.traceCount, 1);
        // Bands end on whole pixels, so the inset limits are rounded outwards: lane 0 allows 49 to
        // 143.
        EXPECT_GE (band.y0, std::floor (kTop + (float) j * lh + 3.0f));
        EXPECT_LE (band.y1, std::ceil (kTop + (float) (j + 1) * lh - 3.0f));
    }
    for (const auto ribbon : kRibbons)
        for (int column = r.getFirstColumn(); column < r.getFirstColumn() + r.getColumnCount(); ++column)
        {
            const auto s = r.getInterval (1, ribbon, column);
            // Columns the ribbon does not reach have lo above hi, and their values say nothing
            // about the limits.
            if (s.lo > s.hi)
                continue;
            ASSERT_GE (s.lo, kTop + lh + 3.0f - 1.0f / 256.0f);
            ASSERT_LE (s.hi, kTop + 2.0f * lh - 3.0f + 1.0f / 256.0f);
        }
    // The limits above would also hold if every column were empty. This one shows that the trace
    // is drawn, with its upper side cut at 149.
    EXPECT_NEAR (r.getInterval (1, Ribbon::Core, 200).lo, kTop + lh + 3.0f, 1.0f / 256.0f);
}

TEST (DrawList, OverlayBandsHoldUpToThirtyTwoTracesAndCoverWhatTheyLight)
{
    std::vector<std::vector<float>> values;
    std::vector<Trace> traces;
    // Flat traces from -0.4 to 0.4, spread over the plot so that a band has to cover more than one
    // height.
    for (int i = 0; i < 41; ++i)
        values.push_back (std::vector<float> (300, 0.02f * (float) (i - 20)));
    // The reference matters: a copy would give each trace a pointer to a vector that is gone after
    // the loop step.
    for (auto& v : values)
        traces.push_back (traceOf (v));
    // Of the 41 traces 40 remain, which splits into bands of 32 and 8. Drawn traces are numbered
    // without a gap, so input 6 becomes index 5.
    traces[5].a = 0.0f; // skipped: no column trace, no place in a band
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, traces, {}, Mode::Overlay, 1.0f));
    ASSERT_EQ (r.getColumnTraces().size(), 40u);
    ASSERT_EQ (r.getBands().size(), 2u);
    EXPECT_EQ (r.getBands()[0].firstTrace, 0);
    EXPECT_EQ (r.getBands()[0].traceCount, 32);
    EXPECT_EQ (r.getBands()[1].firstTrace, 32);
    EXPECT_EQ (r.getBands()[1].traceCount, 8);
    for (const auto& band : r.getBands())
        for (int t = band.firstTrace; t < band.firstTrace + band.traceCount; ++t)
            for (int column = r.getFirstColumn(); column < r.getFirstColumn() + r.getColumnCount(); ++column)
                for (const auto ribbon : kRibbons)
                {
                    const auto s = r.getInterval (t, ribbon, column);
                    if (s.lo > s.hi)
                        continue;
                    // A column covers the span from its number to the next one, so the band must
                    // contain both edges.
                    ASSERT_GE ((float) column, band.x0);
                    ASSERT_LE ((float) column + 1.0f, band.x1);
                    ASSERT_GE (s.lo, band.y0);
                    ASSERT_LE (s.hi, band.y1);
                }
}

// Three overlapping traces (the second half transparent, the third pinned to the plot's top over
// part of its width): every pixel of the band holds its traces composited row by row in order.
TEST (DrawList, BandPixelsCompositeEachRowsTracesInOrder)
{
    // The rising trace runs from -0.8 to 0.792 and crosses the sine repeatedly. The high one
    // passes the plot's top once its value exceeds 150 / 135, about 1.11, which is from index 62
    // on.
    std::vector<float> rising, falling, high;
    for (int i = 0; i < 200; ++i)
    {
        rising.push_back (-0.8f + 0.008f * (float) i);
        falling.push_back (0.5f * std::sin (0.2f * (float) i));
        high.push_back (0.5f + 0.01f * (float) i);
    }
    std::vector<Trace> traces { traceOf (rising), traceOf (falling, 0.5f, 1.0f, 3.0f), traceOf (high, 0.3f) };
    traces[1].r = 1.0f;
    traces[2].g = 0.75f;
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, traces, {}, Mode::Overlay, 1.0f));
    ASSERT_EQ (r.getBands().size(), 1u);
    const auto& band = r.getBands()[0];
    const int height = (int) (band.y1 - band.y0);
    // With a single band, the total pixel count is that band's width times its height.
    ASSERT_EQ (r.getBandPixelCount(), (size_t) (band.x1 - band.x0) * (size_t) height);

    // Added halos can exceed 1, so values are clamped before conversion. In the default rounding
    // mode halves go to the even number: 0.5 gives 127.5 and then 128.
    const auto channel = [] (float v) { return (std::uint32_t) std::nearbyint (std::clamp (v, 0.0f, 1.0f) * 255.0f); };
    size_t lit = 0;
    for (int column = (int) band.x0; column < (int) band.x1; ++column)
        for (int row = (int) band.y0; row < (int) band.y1; ++row)
        {
            // c gathers the colour and t is the share of the background that still shows through,
            // so it starts at 1.
            float c[3] = { 0, 0, 0 }, t = 1;
            for (int j = 0; j < 3; ++j)
            {
                // Rows are stored trace by trace, then column by column, with four words per
                // column: the whole run, halo, glow and core.
                const std::uint32_t* words = r.getColumnRows().data() + ((size_t) j * (size_t) r.getColumnCount() + (size_t) (column - r.getFirstColumn())) * 4;
                // A run packs its first row in the low 16 bits and its last row in the high 16,
                // both included. An empty run has first above last, so no row matches.
                const auto in = [row] (std::uint32_t w) { return row >= (int) (w & 0xffffu) && row <= (int) (w >> 16); };
                const auto& paint = r.getColumnTraces()[(size_t) j];
                const float a = in (words[3]) ? paint.core[3] : 0.0f;
                // Halo and glow are added before the core is blended over, so an opaque core hides
                // its own halo as well as the traces beneath. Swapping these steps would brighten
                // the core.
                for (int k = 0; k < 3; ++k)
                    c[k] = (c[k] + (in (words[1]) ? paint.halo[k] : 0.0f) + (in (words[2]) ? paint.glow[k] : 0.0f)) * (1.0f - a) + paint.core[k] * a;
                t *= 1.0f - a;
            }
            // Red is in the lowest byte and alpha in the highest. Where just the second and third
            // cores overlap, t is 0.5 * 0.7 = 0.35, so alpha is 0.65.
            const std::uint32_t expected = channel (c[0]) | channel (c[1]) << 8 | channel (c[2]) << 16 | channel (1.0f - t) << 24;
            // Band pixels run down each column before moving to the next: in a band 100 high,
            // column 2 and row 5 are at the band's offset plus 205.
            const auto index = (size_t) band.pixelOffset + (size_t) (column - (int) band.x0) * (size_t) height + (size_t) (row - (int) band.y0);
            ASSERT_EQ (r.getBandPixels()[index], expected) << column << " " << row;
            lit += expected != 0 ? 1 : 0;
        }
    // Guards against a match between blank images: more than a tenth of the pixels must be
    // non-zero.
    EXPECT_GT (lit, r.getBandPixelCount() / 10);
}

TEST (DrawList, LanesWithoutTracesDrawTheCentreLineAndGrid)
{
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, {}, { { 0.0f, 0.55f }, { 1.0f, 0.26f } }, Mode::Lanes, 1.0f));
    // With no traces there are no lane boxes, just one centre line and the two grid lines at the
    // plot's edges.
    ASSERT_EQ (r.getItems().size(), 3u);
    const auto& centre = r.getItems()[0];
    EXPECT_NEAR (centre.g, 0.82f * 0.1f, 1e-6f);
    // The line is one pixel thick around 196.5, so its upper side is at 196.
    EXPECT_FLOAT_EQ (vertexOf (r, centre, 0).y, std::floor (kCentre) + 0.5f - 0.5f);
}

TEST (DrawList, NothingToDrawEncodesNothing)
{
    LayerScopeRenderer r;
    const std::vector<float> values (8, 0.0f);
    // With no traces and no grid lines, not even the overlay centre line is drawn. A list that
    // holds one skipped trace still gets it, as the skip cases show.
    EXPECT_FALSE (r.buildDrawList (0, 0, kW, kH, {}, {}, Mode::Overlay, 1.0f));
    EXPECT_TRUE (r.getItems().empty());
    // An area 1.5 wide or 1.9 high is refused even though the trace itself could be drawn.
    EXPECT_FALSE (r.buildDrawList (0, 0, 1.5f, kH, { traceOf (values) }, {}, Mode::Overlay, 1.0f));
    EXPECT_FALSE (r.buildDrawList (0, 0, kW, 1.9f, { traceOf (values) }, {}, Mode::Overlay, 1.0f));
    EXPECT_TRUE (r.getItems().empty());
    EXPECT_TRUE (r.getVertices().empty());
    EXPECT_TRUE (r.getBands().empty());
    EXPECT_TRUE (r.getColumnTraces().empty());
    EXPECT_TRUE (r.getColumnRows().empty());
}

TEST (DrawList, ItemsStartOnSixteenByteBoundariesAndStayInsideTheVertices)
{
    std::vector<float> odd (3, 0.5f), other (1000, -0.25f);
    LayerScopeRenderer r;
    // The shifted origin, the fractional scale and the uneven trace lengths avoid offsets that
    // would be aligned by chance.
    ASSERT_TRUE (r.buildDrawList (7, 9, kW, kH, { traceOf (odd), traceOf (other) }, { { 0.3f, 0.26f } }, Mode::Lanes, 1.5f));
    for (const auto& item : r.getItems())
    {
        // first counts four-byte floats, so a multiple of 4 is a 16-byte boundary.
        EXPECT_EQ (item.first % 4, 0);
        EXPECT_LE ((size_t) item.first + (size_t) item.count * 2, r.getVertices().size());
    }
    EXPECT_EQ (r.getColumnRows().size(), 2u * (size_t) r.getColumnCount() * LayerScopeRenderer::kRowWords);
    for (const auto& band : r.getBands())
    {
        // Rows exist just for the renderer's column range, so a band reaching past it would index
        // outside a trace's rows.
        EXPECT_GE (band.x0, (float) r.getFirstColumn());
        EXPECT_LE (band.x1, (float) (r.getFirstColumn() + r.getColumnCount()));
        EXPECT_LE ((size_t) band.firstTrace + (size_t) band.traceCount, r.getColumnTraces().size());
    }
}

TEST (DrawList, ColoursFollowTheBlendOfEachPass)
{
    const std::vector<float> values (8, 0.0f);
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, { traceOf (values, 0.5f) }, {}, Mode::Overlay, 1.0f));
    ASSERT_EQ (r.getColumnTraces().size(), 1u);
    // Halo and glow add premultiplied colour; the core blends its own colour over at the opacity.
    const auto& paint = r.getColumnTraces()[0];
    // Red 0.5 at opacity 0.5 with the halo's share of 0.04 gives 0.01, and blue 1 with the glow's
    // 0.14 gives 0.07.
    EXPECT_FLOAT_EQ (paint.halo[0], 0.5f * 0.5f * 0.04f);
    EXPECT_FLOAT_EQ (paint.glow[2], 1.0f * 0.5f * 0.14f);
    // The core colour is not multiplied by the opacity, which is kept beside it in the fourth
    // value; otherwise blending would apply the opacity twice.
    EXPECT_FLOAT_EQ (paint.core[0], 0.5f);
    EXPECT_FLOAT_EQ (paint.core[3], 0.5f);
}

TEST (DrawList, NaNValuesGiveFiniteColumns)
{
    // The NaN sits between valid values, so it affects interpolation on both sides.
    const std::vector<float> values { 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.0f };
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, { traceOf (values) }, {}, Mode::Overlay, 1.0f));
    for (float v : r.getVertices())
        ASSERT_TRUE (std::isfinite (v));
    for (int column = r.getFirstColumn(); column < r.getFirstColumn() + r.getColumnCount(); ++column)
        for (const auto ribbon : kRibbons)
        {
            const auto s = r.getInterval (0, ribbon, column);
            // If either end were NaN, the comparison would be false and the finite check would
            // then fail, so NaN cannot pass as an empty column.
            ASSERT_TRUE (s.lo > s.hi || (std::isfinite (s.lo) && std::isfinite (s.hi)));
        }
}

// A flat trace centred on y = 150.3: the core (half width 1.15) covers 149.15..151.45, the glow
// (1.6) 148.7..151.9, the halo (3.5) 146.8..153.8, and each lights the rows whose centres lie there.
TEST (DrawList, RowsAreThoseWhoseCentresTheRibbonsCover)
{
    // This inverts the vertical mapping: 45.7 / 135, about 0.339, puts the trace at 150.3.
    const std::vector<float> values (8, (kCentre - 150.3f) / (0.45f * kSpan));
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, { traceOf (values) }, {}, Mode::Overlay, 1.0f));
    const auto run = [] (std::uint32_t first, std::uint32_t last) { return first | last << 16; };
    // A row counts when its centre is covered: the core reaches 149.5 and 150.5 but not 151.5, so
    // its run is 149 to 150. The first word spans all three ribbons and equals the halo's run.
    const std::uint32_t expected[] = { run (147, 153), run (147, 153), run (149, 151), run (149, 150) }; // all, halo, glow, core
    for (int column : { 20, 200, 400 })
    {
        // Row data starts at the renderer's first column, which lies left of the plot, so the
        // absolute column has to be shifted first.
        const auto i = (size_t) (column - r.getFirstColumn()) * LayerScopeRenderer::kRowWords;
        for (size_t k = 0; k < 4; ++k)
            EXPECT_EQ (r.getColumnRows()[i + k], expected[k]) << column << " " << k;
    }
    // Left of the plot by more than the halo: nothing.
    for (size_t k = 0; k < 4; ++k)
        EXPECT_GT (r.getColumnRows()[k] & 0xffffu, r.getColumnRows()[k] >> 16);
}
} // namespace
} // namespace lumenoid
