#include "layers/aggregator/logic/LayerScopeRenderer.h"

#include <gtest/gtest.h>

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

struct Vertex
{
    float x, y;
};

Vertex vertexOf (const LayerScopeRenderer& r, const LayerScopeRenderer::DrawItem& item, int k)
{
    const auto& v = r.getVertices();
    return { v[(size_t) item.first + (size_t) k * 2], v[(size_t) item.first + (size_t) k * 2 + 1] };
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

TEST_P (DrawListTraceSkip, DrawsThreeRibbonsOrNone)
{
    const auto& c = GetParam();
    const std::vector<float> values ((size_t) c.count, 0.25f);
    auto t = traceOf (values, c.a);
    if (c.nullData)
        t.data = nullptr;
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, { t }, {}, Mode::Overlay, 1.0f));
    EXPECT_EQ (r.getItems().size(), c.drawn ? 4u : 1u); // the overlay centre line, then halo, glow, core
}
INSTANTIATE_TEST_SUITE_P (Table, DrawListTraceSkip, ::testing::ValuesIn (skipCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (DrawList, LongTracesAreResampledKeepingBothEnds)
{
    std::vector<float> values (2048);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = 0.1f - 0.3f * (float) i / 2047.0f;
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, { traceOf (values) }, {}, Mode::Overlay, 1.0f));
    ASSERT_EQ (r.getItems().size(), 4u);
    const auto& core = r.getItems()[3];
    ASSERT_EQ (core.count, 2 * kMaxTracePoints);

    // The midpoint of a vertex pair is the trace point itself.
    auto pointAt = [&] (int k) {
        const auto a = vertexOf (r, core, 2 * k), b = vertexOf (r, core, 2 * k + 1);
        return Vertex { (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f };
    };
    const float amp = 0.45f * kSpan;
    EXPECT_FLOAT_EQ (pointAt (0).x, kLeft);
    EXPECT_NEAR (pointAt (0).y, kCentre - 0.1f * amp, 1e-3f);
    EXPECT_FLOAT_EQ (pointAt (kMaxTracePoints - 1).x, kLeft + kPlotW);
    EXPECT_NEAR (pointAt (kMaxTracePoints - 1).y, kCentre + 0.2f * amp, 1e-3f);
}

TEST (DrawList, TwoValuesGiveStripsOfFourVertices)
{
    const std::vector<float> values { 0.0f, 0.5f };
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, { traceOf (values) }, {}, Mode::Overlay, 1.0f));
    for (size_t i = 1; i < r.getItems().size(); ++i)
        EXPECT_EQ (r.getItems()[i].count, 4);
}

TEST (DrawList, FullScaleSitsAtFortyFivePercentAndBeyondIsPinned)
{
    LayerScopeRenderer r;
    const std::vector<float> one (16, 1.0f), three (16, 3.0f);
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, { traceOf (one, 1.0f, 1.0f, 1.0f) }, {}, Mode::Overlay, 1.0f));
    const auto& core = r.getItems()[3];
    const auto a = vertexOf (r, core, 0), b = vertexOf (r, core, 1);
    EXPECT_FLOAT_EQ ((a.y + b.y) * 0.5f, kCentre - 0.45f * kSpan);

    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, { traceOf (three) }, {}, Mode::Overlay, 1.0f));
    // Points pinned to the top edge; the ribbons keep only their lower half there.
    for (size_t i = 1; i < r.getItems().size(); ++i)
        for (int k = 0; k < r.getItems()[i].count; ++k)
        {
            const float y = vertexOf (r, r.getItems()[i], k).y;
            EXPECT_EQ (y, (k % 2 == 1) ? kTop : y);
            EXPECT_GE (y, kTop);
            EXPECT_LE (y, kTop + 3.5f);
        }
}

