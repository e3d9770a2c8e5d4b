/*
 * Exercises SpectrumFrame through the test hub: which slots reach the render list, how their live,
 * RMS and peak rows evolve, and what a freeze holds. The tests feed tones into hub slots, call
 * compute once per frame with a view state, then read the results. The render list goes by
 * position, while rows are kept per hub slot and restart from zero when a slot leaves and rejoins.
 * Rows, peaks and captures carry over between compute calls, so the number and order of frames
 * matter. The last two tests cover the view state's one-shot requests and the choice of row.
 */
#include "SpectrumTestHub.h"

#include "layers/spectrum/logic/SpectrumFrame.h"
#include "layers/spectrum/logic/SpectrumSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace lumenoid
{
namespace
{
using test::SpectrumTestHub;
using test::Tone;
using test::viewOf;
using Mode = SpectrumEnergyMode;

// With 256 logarithmic columns from 20 Hz to 20 kHz, 1000 Hz lies at 256 * log (50) / log (1000) =
// 144.98, right at the lower edge of this column, so the tone shows strongly here.
constexpr int kOneKColumn = 145;

// Both ends are inclusive, so the defaults cover all 256 columns. The search starts from 0, the
// level of silence.
float maxOf (const float* row, int from = 0, int to = 255)
{
    float m = 0;
    for (int i = from; i <= to; ++i)
        m = std::max (m, row[i]);
    return m;
}

//==============================================================================
TEST (SpectrumFrameLive, SixtyThreeSamplesAreNotShownSixtyFourAre)
{
    SpectrumTestHub hub;
    const int a = hub.addTone ({}, 63);
    const int b = hub.addTone ({}, 64);
    SpectrumFrame frame;
    frame.compute (hub.get(), viewOf());
    ASSERT_EQ (frame.getRenderList().size(), 1u);
    EXPECT_EQ (frame.getTraceSlot (0), b);
    // One more sample brings the slot from 63 to 64, the smallest count that is shown.
    hub.play (a, {}, 1);
    frame.compute (hub.get(), viewOf());
    EXPECT_EQ (frame.getRenderList().size(), 2u);
}

TEST (SpectrumFrameLive, HiddenInactiveAndSeventeenthAreLeftOut)
{
    SpectrumTestHub hub;
    // Nineteen slots less the hidden 2 and the released 5 leave 17 candidates. The list holds 16,
    // taken in slot order, so slot 18 is the one left out.
    for (int i = 0; i < 19; ++i)
        hub.addTone ({ 200.0 + 50 * i });
    hub.setShown (2, false);
    hub.get().releaseSlot (5);
    SpectrumFrame frame;
    frame.compute (hub.get(), viewOf());
    ASSERT_EQ (frame.getRenderList().size(), 16u);
    std::vector<int> slots;
    for (int i = 0; i < 16; ++i)
        slots.push_back (frame.getTraceSlot (i));
    EXPECT_EQ (slots, (std::vector<int> { 0, 1, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 }));
}

TEST (SpectrumFrameLive, TraceCarriesColourNameAndSlot)
{
    SpectrumTestHub hub;
    const int slot = hub.addTone ({});
    // The colour is packed as ARGB: red 0xff, green 0x40 = 64, blue 0x20 = 32. Its alpha byte 0x80
    // has no effect, since a live trace has alpha 1.
    hub.get().setColour (slot, 0x80ff4020, true);
    const std::string longName (80, 'n');
    hub.get().setName (slot, longName, true);
    SpectrumFrame frame;
    frame.compute (hub.get(), viewOf());
    const auto& t = frame.getRenderList().at (0);
    EXPECT_TRUE (t.visible);
    EXPECT_EQ (t.alpha, 1.0f);
    EXPECT_FLOAT_EQ (t.red, 1.0f);
    EXPECT_FLOAT_EQ (t.green, 64 / 255.0f);
    EXPECT_FLOAT_EQ (t.blue, 32 / 255.0f);
    EXPECT_EQ (std::string (frame.getTraceName (0)), longName.substr (0, 63));
}

TEST (SpectrumFrameLive, PolarityAndMonoMix)
{
    SpectrumTestHub hub;
    const int plain = hub.addTone ({ 1000, -6 });
    const int inverted = hub.addTone ({ 1000, -6 });
    // Flipping the sign of a signal changes its phase and not its magnitude, so these rows must
    // equal the plain track's exactly.
    hub.get().slots[(size_t) inverted].polarityInverted.store (true);
    const int antiphase = hub.feeder().add();
    const Tone tone { 1000, -6 };
    // The second channel is the first one negated, so the two add up to zero at every sample and
    // even the peak row stays at 0.
    hub.feeder().feed (antiphase, 4096, tone, {}, [&] (std::uint64_t k) { return -tone (k); });
    SpectrumFrame frame;
    frame.compute (hub.get(), viewOf());
    const auto& rows = frame.getRenderList();
    ASSERT_EQ (rows.size(), 3u);
    for (int l = 0; l < 256; ++l)
        EXPECT_EQ (rows[0].levels[0][l], rows[1].levels[0][l]) << "column " << l;
    EXPECT_EQ (maxOf (frame.getSlotRows (antiphase)[2]), 0.0f) << "antiphase channels cancel in the mono mix";
    (void) plain;
}

TEST (SpectrumFrameLive, RowsBelongToTheSlotNotThePosition)
{
    SpectrumTestHub hub;
    const int one = hub.addTone ({ 1000, -6 });
    const int two = hub.addTone ({ 100, -6 });
    SpectrumFrame frame;
    test::runFrames (frame, hub.get(), viewOf (Mode::Peak), 5);
    ASSERT_GT (frame.getRenderList()[0].levels[2][kOneKColumn], 0.8f);

    // Hiding the first track moves the second to position 0. Rows kept by position would hand it
    // the 1 kHz peak of the track that was there before.
    hub.setShown (one, false);
    frame.compute (hub.get(), viewOf (Mode::Peak));
    ASSERT_EQ (frame.getRenderList().size(), 1u);
    EXPECT_EQ (frame.getTraceSlot (0), two);
    EXPECT_LT (frame.getRenderList()[0].levels[2][kOneKColumn], 0.01f) << "no peak inherited from track 1";
}

TEST (SpectrumFrameLive, ASlotThatJoinsStartsFromZero)
{
    SpectrumTestHub hub;
    const int slot = hub.addTone ({ 1000, -6 });
    SpectrumFrame frame;
    test::runFrames (frame, hub.get(), viewOf(), 40);
    const float settled = frame.getSlotRows (slot)[0][kOneKColumn];

    hub.setShown (slot, false);
    // The hidden frame has to be computed, since this is how the frame learns that the slot left.
    // On its return the first smoothing step goes half way from 0 to the tone's level, hence
    // settled * 0.5.
    frame.compute (hub.get(), viewOf());
    hub.setShown (slot, true);
    frame.compute (hub.get(), viewOf());
    EXPECT_NEAR (frame.getSlotRows (slot)[0][kOneKColumn], settled * 0.5f, 1e-4f) << "rises from zero again";
}

TEST (SpectrumFrameLive, AReclaimedSlotStartsFromZero)
{
    SpectrumTestHub hub;
    const int slot = hub.addTone ({ 1000, -6 }, 8192);
    SpectrumFrame frame;
    test::runFrames (frame, hub.get(), viewOf (Mode::Peak), 3);
    // No frame runs while the slot is free, so its number and visibility look unchanged. The frame
    // must still notice the new claim, or the old 1 kHz peak would show under the 5 kHz tone.
    hub.get().releaseSlot (slot);
    ASSERT_EQ (hub.addTone ({ 5000, -6 }), slot); // claimed again before the next frame
    frame.compute (hub.get(), viewOf (Mode::Peak));
    EXPECT_LT (frame.getSlotRows (slot)[2][kOneKColumn], 0.01f);
}

TEST (SpectrumFrameLive, ModeOrPeakHoldChangeClearsThePeakRows)
{
    SpectrumTestHub hub;
    const int slot = hub.addTone ({ 1000, -6 });
    SpectrumFrame frame;
    test::runFrames (frame, hub.get(), viewOf(), 3);
    // With silence playing, only the peak hold keeps the level up. It also lets the cleared row
    // read exactly 0 below, as the new frame has nothing to put into it.
    hub.play (slot, { 1000, -200 }); // silence
    frame.compute (hub.get(), viewOf());
    ASSERT_GT (frame.getSlotRows (slot)[2][kOneKColumn], 0.8f);

    SpectrumViewState state = viewOf();
    auto settings = state.settings;
    settings.subZone = true;
    state.applySettings (settings, false);
    EXPECT_FALSE (state.clearPeakHold) << "the sub zone alone clears nothing";
    settings.energyMode = Mode::Rms;
    state.applySettings (settings, false);
    // takeForFrame hands the clear request to this one frame and resets it in the state, so that
    // later frames can build up peaks again.
    frame.compute (hub.get(), state.takeForFrame());
    EXPECT_EQ (frame.getSlotRows (slot)[2][kOneKColumn], 0.0f);
    EXPECT_FALSE (state.clearPeakHold) << "taken once";
}

TEST (SpectrumFrameLive, SubZoneMeter)
{
    SpectrumTestHub hub;
    SpectrumFrame frame;
    frame.compute (hub.get(), viewOf());
    // Level 0 stands for -114 dB, the bottom of the scale, which is also the reading without a
    // track. isSubZoneValid tells that apart from a measured value.
    EXPECT_EQ (frame.getSubZoneDb(), -114.0f);
    EXPECT_FALSE (frame.isSubZoneValid());
    EXPECT_EQ (frame.getHoverSnapshot().count, 0);

    hub.addTone ({ 40, -6 }, 48000);
    test::runFrames (frame, hub.get(), viewOf(), 60);
    EXPECT_TRUE (frame.isSubZoneValid());
    EXPECT_NEAR (frame.getSubZoneDb(), -7.0f, 0.1f);
    EXPECT_EQ (SpectrumFrame::firstSubZoneColumn(), 0);
    // Column 40 has its centre at 20 * 1000^(40.5 / 256) = 59.7 Hz, so the zone ends near 60 Hz.
    EXPECT_EQ (SpectrumFrame::lastSubZoneColumn(), 40);
}

TEST (SpectrumFrameLive, AReadLostToTheWriterKeepsTheTrack)
{
    // The writer sits inside a publication (sequence counter odd) for some frames, so every read
    // of the slot's sample rate gives up. The samples come straight from the ring: a slot read
    // whole a frame before goes on with the rate it had, from its own rows, and never drops out
    // of the picture for a frame. A slot never read whole is left out until a read succeeds, and
    // one hidden meanwhile joins again from zero.
    struct Case
    {
        const char* name;
        int framesBefore; // frames read whole before the publication begins
        int lostFrames;
        bool hiddenMeanwhile;
        size_t tracesWhileLost;
        float expectedDb; // the sub zone on the first frame after the publication ends
    };
    // Levels are linear in dB and start at -114, so the first step from zero towards -7 dB ends at
    // (-114 - 7) / 2 = -60.5 dB.
    const Case cases[] = {
        { "one frame lost", 60, 1, false, 1, -7.0f },
        { "three frames lost", 60, 3, false, 1, -7.0f },
        { "lost, then hidden for a frame", 60, 1, true, 1, -60.5f }, // half way up from zero
        { "lost before the first whole read", 0, 2, false, 0, -60.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SpectrumTestHub hub;
        const int slot = hub.addTone ({ 40, -6 }, 48000);
        SpectrumFrame frame;
        test::runFrames (frame, hub.get(), viewOf(), c.framesBefore);
        if (c.framesBefore > 0)
        {
            ASSERT_NEAR (frame.getSubZoneDb(), -7.0f, 0.1f);
        }

        auto& seq = hub.get().slots[(size_t) slot].seq;
        seq.fetch_add (1); // a publication begins
        for (int i = 0; i < c.lostFrames; ++i)
        {
            frame.compute (hub.get(), viewOf());
            EXPECT_EQ (frame.getRenderList().size(), c.tracesWhileLost);
            if (c.tracesWhileLost > 0)
                EXPECT_NEAR (frame.getSubZoneDb(), -7.0f, 0.1f) << "the reading holds";
            else
                EXPECT_FALSE (frame.isSubZoneValid()) << "no reading, rather than a wrong one";
        }
        // The second increment makes the counter even again, which readers take as a finished
        // publication.
        seq.fetch_add (1); // and ends
        if (c.hiddenMeanwhile)
        {
            hub.setShown (slot, false);
            // This frame sees the slot hidden. Without it the flag would flip unnoticed and the
            // track would carry on at -7 dB.
            frame.compute (hub.get(), viewOf());
            hub.setShown (slot, true);
        }

        frame.compute (hub.get(), viewOf());
        ASSERT_EQ (frame.getRenderList().size(), 1u);
        EXPECT_TRUE (frame.isSubZoneValid());
        EXPECT_NEAR (frame.getSubZoneDb(), c.expectedDb, 0.1f);
    }
}

TEST (SpectrumFrameLive, HoverPublishesLiveRowsAndNames)
{
    SpectrumTestHub hub;
    hub.addTone ({ 1000, -6 });
    const int b = hub.addTone ({ 300, -6 });
    hub.get().setName (b, "bass", true);
    SpectrumFrame frame;
    test::runFrames (frame, hub.get(), viewOf (Mode::Peak), 2);
    const auto& h = frame.getHoverSnapshot();
    ASSERT_EQ (h.count, 2);
    EXPECT_EQ (std::string (h.traces[1].name), "bass");
    EXPECT_TRUE (h.traces[1].visible);
    for (int l = 0; l < 256; ++l)
        ASSERT_EQ (h.traces[0].levels[l], frame.getRenderList()[0].levels[0][l]) << "the live row, whatever the mode";
}

//==============================================================================
TEST (SpectrumFrameFreeze, CaptureHoldsTheSpectrumAgainstNewAudio)
{
    SpectrumTestHub hub;
    const int slot = hub.addTone ({ 1000, -6 });
    hub.get().setName (slot, std::string (80, 'x'), true);
    SpectrumFrame frame;
    test::runFrames (frame, hub.get(), viewOf(), 10);
    frame.compute (hub.get(), viewOf (Mode::Live, true));
    // A copy, because later compute calls may write the render list again while the comparison
    // below needs the captured values.
    const auto held = frame.getRenderList().at (0);
    const auto& snap = frame.getFrozenSnapshot();
    ASSERT_TRUE (snap.valid);
    EXPECT_EQ (snap.count, 1);
    EXPECT_EQ (snap.entries[0].hubSlot, slot);
    EXPECT_EQ (std::string (snap.entries[0].name), std::string (63, 'x'));

    // The new tone differs in pitch and level and the view now asks for peaks, yet all three
    // frozen rows must stay as captured.
    hub.play (slot, { 5000, 0 });
    test::runFrames (frame, hub.get(), viewOf (Mode::Peak, true), 5);
    const auto& now = frame.getRenderList().at (0);
    for (int r = 0; r < 3; ++r)
        for (int l = 0; l < 256; ++l)
            ASSERT_EQ (now.levels[r][l], held.levels[r][l]);
    EXPECT_TRUE (frame.isFrozen());
}

TEST (SpectrumFrameFreeze, HiddenTrackLeavesAndReturnsWithoutARequest)
{
    // Any window may flip the flag (the Aggregator's sidebar too): no rebuild request is sent.
    SpectrumTestHub hub;
    hub.addTone ({ 1000, -6 });
    const int two = hub.addTone ({ 100, -6 });
    hub.addTone ({ 5000, -6 });
    hub.get().setName (2, "third", true);
    SpectrumFrame frame;
    test::runFrames (frame, hub.get(), viewOf(), 3);
    frame.compute (hub.get(), viewOf (Mode::Live, true));
    ASSERT_EQ (frame.getRenderList().size(), 3u);

    hub.setShown (two, false);
    frame.compute (hub.get(), viewOf (Mode::Live, true));
    ASSERT_EQ (frame.getRenderList().size(), 2u);
    // Positions close up when a track is hidden, so slot 2 moves to position 1. Names and slots
    // must move with the rows, or the hover would label the wrong trace.
    EXPECT_EQ (frame.getTraceSlot (1), 2);
    EXPECT_EQ (std::string (frame.getHoverSnapshot().traces[1].name), "third") << "hover names its own trace";

    hub.setShown (two, true);
    frame.compute (hub.get(), viewOf (Mode::Live, true));
    ASSERT_EQ (frame.getRenderList().size(), 3u);
    EXPECT_EQ (frame.getTraceSlot (1), two);
    EXPECT_EQ (frame.getFrozenSnapshot().count, 3) << "the slot never loses an entry";
}

TEST (SpectrumFrameFreeze, ReleasedTrackStaysFrozen)
{
    SpectrumTestHub hub;
    hub.addTone ({ 1000, -6 });
    const int two = hub.addTone ({ 100, -6 });
    SpectrumFrame frame;
    frame.compute (hub.get(), viewOf (Mode::Live, true));
    // Releasing a slot ends the live track but not its frozen entry, unlike hiding, which takes
    // the trace out of the list.
    hub.get().releaseSlot (two);
    frame.compute (hub.get(), viewOf (Mode::Live, true));
    EXPECT_EQ (frame.getRenderList().size(), 2u);
}

TEST (SpectrumFrameFreeze, NothingVisibleGivesAnEmptySlot)
{
    SpectrumTestHub hub;
    hub.setShown (hub.addTone ({}), false);
    SpectrumFrame frame;
    frame.compute (hub.get(), viewOf (Mode::Live, true));
    EXPECT_FALSE (frame.getFrozenSnapshot().valid);
    EXPECT_EQ (frame.getFrozenSnapshot().count, 0);
    EXPECT_TRUE (frame.getRenderList().empty());
    EXPECT_TRUE (frame.getClashes().empty());
    EXPECT_FALSE (frame.isSubZoneValid());
}

TEST (SpectrumFrameFreeze, RefreezingCapturesTheCurrentAudio)
{
    SpectrumTestHub hub;
    const int slot = hub.addTone ({ 1000, -6 });
    SpectrumFrame frame;
    frame.compute (hub.get(), viewOf (Mode::Peak, true));
    hub.play (slot, { 5000, -6 });
    // The live frame between the two frozen ones ends the first freeze; only then does the next
    // frozen call capture anew.
    frame.compute (hub.get(), viewOf (Mode::Peak, false));
    frame.compute (hub.get(), viewOf (Mode::Peak, true));
    const auto& e = frame.getFrozenSnapshot().entries[0];
    // 5 kHz falls at 256 * log (250) / log (1000) = 204.6, inside the searched range.
    EXPECT_GT (maxOf (e.levels[0], 200, 210), 0.5f) << "5 kHz is in the new capture";
    // The old 1 kHz tone is fading from the live row while the peak row still holds it, so a
    // smaller value shows that the capture has its own live row and not the peaks.
    EXPECT_LT (e.levels[0][kOneKColumn], frame.getSlotRows (slot)[2][kOneKColumn]);
}

TEST (SpectrumFrameFreeze, ClashesFollowTheFrozenList)
{
    SpectrumTestHub hub;
    // Two equal tones in the same place make one clashing pair; once a track is hidden, the other
    // has nothing to clash with.
    hub.addTone ({ 100, -12 });
    const int two = hub.addTone ({ 100, -12 });
    SpectrumFrame frame;
    test::runFrames (frame, hub.get(), viewOf(), 40);
    frame.compute (hub.get(), viewOf (Mode::Live, true));
    EXPECT_EQ (frame.getClashes().size(), 1u);
    hub.setShown (two, false);
    frame.compute (hub.get(), viewOf (Mode::Live, true));
    EXPECT_TRUE (frame.getClashes().empty());
}

TEST (SpectrumViewState, TracksChangedRebuildsOnlyWhileFrozen)
{
    SpectrumViewState s;
    s.tracksChanged();
    EXPECT_FALSE (s.rebuildFrozen);
    // The second argument tells the state that the view is frozen. From then on a track change
    // asks for a rebuild of the frozen list.
    s.applySettings (s.settings, true);
    EXPECT_FALSE (s.clearPeakHold);
    s.tracksChanged();
    EXPECT_TRUE (s.takeForFrame().rebuildFrozen);
    EXPECT_FALSE (s.rebuildFrozen);
    s.freezeSlotChanged();
    EXPECT_TRUE (s.rebuildFrozen);
}

TEST (SpectrumEnergyModeRows, OtherValuesReadTheLiveRow)
{
    EXPECT_EQ (levelRowFor (Mode::Live), 0);
    EXPECT_EQ (levelRowFor (Mode::Rms), 1);
    EXPECT_EQ (levelRowFor (Mode::Peak), 2);
    // A value outside the enum falls back to the live row rather than pointing past the three
    // rows.
    EXPECT_EQ (levelRowFor ((Mode) 7), 0);
}
} // namespace
} // namespace lumenoid
