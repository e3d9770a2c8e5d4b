// The scope readout's arithmetic: zoom, pan and reset of the visible window, wheel decisions, and
// the hover readout box for known time bases.
#include "layers/aggregator/logic/ScopeReadout.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace lumenoid
{
namespace
{
//==============================================================================
TEST (ScopeView, ZoomKeepsTheAnchorAndRecentresAtOne)
{
    ScopeViewState v;
    v.zoomBy (2.0f, 0.0); // anchor at the left edge keeps the window's left edge
    EXPECT_FLOAT_EQ (v.zoom, 2.0f);
    EXPECT_DOUBLE_EQ (v.centre, 0.25);

    v.zoomBy (0.5f, 0.9); // back to 1: centred again
    EXPECT_FLOAT_EQ (v.zoom, 1.0f);
    EXPECT_DOUBLE_EQ (v.centre, 0.5);

    v.zoomBy (0.5f, 0.2); // zooming out from 1 stays at 1
    EXPECT_FLOAT_EQ (v.zoom, 1.0f);
    EXPECT_DOUBLE_EQ (v.centre, 0.5);

    v.zoomBy (0.0f, 0.5); // a pinch scale of 0 changes nothing
    v.zoomBy (-1.0f, 0.5);
    EXPECT_FLOAT_EQ (v.zoom, 1.0f);

    v.zoomBy (1.0e9f, 0.5); // at most 4096
    EXPECT_FLOAT_EQ (v.zoom, 4096.0f);
}

TEST (ScopeView, PanOnlyWhenZoomedAndWithinTheWindow)
{
    ScopeViewState v;
    v.panBy (1.0);
    EXPECT_DOUBLE_EQ (v.centre, 0.5);

    v.zoom = 4.0f;
    v.panBy (1.0);
    EXPECT_DOUBLE_EQ (v.centre, 0.75);
    v.panBy (1.0);
    EXPECT_DOUBLE_EQ (v.centre, 0.875);

    v.reset();
    EXPECT_FLOAT_EQ (v.zoom, 1.0f);
    EXPECT_DOUBLE_EQ (v.centre, 0.5);
}

TEST (ScopeView, AnchorAndWheel)
{
    EXPECT_DOUBLE_EQ (scopeZoomAnchor (12.0f, 824.0f), 0.0);
    EXPECT_DOUBLE_EQ (scopeZoomAnchor (412.0f, 824.0f), 0.5);
    EXPECT_DOUBLE_EQ (scopeZoomAnchor (2000.0f, 824.0f), 1.0);

    // Equal deltas zoom; tiny ones do nothing; a wider horizontal delta pans.
    auto a = ScopeWheelAction::fromDeltas (0.2, 0.2);
    EXPECT_EQ (a.kind, ScopeWheelAction::Kind::Zoom);
    EXPECT_NEAR (a.zoomFactor, std::exp (0.6), 1e-6);
    EXPECT_EQ (ScopeWheelAction::fromDeltas (0.0001, 0.00005).kind, ScopeWheelAction::Kind::None);
    a = ScopeWheelAction::fromDeltas (0.3, 0.1);
    EXPECT_EQ (a.kind, ScopeWheelAction::Kind::Pan);
    EXPECT_DOUBLE_EQ (a.panDelta, -0.45);
    // One X11 notch (50/256) zooms by 1.7967.
    EXPECT_NEAR (ScopeWheelAction::fromDeltas (0.0, 50.0 / 256.0).zoomFactor, 1.7967f, 1e-4f);
}

//==============================================================================
ScopeTimebaseView frozenBar (int mode = 0)
{
    ScopeTimebaseView tb;
    tb.hasTraces = true;
    tb.frozen = true;
    tb.mode = mode;
    tb.bpm = 120;
    tb.sampleRate = 48000;
    tb.beatsPerBar = 4;
    tb.visibleBeats = 4;
    tb.endBeat = 40;
    tb.barAnchorBeat = 36;
    tb.visibleSamples = 96000;
    tb.plotValid = true;
    tb.plotLeft = 12;
    tb.plotRight = 812;
    tb.plotTop = 46;
    tb.plotBottom = 546;
    tb.plotWidth = 800;
    tb.plotHeight = 500;
    return tb;
}

TEST (ScopeHoverReadout, WorkedExample)
{
    const auto r = ScopeHoverReadout::build (frozenBar(), 214, 296, 824, 556);
    ASSERT_TRUE (r.visible);
    const std::vector<std::string> expected {
        "\xce\x94 grid  +5.00 ms  +240 smp",
        "t  505.0 ms",
        "bar 10  \xc2\xb7  beat 2.01",
        "smp  24240",
        "lvl  -inf dB",
    };
    EXPECT_EQ (r.lines, expected);
    EXPECT_FLOAT_EQ (r.boxX, 228);
    EXPECT_FLOAT_EQ (r.boxY, 310);
    EXPECT_FLOAT_EQ (r.boxW, 184);
    EXPECT_FLOAT_EQ (r.boxH, 87);
    EXPECT_EQ (r.cursorX, 214);
    EXPECT_TRUE (r.horizontalLine);
}

TEST (ScopeHoverReadout, EachSignFollowsItsOwnValue)
{
    // A pointer a fifth of a sample before beat 37: -0.00 ms but +0 samples.
    const double frac = (1.0 - 0.2 / 24000.0) / 4.0;
    const auto r = ScopeHoverReadout::build (frozenBar(), (float) (12 + 800 * frac), 296, 824, 556);
    ASSERT_TRUE (r.visible);
    EXPECT_EQ (r.lines[0], "\xce\x94 grid  -0.00 ms  +0 smp");
}

TEST (ScopeHoverReadout, LanesFlipsAndEdges)
{
    // Lanes: four lines, no level line.
    auto r = ScopeHoverReadout::build (frozenBar (1), 214, 296, 824, 556);
    EXPECT_EQ (r.lines.size(), 4u);
    EXPECT_FALSE (r.horizontalLine);
    EXPECT_FLOAT_EQ (r.boxH, 72);

    // Near the bottom-right corner the box goes up and to the left of the cursor.
    r = ScopeHoverReadout::build (frozenBar(), 800, 540, 824, 556);
    EXPECT_FLOAT_EQ (r.boxX, 800 - 198);
    EXPECT_FLOAT_EQ (r.boxY, 540 - 14 - 87);

    // Left of the plot: the start of the window.
    r = ScopeHoverReadout::build (frozenBar(), 0, 296, 824, 556);
    EXPECT_EQ (r.cursorX, 12);
    EXPECT_EQ (r.lines[1], "t  0.0 ms");
    EXPECT_EQ (r.lines[2], "bar 10  \xc2\xb7  beat 1.00");

    // Level of a point a quarter of the plot above the centre: amplitude 0.25 / 0.45.
    r = ScopeHoverReadout::build (frozenBar(), 214, 296 - 125, 824, 556);
    EXPECT_EQ (r.lines[4], "lvl  -5.1 dB");
}

TEST (ScopeHoverReadout, LiveViewHalfWayThroughABar)
{
    // Live, two beats into bar 10: the plot spans the bar line (beat 36) to now (beat 38).
    auto tb = frozenBar();
    tb.frozen = false;
    tb.visibleBeats = 2;
    tb.endBeat = 38;
    tb.visibleSamples = 48000;
    // Three quarters across: beat 37.5, half way between two beat lines (the later one is nearer
    // by the half-away-from-zero rule).
    auto r = ScopeHoverReadout::build (tb, 612, 296, 824, 556);
    ASSERT_TRUE (r.visible);
    const std::vector<std::string> expected {
        "\xce\x94 grid  -250.00 ms  -12000 smp",
        "t  750.0 ms",
        "bar 10  \xc2\xb7  beat 2.50",
        "smp  36000",
        "lvl  -inf dB",
    };
    EXPECT_EQ (r.lines, expected);

    // At the plot's right edge: now, on beat 3 of the bar.
    r = ScopeHoverReadout::build (tb, 812, 296, 824, 556);
    EXPECT_EQ (r.lines[0], "\xce\x94 grid  +0.00 ms  +0 smp");
    EXPECT_EQ (r.lines[2], "bar 10  \xc2\xb7  beat 3.00");
    EXPECT_EQ (r.lines[3], "smp  48000");
}

TEST (ScopeHoverReadout, NothingUntilTheTimeBaseIsReady)
{
    for (auto breakIt : { 0, 1, 2 })
    {
        auto tb = frozenBar();
        if (breakIt == 0)
            tb.hasTraces = false;
        if (breakIt == 1)
            tb.bpm = 0;
        if (breakIt == 2)
            tb.visibleBeats = 0;
        EXPECT_FALSE (ScopeHoverReadout::build (tb, 214, 296, 824, 556).visible) << breakIt;
    }
    // Without a valid plot the fixed insets are used.
    auto tb = frozenBar();
    tb.plotValid = false;
    const auto r = ScopeHoverReadout::build (tb, 214, 296, 824, 556);
    EXPECT_FLOAT_EQ (r.plotBottom, 546);
    EXPECT_FLOAT_EQ (r.plotRight, 812);
}
} // namespace
} // namespace lumenoid