struct WidthCase
{
    const char* name;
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
    ASSERT_TRUE (r.buildDrawList (0, 0, kW * c.scale, kH * c.scale, { traceOf (flat, 1.0f, 1.0f, c.width) }, {}, Mode::Overlay, c.scale));
    const auto& core = r.getItems().back();
    EXPECT_FALSE (core.additive);
    const auto a = vertexOf (r, core, 0), b = vertexOf (r, core, 1);
    EXPECT_NEAR ((a.y - b.y) * 0.5f, c.expectedHalfWidth, 1e-4f);
}
INSTANTIATE_TEST_SUITE_P (Table, DrawListCoreWidth, ::testing::ValuesIn (widthCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct GridCase
{
    const char* name;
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
    ASSERT_EQ (r.getItems().size(), c.drawn ? 2u : 1u);
    if (! c.drawn)
        return;
    const auto& item = r.getItems()[1];
    EXPECT_FLOAT_EQ ((vertexOf (r, item, 0).x + vertexOf (r, item, 2).x) * 0.5f, c.expectedX);
    EXPECT_FLOAT_EQ (vertexOf (r, item, 0).y, kTop);
    EXPECT_FLOAT_EQ (vertexOf (r, item, 1).y, kTop + kSpan);
    // Additive, premultiplied: alpha 0.55 adds 0.55 of the scope green.
    EXPECT_TRUE (item.additive);
    EXPECT_FLOAT_EQ (item.r, 0.4f * c.alpha);
    EXPECT_FLOAT_EQ (item.g, 0.82f * c.alpha);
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
    ASSERT_EQ (items.size(), 3u * 6u + 3u * 3u);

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
    for (int pass = 0; pass < 3; ++pass)
    {
        const auto& item = items[18 + 3 + (size_t) pass];
        for (int k = 0; k < item.count; ++k)
        {
            const float y = vertexOf (r, item, k).y;
            EXPECT_GE (y, kTop + lh + 3.0f);
            EXPECT_LE (y, kTop + 2.0f * lh - 3.0f);
        }
    }
}

TEST (DrawList, LanesWithoutTracesDrawTheCentreLineAndGrid)
{
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, {}, { { 0.0f, 0.55f }, { 1.0f, 0.26f } }, Mode::Lanes, 1.0f));
    ASSERT_EQ (r.getItems().size(), 3u);
    const auto& centre = r.getItems()[0];
    EXPECT_NEAR (centre.g, 0.82f * 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ (vertexOf (r, centre, 0).y, std::floor (kCentre) + 0.5f - 0.5f);
}

TEST (DrawList, NothingToDrawEncodesNothing)
{
    LayerScopeRenderer r;
    const std::vector<float> values (8, 0.0f);
    EXPECT_FALSE (r.buildDrawList (0, 0, kW, kH, {}, {}, Mode::Overlay, 1.0f));
    EXPECT_TRUE (r.getItems().empty());
    EXPECT_FALSE (r.buildDrawList (0, 0, 1.5f, kH, { traceOf (values) }, {}, Mode::Overlay, 1.0f));
    EXPECT_FALSE (r.buildDrawList (0, 0, kW, 1.9f, { traceOf (values) }, {}, Mode::Overlay, 1.0f));
    EXPECT_TRUE (r.getItems().empty());
    EXPECT_TRUE (r.getVertices().empty());
}

TEST (DrawList, ItemsStartOnSixteenByteBoundariesAndStayInsideTheVertices)
{
    std::vector<float> odd (3, 0.5f), other (1000, -0.25f);
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (7, 9, kW, kH, { traceOf (odd), traceOf (other) }, { { 0.3f, 0.26f } }, Mode::Lanes, 1.5f));
    for (const auto& item : r.getItems())
    {
        EXPECT_EQ (item.first % 4, 0);
        EXPECT_LE ((size_t) item.first + (size_t) item.count * 2, r.getVertices().size());
    }
}

TEST (DrawList, ColoursFollowTheBlendOfEachPass)
{
    const std::vector<float> values (8, 0.0f);
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, { traceOf (values, 0.5f) }, {}, Mode::Overlay, 1.0f));
    const auto& halo = r.getItems()[1];
    const auto& glow = r.getItems()[2];
    const auto& core = r.getItems()[3];
    EXPECT_TRUE (halo.additive);
    EXPECT_FLOAT_EQ (halo.r, 0.5f * 0.5f * 0.04f);
    EXPECT_FLOAT_EQ (halo.a, 1.0f);
    EXPECT_FLOAT_EQ (glow.b, 1.0f * 0.5f * 0.14f);
    EXPECT_FALSE (core.additive);
    EXPECT_FLOAT_EQ (core.r, 0.5f);
    EXPECT_FLOAT_EQ (core.a, 0.5f);
}

TEST (DrawList, NaNValuesGiveFiniteVertices)
{
    const std::vector<float> values { 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.0f };
    LayerScopeRenderer r;
    ASSERT_TRUE (r.buildDrawList (0, 0, kW, kH, { traceOf (values) }, {}, Mode::Overlay, 1.0f));
    for (float v : r.getVertices())
        ASSERT_TRUE (std::isfinite (v));
}
} // namespace
} // namespace lumenoid
