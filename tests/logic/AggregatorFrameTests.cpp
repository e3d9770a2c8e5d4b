/*
 * Feeds synthetic audio and transport data into a scope hub and checks what the scope's frame code
 * makes of it, from plain arithmetic up to complete frames. The table-driven cases test the
 * building blocks: window length, visible range, column placement, bar anchoring, beat grid and
 * plot layout. The frame tests then go one way: claim a slot, feed it samples that end at a known
 * beat, call compute with a set of inputs, and read back time base, peaks, grid and traces. Their
 * sample values are functions of the sample index, so a column's value tells which samples landed
 * in it. Some tests call compute repeatedly on one frame, because it compares its inputs with
 * those of the previous call.
 */
#include "AggregatorScopeHub.h"

#include "layers/aggregator/logic/LayerScopeRenderer.h"
#include "layers/aggregator/logic/ScopeFrame.h"
#include "layers/aggregator/logic/ScopeLivePass.h"
#include "layers/aggregator/logic/ScopeTimebaseView.h"
#include "support/HubFeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <string>

namespace lumenoid
{
namespace
{
using test::AggregatorScopeHub;
using test::ScopeTransport;
constexpr double kFrameNaN = std::numeric_limits<double>::quiet_NaN();

//==============================================================================
struct WindowCase
{
    // Doubles as the test name's suffix through the generator passed at instantiation. GoogleTest
    // needs these names to be unique within a table and made of plain letters and digits.
    const char* name;
    double bpm, rate;
    int numerator, denominator, bars;
    // Expected results. A beat lasts rate * 60 / bpm samples and a bar holds 4 * numerator /
    // denominator beats, so 6/8 at 120 BPM and 48 kHz gives 3 beats of 24,000 samples, 72,000 for
    // one bar. Unusable inputs fall back one by one: 0/8 yields 2 beats because the numerator
    // counts as 4, and 3/0 yields 3 because the denominator does.
    double beatsPerBar, samplesPerBeat;
    // Bars * beats per bar * samples per beat, capped at 768,000. Eight bars of 4/4 at 120 BPM
    // land exactly on the cap, while eight bars of 3/4 at 40 BPM would need 1,728,000 and are cut
    // to it.
    std::int64_t samples;
    // GoogleTest finds this overload by argument-dependent lookup and prints the case name.
    // Without it a failing case would be shown as the raw bytes of the struct.
    friend void PrintTo (const WindowCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const WindowCase windowCases[] = {
    { "FourFourAt120OneBar",    120, 48000, 4, 4, 1, 4, 24000, 96000 },
    { "EightBarsReachTheLimit", 120, 48000, 4, 4, 8, 4, 24000, 768000 },
    { "SlowThreeFourIsLimited", 40,  48000, 3, 4, 8, 3, 72000, 768000 },
    { "SixEightHasThreeBeats",  120, 48000, 6, 8, 1, 3, 24000, 72000 },
    { "NumeratorZero",          120, 48000, 0, 8, 1, 2, 24000, 48000 },
    { "DenominatorZero",        120, 48000, 3, 0, 1, 3, 24000, 72000 },
    { "BpmOneCountsAs120",      1,   48000, 4, 4, 1, 4, 24000, 96000 },
    { "BpmNaNCountsAs120",      kFrameNaN, 48000, 4, 4, 1, 4, 24000, 96000 },
    { "RateZeroIs48k",          120, 0,     4, 4, 1, 4, 24000, 96000 },
    { "BarsZeroCountsAsOne",    120, 44100, 4, 4, 0, 4, 22050, 88200 },
};
// clang-format on

class FrameWindow : public ::testing::TestWithParam<WindowCase>
{};

TEST_P (FrameWindow, LengthFromBarsAtHostTempo)
{
    const auto& c = GetParam();
    AudioDataSnapshot s;
    s.bpm = c.bpm;
    s.sampleRate = c.rate;
    s.timeSigNumerator = c.numerator;
    s.timeSigDenominator = c.denominator;
    // The snapshot carries tempo, rate and meter only. The bar count is a separate argument, since
    // it is the view's choice and not the host's.
    const auto w = ScopeFrame::windowFor (s, c.bars);
    EXPECT_DOUBLE_EQ (w.beatsPerBar, c.beatsPerBar);
    EXPECT_DOUBLE_EQ (w.samplesPerBeat, c.samplesPerBeat);
    EXPECT_EQ (w.samples, c.samples);
}
INSTANTIATE_TEST_SUITE_P (Table, FrameWindow, ::testing::ValuesIn (windowCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct RangeCase
{
    const char* name;
    float zoom;
    // Edges as fractions of the window, 0 the oldest and 1 the newest. The view is 1 / zoom wide
    // around the centre and is then cut to 0..1, not shifted: zoom 2 at centre 0.1 spans
    // -0.15..0.35 and becomes 0..0.35.
    double centre, lo, hi;
    friend void PrintTo (const RangeCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const RangeCase rangeCases[] = {
    { "WholeWindow",         1.0f, 0.5,   0.0,  1.0 },
    { "NewestQuarter",       4.0f, 0.875, 0.75, 1.0 },
    { "ClampedAtTheLeft",    2.0f, 0.1,   0.0,  0.35 },
    { "NaNZoomIsOne",        std::numeric_limits<float>::quiet_NaN(), 0.5, 0.0, 1.0 },
    { "ZoomBelowOneIsOne",   0.5f, 0.5,   0.0,  1.0 },
    { "NaNCentreIsMiddle",   2.0f, kFrameNaN,  0.25, 0.75 },
};
// clang-format on

class FrameVisibleRange : public ::testing::TestWithParam<RangeCase>
{};

TEST_P (FrameVisibleRange, FromZoomAndCentre)
{
    const auto& c = GetParam();
    const auto r = ScopeWindowPlacement::Range::fromView (c.zoom, c.centre);
    EXPECT_DOUBLE_EQ (r.lo, c.lo);
    EXPECT_DOUBLE_EQ (r.hi, c.hi);
    // f is the width left after the cut, so it can be smaller than 1 / zoom: 0.35 and not 0.5 in
    // ClampedAtTheLeft.
    EXPECT_DOUBLE_EQ (r.f, c.hi - c.lo);
}
INSTANTIATE_TEST_SUITE_P (Table, FrameVisibleRange, ::testing::ValuesIn (rangeCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct PlacementCase
{
    const char* name;
    // The window length in samples and how many samples there are to put into it. When n is
    // smaller, the samples sit at the right end: 48,000 in a window of 96,000 start at column
    // 1,024 of 2,048.
    std::int64_t window, n;
    double lo, hi;
    // Stretches the n samples over the full width instead of right-aligning them, which is what a
    // view anchored at the bar line needs.
    bool spread;
    // Says whether the remaining fields are worth checking, which is not quite the flag that place
    // returns. OneSample is true here, although its placement has no column to draw and so comes
    // back invalid.
    bool valid;
    // Samples left out at the old end, then samples shown. The newest quarter of 768,000 skips
    // 576,000 and shows 192,000.
    std::int64_t skip, count;
    int firstColumn, columnCount;
    friend void PrintTo (const PlacementCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const PlacementCase placementCases[] = {
    { "FullWindow",              96000,  96000,  0,    1,    false, true,  0,      96000,  0,    2048 },
    { "HalfFilledRightAligned",  96000,  48000,  0,    1,    false, true,  0,      48000,  1024, 1024 },
    { "AnchoredSpreadsOverAll",  96000,  48000,  0,    1,    true,  true,  0,      48000,  0,    2048 },
    { "ZoomedToNewestQuarter",   768000, 768000, 0.75, 1,    false, true,  576000, 192000, 0,    2048 },
    { "ViewLeftOfTheSamples",    768000, 96000,  0,    0.25, false, false, 0,      0,      0,    0 },
    { "NoSamples",               96000,  0,      0,    1,    false, false, 0,      0,      0,    0 },
    { "OneSample",               96000,  1,      0,    1,    false, true,  0,      1,      2048, 0 },
};
// clang-format on

class FramePlacement : public ::testing::TestWithParam<PlacementCase>
{};

TEST_P (FramePlacement, VisibleSamplesAndColumns)
{
    const auto& c = GetParam();
    // The range is filled by hand instead of through fromView, so f has to be kept equal to hi -
    // lo here.
    ScopeWindowPlacement::Range r { c.lo, c.hi, c.hi - c.lo };
    const auto p = ScopeWindowPlacement::place (c.window, c.n, r, c.spread);
    // A placement without columns is expected to be invalid even when it has a sample: the single
    // sample of OneSample begins at column 2,048, one past the last, and covers none.
    EXPECT_EQ (p.valid, c.valid && c.columnCount > 0);
    if (! c.valid)
        return;
    EXPECT_EQ (p.skip, c.skip);
    EXPECT_EQ (p.count, c.count);
    EXPECT_EQ (p.firstColumn, c.firstColumn);
    EXPECT_EQ (p.columnCount, c.columnCount);
}
INSTANTIATE_TEST_SUITE_P (Table, FramePlacement, ::testing::ValuesIn (placementCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct AnchorCase
{
    const char* name;
    // The play position, the bar's start, beats per bar and the span of the view, all in beats,
    // then the samples in a beat.
    double ppq, barStart, beatsPerBar, span, samplesPerBeat;
    // The samples at hand and how many of them to show. Position 2 in a bar starting at 0 gives 2
    // * 24,000 = 48,000. A span of 8 beats over bars of 4 is not anchored and keeps the whole
    // count. A position before the bar line or NaN gives the minimum of 2, and a count of 1 gives
    // -1 for no anchoring.
    std::int64_t count, expected;
    friend void PrintTo (const AnchorCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const AnchorCase anchorCases[] = {
    { "HalfWayThroughTheBar",  2,    0, 4, 4, 24000, 96000,  48000 },
    { "TwoBarsTakeTheWhole",   6,    4, 4, 8, 24000, 192000, 192000 },
    { "BeforeTheBarStart",     3,    4, 4, 4, 24000, 96000,  2 },
    { "NaNPositionIsShortest", kFrameNaN, 0, 4, 4, 24000, 96000,  2 },
    { "TooFewSamples",         2,    0, 4, 4, 24000, 1,      -1 },
};
// clang-format on

class FrameAnchor : public ::testing::TestWithParam<AnchorCase>
{};

TEST_P (FrameAnchor, SamplesFromTheBarLine)
{
    const auto& c = GetParam();
    EXPECT_EQ (ScopeFrame::anchoredSampleCount (c.ppq, c.barStart, c.beatsPerBar, c.span, c.samplesPerBeat, c.count), c.expected);
}
INSTANTIATE_TEST_SUITE_P (Table, FrameAnchor, ::testing::ValuesIn (anchorCases),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (BeatGrid, BeatsAndBarsAcrossTheView)
{
    ScopeLanes lanes;
    // A view of four beats ending at beat 8, so lines fall on beats 4, 5, 6, 7 and 8, both edges
    // included. Beats 4 and 8 start a bar and get the stronger alpha.
    lanes.buildBeatGrid (8.0, 0.0, 4.0, 4.0);
    ASSERT_EQ (lanes.gridLines.size(), 5u);
    const float xs[] = { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
    const float alphas[] = { 0.55f, 0.26f, 0.26f, 0.26f, 0.55f };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_FLOAT_EQ (lanes.gridLines[i].x, xs[i]);
        EXPECT_FLOAT_EQ (lanes.gridLines[i].alpha, alphas[i]);
    }
}

TEST (BeatGrid, NothingForEmptyViewsAndBoundedForHugePositions)
{
    ScopeLanes lanes;
    lanes.buildBeatGrid (8.0, 0.0, 0.0, 4.0);
    lanes.buildBeatGrid (8.0, 0.0, 4.0, 0.0);
    lanes.buildBeatGrid (kFrameNaN, 0.0, 4.0, 4.0);
    EXPECT_TRUE (lanes.gridLines.empty());
    lanes.buildBeatGrid (1e17, 0.0, 4.0, 4.0); // k + 1 rounds back to k up there
    // Doubles near 1e17 are 16 apart, so a loop stepping by one beat would not advance there. The
    // bound on the number of lines is what makes the call end with a usable list.
    EXPECT_LE (lanes.gridLines.size(), 4096u);
}

TEST (PlotLayout, InsetsAndLaneHeight)
{
    ScopeTimebaseView v;
    // The expected insets are 12 points left and right, 46 at the top and 10 at the bottom: 640 -
    // 24 = 616 wide and 382 - 56 = 326 high.
    fillScopePlotLayout (v, 640, 382);
    EXPECT_TRUE (v.plotValid);
    EXPECT_FLOAT_EQ (v.plotLeft, 12);
    EXPECT_FLOAT_EQ (v.plotRight, 628);
    EXPECT_FLOAT_EQ (v.plotTop, 46);
    EXPECT_FLOAT_EQ (v.plotBottom, 372);
    EXPECT_FLOAT_EQ (v.plotWidth, 616);
    EXPECT_FLOAT_EQ (v.plotHeight, 326);
    EXPECT_FLOAT_EQ (v.laneHeight, 326);
    // Lanes mode divides the plot height by the lane count: 326 / 4 = 81.5. Before this the single
    // lane took the full height.
    v.mode = 1;
    v.laneCount = 4;
    fillScopePlotLayout (v, 640, 382);
    EXPECT_FLOAT_EQ (v.laneHeight, 81.5f);
    fillScopePlotLayout (v, 27, 382); // plot 3 points wide
    EXPECT_FALSE (v.plotValid);
    // The view still has mode 1 and four lanes from above, yet an invalid plot is not divided: its
    // lane height stays the plot height.
    EXPECT_FLOAT_EQ (v.laneHeight, v.plotHeight);
}

//==============================================================================
using test::ramp;

ScopeFrameInputs overlayInputs (int bars = 1) { return test::scopeInputs (bars); }

// With no slot to follow, the frame reports itself frozen, and this first compute already asks for
// the markers to be cleared. Compare the marker test below, where a first live frame does not.
TEST (ScopeFrame, NoActiveSlotIsFrozenAndDrawsNothing)
{
    AggregatorScopeHub hub;
    ScopeFrame frame;
    frame.compute (hub.get(), overlayInputs());
    EXPECT_TRUE (frame.getTimebase().frozen);
    EXPECT_FALSE (frame.getTimebase().hasTraces);
    EXPECT_TRUE (frame.getDrawTraces().empty());
    EXPECT_TRUE (frame.getGridLines().empty());
    EXPECT_EQ (frame.getFrozenCapture().getCount(), 0);
    EXPECT_TRUE (frame.shouldClearAlignMarkers());
}

TEST (ScopeFrame, HalfABarFillsEveryColumnFromTheBarLine)
{
    AggregatorScopeHub hub;
    const int slot = hub.add();
    ScopeTransport t;
    t.ppq = 2.0; // two beats into the bar: 48,000 samples since the bar line
    hub.feed (slot, 72000, ramp, t);

    ScopeFrame frame;
    frame.compute (hub.get(), overlayInputs (1));
    const auto& tb = frame.getTimebase();
    ASSERT_TRUE (tb.hasTraces);
    EXPECT_FALSE (tb.frozen);
    EXPECT_EQ (tb.laneCount, 1);
    // The time base describes what is drawn: the bar line to the play position.
    EXPECT_EQ (tb.visibleSamples, 48000);
    EXPECT_DOUBLE_EQ (tb.endBeat, 2.0);
    EXPECT_DOUBLE_EQ (tb.visibleBeats, 2.0);

    // 48,000 samples from the bar line (sample 24,000) over 2,048 columns; the newest at the right.
    const auto& peaks = frame.getLanes().peaks[0];
    // A column covers 48,000 / 2,048 = 23.4 samples, so the first one holds the indices 0 to 22
    // after the bar line, and its peak is the last of these.
    EXPECT_FLOAT_EQ (peaks[0], ramp (24000 + 22));
    EXPECT_FLOAT_EQ (peaks[2047], ramp (71999));
    ASSERT_EQ (frame.getDrawTraces().size(), 1u);
    EXPECT_EQ (frame.getDrawTraces()[0].count, 2048);
}

TEST (ScopeFrame, TheRingEndsWhereThePublishedBlockEnds)
{
    // A host reports where a block starts; the ring holds the block through its last sample.
    // Kick-like onsets on the beat must land on the beat lines, not one block early.
    AggregatorScopeHub hub;
    // Claims the slot and feeds blocks directly, because this test is about the position a host
    // attaches to a block, which is the block's start.
    const int slot = hub.get().claimSlot ("Track");
    AudioDataSnapshot block;
    block.left.assign (4096, 0.0f);
    block.right.assign (4096, 0.0f);
    block.sampleRate = 48000;
    block.bpm = 120;
    block.isPlaying = true;
    constexpr int kBlock = 512;
    constexpr int kBlocks = 94; // 48,128 samples: the last block starts at sample 47,616
    for (int b = 0; b < kBlocks; ++b)
    {
        // The buffers are 4,096 samples long, but just the first 512 are filled and declared as
        // belonging to the block.
        block.numSamples = kBlock;
        // The block's first sample in beats, at 24,000 samples per beat. The last block reports
        // 47,616 / 24,000 = 1.984.
        block.ppqPosition = b * kBlock / 24000.0;
        for (int i = 0; i < kBlock; ++i)
            block.left[(size_t) i] = block.right[(size_t) i] = ramp ((std::uint64_t) (b * kBlock + i));
        test::feedBlock (hub.get(), slot, block);
    }

    ScopeFrame frame;
    frame.compute (hub.get(), overlayInputs (1));
    const auto& tb = frame.getTimebase();
    ASSERT_TRUE (tb.hasTraces);
    // The end beat is the last block's start plus its length: 48,128 / 24,000 = 2.0053, not the
    // reported 1.984.
    EXPECT_DOUBLE_EQ (tb.endBeat, kBlocks * kBlock / 24000.0);

    // Anchored at the bar line (sample 0): every sample since it spreads over the plot, so the
    // first column starts with the ring's oldest sample and the last ends with its newest.
    const auto& peaks = frame.getLanes().peaks[0];
    EXPECT_FLOAT_EQ (peaks[2047], ramp (kBlocks * kBlock - 1));
    // Taking the reported start for the end of the ring would anchor 47,616 samples back from its
    // newest one, at sample 512 and not at 0. The first column would then begin one block late, at
    // ramp (512).
    EXPECT_LT (peaks[0], ramp (kBlock));
}

TEST (ScopeFrame, TwoBarsShowTheNewestWindow)
{
    AggregatorScopeHub hub;
    const int slot = hub.add();
    ScopeTransport t;
    t.ppq = 6.0;
    t.barStart = 4.0;
    // Two bars of 4/4 make a window of 192,000 samples, so the oldest 8,000 of the 200,000 fall
    // outside. With more than one bar the view is not anchored to the bar line and shows the
    // newest full window.
    hub.feed (slot, 200000, ramp, t);

    ScopeFrame frame;
    frame.compute (hub.get(), overlayInputs (2));
    const auto& peaks = frame.getLanes().peaks[0];
    EXPECT_FLOAT_EQ (peaks[0], ramp (8000 + 92)); // 192,000 newest samples, 93.75 per column
    EXPECT_FLOAT_EQ (peaks[2047], ramp (199999));
    EXPECT_EQ (frame.getTimebase().visibleSamples, 192000);
}

//==============================================================================
// A click on every beat, played into a bar and drawn at one moment of it: the time base must
// describe the span the columns show, so that every click sits on its beat line.
struct MomentCase
{
    const char* name;
    int numerator, denominator;
    double bpm, rate;
    int bars;
    // Also sets how much is fed: the click signal starts at beat 0 and stops exactly here.
    double beatsIntoBar; ///< the play position, in beats after the bar line
    float zoom;
    double centre;
    // For one unzoomed bar the plot runs from the bar line to the play position. Zoomed views keep
    // a fixed slice of the pass whatever the position. TwoBarsZoomedInTheSecond: the bar line is
    // beat 12, the two-bar pass holding it runs from 8 to 16, and its slice 0.5 to 0.75 is beats
    // 12 to 14, hence 0 and 2. Two unzoomed bars end at the play position and reach back 8 beats,
    // hence -7 to 1.
    double firstBeat, lastBeat; ///< expected plot edges, in beats after the bar line
    friend void PrintTo (const MomentCase& c, std::ostream* os) { *os << c.name; }
};

// clang-format off
const MomentCase momentCases[] = {
    { "TwoPercentOfABar",        4, 4, 120, 48000, 1, 0.08, 1, 0.5,   0,    0.08 },
    { "TenPercentOfABar",        4, 4, 120, 48000, 1, 0.4,  1, 0.5,   0,    0.4 },
    { "HalfABar",                4, 4, 120, 48000, 1, 2.0,  1, 0.5,   0,    2.0 },
    { "NinetyPercentOfABar",     4, 4, 120, 48000, 1, 3.6,  1, 0.5,   0,    3.6 },
    { "TheBarsEnd",              4, 4, 120, 48000, 1, 4.0,  1, 0.5,   0,    4.0 },
    { "OddTempoAndRate",         4, 4, 133, 44100, 1, 2.7,  1, 0.5,   0,    2.7 },
    { "SixEightTwoThirds",       6, 8, 120, 48000, 1, 2.0,  1, 0.5,   0,    2.0 },
    // Zoomed: a fixed slice of the bar; what the playhead has not reached keeps the previous pass.
    { "ZoomedToTheLastQuarter",  4, 4, 120, 48000, 1, 3.6,  4, 0.875, 3.0,  4.0 },
    { "ZoomedToTheMiddle",       4, 4, 120, 48000, 1, 3.6,  2, 0.5,   1.0,  3.0 },
    { "ThreeNotchesEarly",       4, 4, 120, 48000, 1, 0.4,  5.8f, 0.5, 2.0 - 2.0 / 5.8f, 2.0 + 2.0 / 5.8f },
    { "ThreeNotchesAcrossThePlayhead", 4, 4, 120, 48000, 1, 2.1, 5.8f, 0.5, 2.0 - 2.0 / 5.8f, 2.0 + 2.0 / 5.8f },
    { "ThreeNotchesLate",        4, 4, 120, 48000, 1, 3.9,  5.8f, 0.5, 2.0 - 2.0 / 5.8f, 2.0 + 2.0 / 5.8f },
    { "NineNotchesEarly",        4, 4, 120, 48000, 1, 0.4,  195.0f, 0.5, 2.0 - 2.0 / 195.0f, 2.0 + 2.0 / 195.0f },
    { "NineNotchesLate",         4, 4, 120, 48000, 1, 3.9,  195.0f, 0.5, 2.0 - 2.0 / 195.0f, 2.0 + 2.0 / 195.0f },
    { "TwoBarsZoomedInTheSecond",4, 4, 120, 48000, 2, 1.0,  4, 0.625, 0.0,  2.0 },
    { "TwoBarsShowTheWindow",    4, 4, 120, 48000, 2, 1.0,  1, 0.5,  -7.0,  1.0 },
};
// clang-format on

class FrameMomentOfTheBar : public ::testing::TestWithParam<MomentCase>
{};

TEST_P (FrameMomentOfTheBar, GridAndTimebaseDescribeTheDrawnSpan)
{
    const auto& c = GetParam();
    const double spb = c.rate * 60.0 / c.bpm;
    const double beatsPerBar = 4.0 * c.numerator / c.denominator;
    const double barStart = 3.0 * beatsPerBar; // the fourth bar: the ring holds more than any window
    const double ppq = barStart + c.beatsIntoBar;
    // Sample 0 is beat 0, so sample k lies at beat k / spb and the last one fed is just before
    // ppq. That ties the click positions to the transport without a separate offset.
    const auto fed = (std::int64_t) std::llround (ppq * spb);
    // One for the sample nearest to a beat, zero elsewhere. At 133 BPM and 44.1 kHz a beat is
    // 19,894.74 samples, so beat 1 clicks at sample 19,895. A plain modulo would miss beats whose
    // length is not a whole number.
    auto click = [spb] (std::uint64_t k) { return (std::uint64_t) std::llround (std::round ((double) k / spb) * spb) == k ? 1.0f : 0.0f; };

    AggregatorScopeHub hub;
    const int slot = hub.add();
    ScopeTransport t;
    t.bpm = c.bpm;
    t.sampleRate = c.rate;
    t.numerator = c.numerator;
    t.denominator = c.denominator;
    t.ppq = ppq;
    t.barStart = barStart;
    hub.feed (slot, fed, click, t);

    auto in = overlayInputs (c.bars);
    in.viewZoom = c.zoom;
    in.viewCentre = c.centre;
    ScopeFrame frame;
    frame.compute (hub.get(), in);
    const auto& tb = frame.getTimebase();
    ASSERT_TRUE (tb.hasTraces);

    const double oneSample = 1.0 / spb;
    // The edges may be off by one sample, since the span is rounded to whole samples.
    EXPECT_NEAR (tb.endBeat, barStart + c.lastBeat, oneSample);
    EXPECT_NEAR (tb.visibleBeats, c.lastBeat - c.firstBeat, oneSample);
    EXPECT_NEAR (tb.visibleSamples, (c.lastBeat - c.firstBeat) * spb, 1.0);
    // Tighter than the check before it: sample count and beat span must agree with each other to
    // within rounding, whatever the expected edges are.
    EXPECT_NEAR (tb.visibleSamples, tb.visibleBeats * spb, 0.5);

    // Every beat line but one at the very right edge (its click is not played yet) has its click
    // in the column under it, and there is no click without a line.
    const auto& peaks = frame.getLanes().peaks[0];
    const double columnX = 1.0 / (double) (ScopeFrame::kColumns - 1);
    int linesWithClicks = 0, barLines = 0;
    for (const auto& line : frame.getGridLines())
    {
        // Turns the line's position, 0 at the left and 1 at the right, back into a beat using the
        // reported time base. Wrong figures there show up as bar lines on the wrong beats.
        const double beat = tb.endBeat - tb.visibleBeats + line.x * tb.visibleBeats;
        if (std::abs (std::fmod (beat - barStart, beatsPerBar)) < 1e-6)
        {
            ++barLines;
            EXPECT_FLOAT_EQ (line.alpha, 0.55f) << "bar line at x = " << line.x;
        }
        if (line.x > 1.0f - 1e-6f)
            continue;
        // The search reaches three columns either way, wider than the 1.5 columns allowed below. A
        // click that is slightly off is thus reported as misplaced and not as absent.
        const int near = (int) std::lround (line.x / columnX);
        int found = -1;
        for (int j = std::max (0, near - 3); j <= std::min (ScopeFrame::kColumns - 1, near + 3) && found < 0; ++j)
            if (peaks[(size_t) j] > 0.5f)
                found = j;
        ASSERT_GE (found, 0) << "no click under the line at x = " << line.x;
        EXPECT_LE (std::abs (found * columnX - line.x), 1.5 * columnX) << "line at x = " << line.x;
        ++linesWithClicks;
    }
    // Counts runs of high columns and not single ones, as a click can cover several. At zoom 195 a
    // bar of 4 beats shows 4 / 195 * 24,000 = 492 samples on 2,048 columns, about four columns to
    // a sample.
    int clicks = 0;
    for (int j = 0; j < ScopeFrame::kColumns; ++j)
        clicks += peaks[(size_t) j] > 0.5f && (j == 0 || peaks[(size_t) j - 1] <= 0.5f) ? 1 : 0;
    // The loop above proves a click for the lines; this equality proves the reverse, that no
    // further click is drawn away from a line.
    EXPECT_EQ (clicks, linesWithClicks);
    // Keeps the case from passing on an empty grid, where the loop has nothing to check.
    EXPECT_GE (linesWithClicks, 1);
    if (c.firstBeat == 0.0)
    {
        ASSERT_FALSE (frame.getGridLines().empty());
        // At the plot's left edge, within the half sample the stretch is rounded to.
        EXPECT_NEAR (frame.getGridLines().front().x, 0.0, 1.0 / tb.visibleSamples) << "the bar line at the left edge";
        EXPECT_GE (barLines, 1);
    }
}
INSTANTIATE_TEST_SUITE_P (Table, FrameMomentOfTheBar, ::testing::ValuesIn (momentCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (ScopeFrame, StoppedTimebaseLaneStartsAtARisingZeroCrossing)
{
    AggregatorScopeHub hub;
    // clock is the one playing slot. It stays out of the compared pair, so both drawn lanes belong
    // to stopped transports.
    const int clock = hub.add(), a = hub.add(), b = hub.add();
    ScopeTransport playing, stopped;
    stopped.playing = false;
    hub.feed (clock, 1000, ramp, playing);
    // 1,000 samples below zero, then 3,000 above: the window starts at the crossing.
    hub.feed (
        a, 4000, [] (std::uint64_t k) { return k < 1000 ? -0.5f : 0.5f; }, stopped);
    hub.feed (
        b, 4000, [] (std::uint64_t) { return 0.25f; }, stopped);

    auto in = overlayInputs (1);
    in.compareMode = true;
    in.compareA = a;
    in.compareB = b;
    ScopeFrame frame;
    frame.compute (hub.get(), in);
    ASSERT_EQ (frame.getTimebase().laneCount, 2);
    // A window that started before sample 1,000 would put -0.5 into the first columns. Lane 0 is
    // slot a, the one with the crossing; b is constant and has none.
    for (float v : frame.getLanes().peaks[0])
        ASSERT_EQ (v, 0.5f);
    // The plot's width is the 3,000 samples from the crossing, not the bar window.
    EXPECT_EQ (frame.getTimebase().visibleSamples, 3000);
    EXPECT_DOUBLE_EQ (frame.getTimebase().visibleBeats, 3000.0 / 24000.0);
}

TEST (ScopeFrame, SumInOverlayAddsPolaritySignedColumns)
{
    AggregatorScopeHub hub;
    const int a = hub.add(), b = hub.add(), c = hub.add();
    hub.feed (a, 20000, [] (std::uint64_t) { return 0.1f; });
    hub.feed (b, 20000, [] (std::uint64_t) { return 0.2f; });
    hub.feed (c, 20000, [] (std::uint64_t) { return 0.4f; });
    // The inversion already shows in the lane's own peaks, as -0.4, and the sum is built from
    // those signed values.
    hub.get().slots[(size_t) c].polarityInverted = true;
    hub.get().setVGain (b, 4.0f); // display gains stay out of the sum

    auto in = overlayInputs();
    in.sum = true;
    ScopeFrame frame;
    frame.compute (hub.get(), in);
    // Three slots plus the sum, which comes last in the list.
    ASSERT_EQ (frame.getDrawTraces().size(), 4u);
    const auto& sum = frame.getDrawTraces().back();
    EXPECT_EQ (sum.count, 2048);
    EXPECT_FLOAT_EQ (sum.width, 19.0f / 13.0f);
    EXPECT_FLOAT_EQ (sum.a, 0.92f);
    EXPECT_FLOAT_EQ (frame.getLanes().peaks[2][2047], -0.4f);
    // The sum is divided by the square root of the lane count: -0.1 / 1.732 = -0.058. Had the
    // display gain of 4 been applied, b would have entered as 0.8 and turned the result positive.
    EXPECT_NEAR (sum.data[2047], (0.1f + 0.2f - 0.4f) / std::sqrt (3.0f), 1e-6f);
    EXPECT_FLOAT_EQ (frame.getDrawTraces()[1].gain, 4.0f);

    // sum refers into the frame's trace list, so it must not be read after the next compute, which
    // builds that list again.
    in.mode = 1; // lanes: never a sum
    frame.compute (hub.get(), in);
    EXPECT_EQ (frame.getDrawTraces().size(), 3u);
    EXPECT_EQ (frame.getMode(), LayerScopeRenderer::Mode::Lanes);
}

TEST (ScopeFrame, OnlyTheFirstSixteenShownSlotsBecomeLanes)
{
    AggregatorScopeHub hub;
    for (int i = 0; i < 17; ++i)
        hub.feed (hub.add(), 100, ramp);
    // Seventeen slots less this one leave sixteen lanes. Up to lane 2 lane and slot numbers agree;
    // from lane 3 on the slot is one higher, so lane 15 holds slot 16.
    hub.get().slots[3].shownInLayers = false;

    ScopeFrame frame;
    frame.compute (hub.get(), overlayInputs());
    ASSERT_EQ (frame.getTimebase().laneCount, 16);
    EXPECT_EQ (frame.getLanes().slots[2], 2);
    EXPECT_EQ (frame.getLanes().slots[3], 4); // the hidden slot is left out
    EXPECT_EQ (frame.getLanes().slots[15], 16);
}

TEST (ScopeFrame, CompareModeDrawsExactlyThePairWhileBothAreActive)
{
    AggregatorScopeHub hub;
    const int s0 = hub.add(), s1 = hub.add(), s2 = hub.add();
    for (int s : { s0, s1, s2 })
        hub.feed (s, 1000, ramp);
    hub.get().slots[(size_t) s2].shownInLayers = false;

    auto in = overlayInputs();
    in.compareMode = true;
    // The pair is given in reverse slot order, which shows that lanes follow A then B and not the
    // slot numbers.
    in.compareA = s2;
    in.compareB = s0;
    ScopeFrame frame;
    frame.compute (hub.get(), in);
    ASSERT_EQ (frame.getTimebase().laneCount, 2);
    EXPECT_EQ (frame.getLanes().slots[0], s2); // hidden, but one of the pair
    EXPECT_EQ (frame.getLanes().slots[1], s0);

    // Compare mode stays switched on in the inputs. Once one of the pair is gone, the frame falls
    // back to the normal selection, and s1, which was not part of the pair, appears.
    hub.get().releaseSlot (s2);
    frame.compute (hub.get(), in);
    ASSERT_EQ (frame.getTimebase().laneCount, 2); // every shown active slot instead
    EXPECT_EQ (frame.getLanes().slots[0], s0);
    EXPECT_EQ (frame.getLanes().slots[1], s1);
}

TEST (ScopeFrame, MarkersAreClearedWhenBarsChangeAndOnFreezeAndThaw)
{
    AggregatorScopeHub hub;
    const int slot = hub.add();
    hub.feed (slot, 1000, ramp);
    // One frame is used throughout: the clear request depends on the bars and the frozen state of
    // the previous compute, so a fresh frame per step would test nothing.
    ScopeFrame frame;
    auto in = overlayInputs (1);

    frame.compute (hub.get(), in);
    EXPECT_FALSE (frame.shouldClearAlignMarkers()); // first live frame
    frame.compute (hub.get(), in);
    EXPECT_FALSE (frame.shouldClearAlignMarkers());
    // The request lasts for a single compute. The repeated call with the same bars must report
    // false again, otherwise new markers would be wiped on the next frame.
    in.bars = 2;
    frame.compute (hub.get(), in);
    EXPECT_TRUE (frame.shouldClearAlignMarkers());
    frame.compute (hub.get(), in);
    EXPECT_FALSE (frame.shouldClearAlignMarkers());

    ScopeTransport stopped;
    stopped.playing = false;
    // Changes the transport without feeding samples. Stopping the sole slot freezes the view, and
    // its one lane is held in the frozen capture.
    hub.setTransport (slot, stopped);
    frame.compute (hub.get(), in);
    EXPECT_TRUE (frame.shouldClearAlignMarkers());
    EXPECT_TRUE (frame.getTimebase().frozen);
    EXPECT_EQ (frame.getFrozenCapture().getCount(), 1);
    frame.compute (hub.get(), in);
    EXPECT_FALSE (frame.shouldClearAlignMarkers());

    // A default transport is a playing one, so this thaws the view, which counts as a change just
    // like freezing did.
    hub.setTransport (slot, {});
    frame.compute (hub.get(), in);
    EXPECT_TRUE (frame.shouldClearAlignMarkers());
    EXPECT_FALSE (frame.getTimebase().frozen);
}

TEST (ScopeFrame, PublishesTheAlignSnapshotOnlyWhenAsked)
{
    AggregatorScopeHub hub;
    const int a = hub.add(), b = hub.add();
    hub.feed (a, 5000, ramp);
    hub.feed (b, 5000, [] (std::uint64_t) { return -0.25f; });
    hub.get().setVGain (b, 2.0f);

    auto in = overlayInputs();
    in.publishAlignSnapshot = true;
    ScopeFrame frame;
    frame.compute (hub.get(), in);
    ASSERT_TRUE (frame.hasAlignSnapshot());
    const auto& s = frame.getAlignSnapshot();
    EXPECT_TRUE (s.valid);
    EXPECT_EQ (s.traceCount, 2);
    EXPECT_EQ (s.slots[1], b);
    // The peaks match those of the drawn lanes, while the display gain travels beside them in
    // gains instead of being multiplied in.
    EXPECT_EQ (s.peaks[1], frame.getLanes().peaks[1]);
    EXPECT_EQ (s.lowEnvelope[0].size(), 2048u);
    EXPECT_FLOAT_EQ (s.gains[1], 2.0f);
    EXPECT_EQ (s.visibleSamples, frame.getTimebase().visibleSamples);
    // Entries past traceCount are left empty with a gain of 0, so a reader has to stop at
    // traceCount.
    EXPECT_TRUE (s.peaks[2].empty());
    EXPECT_FLOAT_EQ (s.gains[2], 0.0f);

    // The request holds for one compute. Without it the earlier snapshot is no longer offered, so
    // stale data cannot be picked up.
    in.publishAlignSnapshot = false;
    frame.compute (hub.get(), in);
    EXPECT_FALSE (frame.hasAlignSnapshot());
}

TEST (ScopeFrame, PlacesTheScopeBesideTheSidebarAndBelowTheStrip)
{
    AggregatorScopeHub hub;
    ScopeFrame frame;
    auto in = overlayInputs();
    // In points, and handed over through compute, which therefore has to run before placeScope can
    // use a new height.
    in.stripHeightPts = 164.0f;
    frame.compute (hub.get(), in);
    // Takes and returns pixels: the strip's 164 points at scale 2 put the top at 328, leaving
    // 1,440 - 328 = 1,112 of height.
    const auto area = frame.placeScope (2200, 1440, 2.0f);
    EXPECT_FLOAT_EQ (area.x, 520.0f);
    EXPECT_FLOAT_EQ (area.y, 328.0f);
    EXPECT_FLOAT_EQ (area.width, 1680.0f);
    EXPECT_FLOAT_EQ (area.height, 1112.0f);
    EXPECT_TRUE (area.drawable);
    // The time base's layout is in points: 1,680 / 2 = 840 wide and 1,112 / 2 = 556 high, less the
    // plot insets.
    EXPECT_FLOAT_EQ (frame.getTimebase().plotWidth, 840.0f - 24.0f);
    EXPECT_FLOAT_EQ (frame.getTimebase().plotHeight, 556.0f - 56.0f);

    in.stripHeightPts = std::numeric_limits<float>::quiet_NaN(); // falls back to the hint strip
    frame.compute (hub.get(), in);
    // A scale of 0 must not collapse the offset to 0; the strip keeps its height of 118.
    EXPECT_FLOAT_EQ (frame.placeScope (1100, 720, 0.0f).y, 118.0f);
    // 100 pixels of height are less than the strip alone needs, so nothing remains to draw in.
    EXPECT_FALSE (frame.placeScope (1100, 100, 1.0f).drawable);
}
TEST (ScopeFrame, SurvivesHostileTransportsSamplesAndInputs)
{
    // A fixed seed makes a failing round repeat on the next run of the same build.
    std::mt19937 rng (42);
    const double specials[] = { 0.0, -1.0, 1.0, 1e-300, 1e300, std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), kFrameNaN, 120.0, 48000.0, 7.5 };
    // About one pick in three is scaled by 0 to 999. An infinity times 0 gives NaN, so the
    // products add further odd values to those in the list.
    auto pick = [&] { return specials[rng() % std::size (specials)] * ((rng() % 3 == 0) ? (double) (rng() % 1000) : 1.0); };

    AggregatorScopeHub hub;
    for (int i = 0; i < 4; ++i)
        hub.add();
    // Hub, frame and renderer live through the 120 rounds, so what one round leaves behind is
    // input to the next.
    ScopeFrame frame;
    LayerScopeRenderer renderer;
    for (int it = 0; it < 120; ++it)
    {
        for (int s = 0; s < 4; ++s)
        {
            ScopeTransport t;
            t.sampleRate = pick();
            t.bpm = pick();
            t.ppq = pick();
            t.barStart = pick();
            t.numerator = (int) (rng() % 40) - 5;
            t.denominator = (int) (rng() % 40) - 5;
            t.playing = rng() % 2 == 0;
            const auto wild = (float) specials[rng() % std::size (specials)];
            // Between 0 and 4,096 samples, an empty feed included, with the odd value at indices
            // divisible by 97 in a sine.
            hub.feed (
                s, (std::int64_t) (rng() % 4097), [&] (std::uint64_t k) { return k % 97 == 0 ? wild : std::sin ((float) k * 0.1f); }, t);
        }
        ScopeFrameInputs in;
        in.hasSidebar = rng() % 4 != 0;
        in.mode = (int) (rng() % 3) - 1;
        in.sum = rng() % 2 == 0;
        in.freeze = rng() % 5 == 0;
        in.bars = (int) (rng() % 20) - 3;
        // fmin holds 1e300 and infinity down to 1e30, which a float can represent. It also returns
        // the other operand for NaN, so a NaN zoom arrives as 1e30; the centre below is passed on
        // uncapped and can be NaN.
        in.viewZoom = (float) std::fmin (pick(), 1e30);
        in.viewCentre = pick();
        in.compareMode = rng() % 2 == 0;
        // From -6 to 133 with four slots in use, so most picks name a slot that is not there.
        in.compareA = (int) (rng() % 140) - 6;
        in.compareB = (int) (rng() % 140) - 6;
        in.stripHeightPts = (float) std::fmin (pick(), 1e30);
        frame.compute (hub.get(), in);
        const auto area = frame.placeScope ((int) (rng() % 3000) - 10, (int) (rng() % 2000) - 10, (float) std::fmin (pick(), 1e30));
        // Runs even when the area is not drawable, so the renderer has to cope with odd sizes too.
        renderer.buildDrawList (area.x, area.y, area.width, area.height, frame.getDrawTraces(), frame.getGridLines(), frame.getMode(), 1.0f);
        // Beyond getting through without a crash, the results must stay bounded: four slots give
        // at most four lanes.
        ASSERT_LE (frame.getTimebase().laneCount, 4);
        ASSERT_LE (frame.getGridLines().size(), 4096u);
    }
}
} // namespace
} // namespace lumenoid

namespace lumenoid
{
namespace
{
//==============================================================================
TEST (ScopeLivePass, SplitsTheSliceAtThePlayhead)
{
    // One bar at 120 BPM and 48 kHz, zoomed to the middle half; the playhead half-way through it.
    const auto range = ScopeWindowPlacement::Range::fromView (2.0f, 0.5);
    // The middle half of the bar from beat 12 is beats 13 to 15, and the playhead at 14 cuts it in
    // two.
    const auto p = ScopeLivePass::slice (14.0, 12.0, 4.0, 4.0, 24000.0, range);
    ASSERT_TRUE (p.valid);
    EXPECT_DOUBLE_EQ (p.endBeat, 15.0);
    EXPECT_DOUBLE_EQ (p.visibleBeats, 2.0);
    EXPECT_EQ (p.visibleSamples, 48000);
    // Beats 13..14 of this pass, then 14..15 of the previous pass (one bar earlier).
    EXPECT_EQ (p.parts[0].fromPlayhead, -24000);
    // fromPlayhead is the offset of a part's first sample, negative for the past. Beat 13 is one
    // beat back, hence -24,000.
    EXPECT_EQ (p.parts[0].count, 24000);
    EXPECT_EQ (p.parts[0].firstColumn, 0);
    EXPECT_EQ (p.parts[0].columnCount, 1024);
    // Beat 14 of the previous pass is beat 10, four beats or 96,000 samples before the playhead.
    // The two parts meet at column 1,024 without a gap.
    EXPECT_EQ (p.parts[1].fromPlayhead, -96000);
    EXPECT_EQ (p.parts[1].count, 24000);
    EXPECT_EQ (p.parts[1].firstColumn, 1024);
    EXPECT_EQ (p.parts[1].columnCount, 1024);
}

TEST (ScopeLivePass, TheWholeViewAndBadInputsAreNoSlice)
{
    const auto whole = ScopeWindowPlacement::Range::fromView (1.0f, 0.5);
    const auto zoomed = ScopeWindowPlacement::Range::fromView (4.0f, 0.5);
    // Zoom 1 is refused on purpose: an unzoomed bar is drawn from the bar line to the playhead,
    // not pieced together from two passes.
    EXPECT_FALSE (ScopeLivePass::slice (2.0, 0.0, 4.0, 4.0, 24000.0, whole).valid);
    EXPECT_FALSE (ScopeLivePass::slice (kFrameNaN, 0.0, 4.0, 4.0, 24000.0, zoomed).valid);
    EXPECT_FALSE (ScopeLivePass::slice (2.0, 0.0, 0.0, 4.0, 24000.0, zoomed).valid);
    EXPECT_FALSE (ScopeLivePass::slice (2.0, 0.0, 4.0, 4.0, 0.0, zoomed).valid);
    // A bar start the playhead has left behind: the pass holding the playhead.
    const auto p = ScopeLivePass::slice (9.0, 0.0, 4.0, 4.0, 24000.0, zoomed);
    ASSERT_TRUE (p.valid);
    EXPECT_DOUBLE_EQ (p.endBeat, 10.5);
}

TEST (ScopeFrame, AZoomedLiveViewIsNeverFlatWhileThePlayheadIsOutsideIt)
{
    // A click on every beat; three wheel notches around the bar's middle, at every moment of the bar.
    const double spb = 24000.0;
    // A beat is a whole number of samples here, so a modulo is enough to place the clicks.
    auto click = [spb] (std::uint64_t k) { return k % (std::uint64_t) spb == 0 ? 1.0f : 0.0f; };
    for (const double into : { 0.05, 0.5, 1.0, 1.7, 2.0, 2.2, 3.0, 3.95 })
    {
        SCOPED_TRACE (into);
        AggregatorScopeHub hub;
        const int slot = hub.add();
        ScopeTransport t;
        t.barStart = 8.0;
        t.ppq = 8.0 + into;
        // At 2.0 into the bar the click of beat 10 is the very next sample and not yet fed, so the
        // one shown must come from beat 6, a bar earlier. At 2.2 it has been played and comes from
        // this pass.
        hub.feed (slot, (std::int64_t) std::llround (t.ppq * spb), click, t);
        auto in = overlayInputs (1);
        in.viewZoom = 5.8f;
        ScopeFrame frame;
        frame.compute (hub.get(), in);
        const auto& tb = frame.getTimebase();
        ASSERT_TRUE (tb.hasTraces);
        // The left edge is the same for the eight moments: the bar's middle, beat 10, less half
        // the width of 4 / 5.8 beats.
        EXPECT_NEAR (tb.endBeat - tb.visibleBeats, 10.0 - 2.0 / 5.8, 1e-4);
        const auto& peaks = frame.getLanes().peaks[0];
        const auto top = std::max_element (peaks.begin(), peaks.end());
        ASSERT_GT (*top, 0.5f) << "the beat's click, from this pass or the previous one";
        // max_element yields the first of equal peaks, so a click that covers several columns is
        // measured at its left end; two columns of tolerance allow for that.
        EXPECT_NEAR ((double) (top - peaks.begin()) / 2047.0, 0.5, 2.0 / 2047.0) << "on the beat line in the middle";
    }
}
} // namespace
} // namespace lumenoid
