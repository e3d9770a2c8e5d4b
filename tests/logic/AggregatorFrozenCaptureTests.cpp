/*
 * Checks what a frame keeps once the scope is frozen: which slots and how many samples are
 * captured, and how later views are drawn from them. Each test feeds audio into an isolated hub
 * and then calls compute() with freeze set. The first such call fills the capture; further calls
 * on the same ScopeFrame draw from it again, whatever has happened to the hub's rings or polarity
 * since. The order of feeding, computing and changing the hub therefore decides what a test
 * proves. Unless a test sets its own transport, a beat is 24,000 samples and a bar 96,000 (120
 * BPM, 48 kHz, 4/4).
 */
#include "AggregatorScopeHub.h"

#include "layers/aggregator/logic/ScopeFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace lumenoid
{
namespace
{
using test::AggregatorScopeHub;
using test::ScopeTransport;

using test::ramp;

// Freeze is on from the start, so the first compute() of a new frame captures straight from the
// hub's rings, with no live frame before it.
ScopeFrameInputs frozenInputs (int bars = 1) { return test::scopeInputs (bars, true); }

TEST (FrozenCapture, TakesTheSixteenLowestShownSlots)
{
    AggregatorScopeHub hub;
    for (int i = 0; i < 20; ++i)
        hub.feed (hub.add(), 100, ramp);
    // Hiding slot 1 leaves a gap low in the order: 0 and 2 to 16 make sixteen, and slots 17 to 19
    // are left out although they are shown.
    hub.get().slots[1].shownInLayers = false;

    ScopeFrame frame;
    frame.compute (hub.get(), frozenInputs());
    const auto& capture = frame.getFrozenCapture();
    ASSERT_EQ (capture.getCount(), 16);
    // getSlot() maps a capture index to a hub slot. Past the gap the two differ by one, so index
    // 15 is slot 16.
    EXPECT_EQ (capture.getSlot (0), 0);
    EXPECT_EQ (capture.getSlot (1), 2);
    EXPECT_EQ (capture.getSlot (15), 16);
    EXPECT_EQ (capture.getColour (0), kLayerPalette[0]);
    EXPECT_EQ (frame.getTimebase().laneCount, 16);
}

TEST (FrozenCapture, BakesThePolarityIn)
{
    AggregatorScopeHub hub;
    const int slot = hub.add();
    // A left of 0.2 and a right of 0.4 average to 0.3, so the -0.3 expected below shows both the
    // mono mix and the flip.
    hub.feed (
        slot, 1000, [] (std::uint64_t) { return 0.2f; }, {}, [] (std::uint64_t) { return 0.4f; });
    // Must be set before the first compute(), because the sign is applied when the capture is
    // taken.
    hub.get().slots[(size_t) slot].polarityInverted = true;

    ScopeFrame frame;
    frame.compute (hub.get(), frozenInputs());
    const auto& capture = frame.getFrozenCapture();
    ASSERT_EQ (capture.getSampleCount (0), 1000);
    EXPECT_FLOAT_EQ (capture.getSample (0, 0), -0.3f);
    // At 46.875 samples a column, 1,000 samples fill only about 21 of the 2,048 columns, so the
    // check reads the last one, where the newest samples are.
    EXPECT_FLOAT_EQ (frame.getLanes().peaks[0][2047], -0.3f);

    hub.get().slots[(size_t) slot].polarityInverted = false; // changes nothing until the next freeze
    frame.compute (hub.get(), frozenInputs());
    EXPECT_FLOAT_EQ (frame.getLanes().peaks[0][2047], -0.3f);
}

TEST (FrozenCapture, EightBarsAreCapturedAndOneIsShown)
{
    AggregatorScopeHub hub;
    const int slot = hub.add();
    ScopeTransport t;
    t.ppq = 33.0;
    t.barStart = 32.0;
    hub.feed (slot, 800000, ramp, t);

    ScopeFrame frame;
    frame.compute (hub.get(), frozenInputs (1));
    const auto& capture = frame.getFrozenCapture();
    // Eight bars of 96,000 samples are kept although one is asked for, so the capture starts at
    // sample 32,000 of the 800,000 fed.
    ASSERT_EQ (capture.getSampleCount (0), 768000);
    EXPECT_FLOAT_EQ (capture.getSample (0, 0), ramp (800000 - 768000));
    const auto& tb = frame.getTimebase();
    EXPECT_TRUE (tb.frozen);
    EXPECT_EQ (tb.visibleSamples, 96000);
    // The frozen view reaches a whole bar back from the end, beats 29 to 33, and does not start at
    // the bar line on beat 32.
    EXPECT_DOUBLE_EQ (tb.endBeat, 33.0);
    EXPECT_DOUBLE_EQ (tb.barAnchorBeat, 32.0);
    const auto& peaks = frame.getLanes().peaks[0];
    EXPECT_FLOAT_EQ (peaks[2047], ramp (799999));
    EXPECT_FLOAT_EQ (peaks[0], ramp (800000 - 96000 + 45)); // 46.875 samples per column: 0..45
}

TEST (FrozenCapture, SlowTempoIsLimitedToTheRing)
{
    AggregatorScopeHub hub;
    const int slot = hub.add();
    ScopeTransport t;
    t.bpm = 60;
    t.numerator = 3;
    hub.feed (slot, 800000, ramp, t); // eight bars would be 1,152,000 samples
    ScopeFrame frame;
    frame.compute (hub.get(), frozenInputs (8));
    // At 60 BPM in 3/4 a bar is 144,000 samples, so the 768,000 kept hold five and a third bars.
    EXPECT_EQ (frame.getFrozenCapture().getSampleCount (0), 768000);
    EXPECT_DOUBLE_EQ (frame.getFrozenCapture().getBeatsPerBar(), 3.0);
    // The view shrinks with the capture instead of spanning the eight bars asked for.
    EXPECT_EQ (frame.getTimebase().visibleSamples, 768000);
}

TEST (FrozenCapture, ComparePairNeedsBothCaptured)
{
    AggregatorScopeHub hub;
    const int s0 = hub.add(), s1 = hub.add(), s2 = hub.add();
    for (int s : { s0, s1, s2 })
        hub.feed (s, 1000, ramp);
    hub.get().slots[(size_t) s2].shownInLayers = false; // not captured

    auto in = frozenInputs();
    in.compareMode = true;
    // The pair is given against slot order, so s1 lands in lane 0 only if the compare order
    // decides.
    in.compareA = s1;
    in.compareB = s0;
    ScopeFrame frame;
    frame.compute (hub.get(), in);
    ASSERT_EQ (frame.getTimebase().laneCount, 2);
    EXPECT_EQ (frame.getLanes().slots[0], s1); // A first
    EXPECT_EQ (frame.getLanes().slots[1], s0);

    // Compare mode stays on, but one half of the pair is not in the capture, so the lanes return
    // to slot order.
    in.compareB = s2;
    frame.compute (hub.get(), in);
    ASSERT_EQ (frame.getTimebase().laneCount, 2); // every captured track instead
    EXPECT_EQ (frame.getLanes().slots[0], s0);
    EXPECT_EQ (frame.getLanes().slots[1], s1);
}

TEST (FrozenCapture, AReleasedTrackStaysWithGainOne)
{
    AggregatorScopeHub hub;
    const int s0 = hub.add(), s1 = hub.add();
    hub.feed (s0, 1000, ramp);
    hub.feed (s1, 1000, ramp);
    // A gain of 2 makes the later 1 telling: the gain follows the hub's slot, while the samples
    // stay in the capture.
    hub.get().setVGain (s1, 2.0f);

    ScopeFrame frame;
    frame.compute (hub.get(), frozenInputs());
    EXPECT_FLOAT_EQ (frame.getDrawTraces()[1].gain, 2.0f);
    hub.get().releaseSlot (s1);
    frame.compute (hub.get(), frozenInputs());
    ASSERT_EQ (frame.getTimebase().laneCount, 2);
    EXPECT_FLOAT_EQ (frame.getDrawTraces()[1].gain, 1.0f);
    EXPECT_FLOAT_EQ (frame.getLanes().peaks[1][2047], ramp (999));
}

TEST (FrozenCapture, ZoomShowsTheNewestQuarterOverEveryColumn)
{
    AggregatorScopeHub hub;
    const int slot = hub.add();
    ScopeTransport t;
    t.ppq = 40.0;
    hub.feed (slot, 800000, ramp, t);

    auto in = frozenInputs (1);
    ScopeFrame frame;
    frame.compute (hub.get(), in);
    // Plain auto makes a copy, which is needed because the next compute() draws the same frame's
    // lanes again.
    const auto whole = frame.getLanes().peaks[0];
    in.viewZoom = 4.0f;
    // Zoom 4 shows a quarter of the bar; around 0.875 that is 0.75 to 1.0, the last beat, from 39
    // to 40.
    in.viewCentre = 0.875;
    frame.compute (hub.get(), in);
    const auto& tb = frame.getTimebase();
    EXPECT_DOUBLE_EQ (tb.visibleBeats, 1.0);
    EXPECT_DOUBLE_EQ (tb.endBeat, 40.0);
    EXPECT_EQ (tb.visibleSamples, 24000);
    const auto& peaks = frame.getLanes().peaks[0];
    EXPECT_FLOAT_EQ (peaks[0], ramp (800000 - 24000 + 10)); // 11.72 samples per column
    EXPECT_FLOAT_EQ (peaks[2047], ramp (799999));
    EXPECT_NE (peaks, whole);

    in.viewZoom = 1.0f; // back to the whole view: the same columns as before
    in.viewCentre = 0.5;
    frame.compute (hub.get(), in);
    EXPECT_EQ (frame.getLanes().peaks[0], whole);
}

TEST (FrozenCapture, KeepsItsPictureWhileTheRingMovesOn)
{
    // FREEZE while the host plays: the slot's ring is overwritten after the capture, and every
    // view of the capture, narrow (samples read back) or wide (summaries), stays as it was.
    AggregatorScopeHub hub;
    const int slot = hub.add();
    hub.feed (slot, 800000, ramp);

    ScopeFrame frame;
    auto in = frozenInputs (8);
    // Freeze stays on in the shared inputs, so a call only moves the window. make_pair copies the
    // columns, so earlier results outlive the next compute().
    auto columnsAt = [&] (float zoom, double centre) {
        in.viewZoom = zoom;
        in.viewCentre = centre;
        frame.compute (hub.get(), in);
        return std::make_pair (frame.getLanes().peaks[0], frame.getLanes().lowEnvelope[0]);
    };
    const auto wide = columnsAt (1.0f, 0.5);
    // The window covers about samples 70,800 to 82,800 of the capture, near its old end, which new
    // audio overwrites first in the ring.
    const auto narrow = columnsAt (64.0f, 0.1); // 12,000 samples: every sample and envelope read back

    hub.feed (slot, 400000, [] (std::uint64_t) { return -0.9f; });
    EXPECT_EQ (columnsAt (1.0f, 0.5), wide);
    EXPECT_EQ (columnsAt (64.0f, 0.1), narrow);
    // The ramp is positive, so this shows that the narrow comparison was not between two empty
    // views.
    EXPECT_GT (narrow.first[0], 0.0f);
}

TEST (FrozenCapture, FreezingALiveViewReusesItsLanesAndMatchesAFreshCapture)
{
    AggregatorScopeHub hub;
    const int s0 = hub.add(), s1 = hub.add();
    // Loud for 3,000 of every 9,000 samples and quiet for the rest, which gives the low envelope a
    // changing level to follow.
    auto wave = [] (std::uint64_t k) { return (float) std::sin ((double) k * 0.003) * (k % 9000 < 3000 ? 1.0f : 0.2f); };
    hub.feed (s0, 150000, wave);
    hub.feed (s1, 150000, wave);
    hub.get().slots[(size_t) s1].polarityInverted = true;

    ScopeFrame wasLive;
    wasLive.compute (hub.get(), test::scopeInputs (4, false));
    wasLive.compute (hub.get(), test::scopeInputs (4, true)); // freezes from the live lanes
    // Nothing is fed between the two captures; otherwise they would hold different samples and
    // could not be compared.
    ScopeFrame fresh;
    fresh.compute (hub.get(), test::scopeInputs (4, true)); // freezes from the rings

    ASSERT_EQ (wasLive.getFrozenCapture().getCount(), 2);
    for (int lane = 0; lane < 2; ++lane)
    {
        SCOPED_TRACE ("lane " + std::to_string (lane));
        EXPECT_EQ (wasLive.getFrozenCapture().getSampleCount (lane), fresh.getFrozenCapture().getSampleCount (lane));
        EXPECT_EQ (wasLive.getLanes().peaks[(size_t) lane], fresh.getLanes().peaks[(size_t) lane]);
        EXPECT_EQ (wasLive.getLanes().lowEnvelope[(size_t) lane], fresh.getLanes().lowEnvelope[(size_t) lane]);
    }
    // Both slots hold the same wave, so the product of their newest columns is negative only if
    // exactly one is flipped.
    EXPECT_LT (wasLive.getLanes().peaks[1][2047] * wasLive.getLanes().peaks[0][2047], 0.0f); // the flip is baked in
}

TEST (FrozenCapture, AShortTrackIsDrawnAtTheRightEnd)
{
    AggregatorScopeHub hub;
    const int slot = hub.add();
    hub.feed (slot, 48000, [] (std::uint64_t) { return 0.5f; }); // half of one bar
    ScopeFrame frame;
    frame.compute (hub.get(), frozenInputs (1));
    const auto& peaks = frame.getLanes().peaks[0];
    // 48,000 samples at 46.875 a column fill exactly the right 1,024 columns; column 1023 lies
    // before the first sample and stays at 0.
    EXPECT_FLOAT_EQ (peaks[1023], 0.0f);
    EXPECT_FLOAT_EQ (peaks[1024], 0.5f);
    EXPECT_FLOAT_EQ (peaks[2047], 0.5f);
}
} // namespace
} // namespace lumenoid
