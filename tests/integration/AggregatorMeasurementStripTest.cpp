// The Aggregator's ALIGN and PHASE tools end to end: the installed plug-in in the test host with
// four instances, 4/4 at 120 BPM and 48 kHz: the kick on every beat ("Kick"), the bass note 240
// samples (5 ms) after each beat ("Bass"), the kick 240 samples late ("Late") and the kick with its
// polarity inverted in the audio ("Inv"). Every step is real X input on the Aggregator window at
// 1100 x 720 (rows renamed by typing, scenarios, pairs, eyes, zoom, marks and strip buttons);
// what the strip shows is read through the binary's read-only strip probe and the window's
// screenshots are probed.
//
// In window points: the sidebar is 260 wide, its rows start at y 170, 34 each (name 24..102,
// "eye" 185..209, the pick badge 181..209 in ALIGN), the mode switch at (8, 46, 244, 28) and the
// bars button at (134, 106, 118, 24). The strip lies at (260, 0) across the scope column; the
// plot below it is inset 12, 46, 12 and 10 from the scope area.
#include "AggregatorSession.h"
#include "testhost/RenderThread.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
constexpr std::int64_t kLate = 240;
constexpr int kWidth = 1100, kHeight = 720;
constexpr int kSidebar = 260, kStripWidth = kWidth - kSidebar;

constexpr int kRowsTop = 170, kRowHeight = 34, kRowX = 8;
int rowMid (int row) { return kRowsTop + kRowHeight * row + kRowHeight / 2; }

// Strip controls, in window points (the strip's boxes moved by the sidebar's width).
juce::Point<int> tabCentre (int scenario) { return { kSidebar + 12 + 72 * scenario + 34, 22 }; }
juce::Point<int> flipButtonCentre (int i) { return { kSidebar + kStripWidth - 160 + 76 * i + 36, 22 }; }
juce::Point<int> dawChipCentre (int i) { return { kSidebar + kStripWidth - 250 + 60 * i + 29, 22 }; }
const juce::Point<int> kSnapToggle { kSidebar + kStripWidth - 390 + 56, 22 };
const juce::Point<int> kCopyButton { kSidebar + kStripWidth - 88 + 36, 140 };
const juce::Point<int> kClearButton { kSidebar + kStripWidth - 100 + 44, 98 };
const juce::Point<int> kLanesSwitch { 190, 60 }, kOverlaySwitch { 60, 60 }, kBarsButton { 193, 118 };

// The PHASE meter: value column 120 wide, track from x 128, 704 wide (the strip minus 136); the
// 2-point white needle at 127 + fill, its ends standing 2 points above and below the track.
constexpr int kMeterLeft = kSidebar + 127, kMeterWidth = kStripWidth - 136, kNeedleRow = 66;

constexpr std::uint32_t kRed = 0xffff5a55, kGreen = 0xff6ee5a0, kAmber = 0xffffb547, kGold = 0xffffe27a;

enum Scenario
{
    timing = 0,
    align = 1,
    phase = 3
};

/** The bass note's attack, a step to -0.4 of full scale: the first column from `from` whose trace
    reaches a quarter of full scale below the centre (the last note's tail stays within 0.12). */
int bassAttackColumn (const juce::Image& shot, const PlotGeometry& g, int lane, std::uint32_t argb, int from, int span)
{
    const float threshold = g.centre (lane) + 0.25f * g.amplitude();
    for (int x = from; x < from + span && x < g.left + g.width; ++x)
        if (const auto rows = traceRowsOf (shot, g, lane, argb, x); rows && (float) rows->second >= threshold)
            return x;
    return -1;
}

/** The first column of the needle: white pixels along the row above the meter's track. */
int needleColumn (const juce::Image& shot)
{
    for (int x = kSidebar; x < kWidth; ++x)
        if (isNearColour (shot.getPixelAt (x, kNeedleRow), 0xffffffff, 10) && isNearColour (shot.getPixelAt (x, kNeedleRow + 1), 0xffffffff, 10))
            return x;
    return -1;
}

juce::String text (const char* utf8) { return juce::String::fromUTF8 (utf8); }

//==============================================================================
class AggregatorMeasurementStrip : public AggregatorStripSession
{
protected:
    void SetUp() override
    {
        SignalGenerator kick (SignalGenerator::Kind::kick), bass (SignalGenerator::Kind::bass), late (SignalGenerator::Kind::kick),
            inv (SignalGenerator::Kind::kick);
        bass.setDelaySamples (kLate);
        late.setDelaySamples (kLate);
        inv.setPolarityInverted (true);
        ASSERT_EQ (inv.sampleAt (0, 100), -kick.sampleAt (0, 100));
        ASSERT_NE (kick.sampleAt (0, 100), 0.0f);
        startSession ({ &kick, &bass, &late, &inv });
        if (IsSkipped() || HasFatalFailure())
            return;

        // The instances are named "Track N" in the order they were made: Kick, Bass, Late, Inv.
        host.renderBlock (128);
        ASSERT_TRUE (mapSlots (4)) << "four active hub slots";
        // In the first 128 samples the kick and its inverted copy swing, the late ones do not.
        for (int i = 0; i < 4; ++i)
        {
            LumenoidHubProbeSlot info {};
            ASSERT_TRUE (host.getProbe().readSlot (slots[(size_t) i], info));
            EXPECT_EQ (info.peakL > 0.01f, i == kickTrack || i == invTrack) << "track " << i << " in slot " << slots[(size_t) i];
        }
        std::printf ("[ slots    ] Kick %d, Bass %d, Late %d, Inv %d\n", slots[0], slots[1], slots[2], slots[3]);

        // Nine bars, so that the rings hold what a frozen capture takes.
        while (host.getTransport().getPositionSamples() < 9 * kSamplesPerBar)
            host.renderBlock (kBlock);
    }

    static constexpr int kickTrack = 0, bassTrack = 1, lateTrack = 2, invTrack = 3;

    /** Opens the Aggregator, renames the rows by typing in TIMING (no pick badges there), lets the
        host play and shows `scenario`. */
    void openRenamedIn (int scenario)
    {
        openAggregator (kWidth, kHeight);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (waitForStrip ([] (const auto& s) { return s.hasStrip != 0; }, kLoadedWaitMs)) << "the strip probe sees the strip";

        chooseScenario (timing);
        const char* names[] = { "Kick", "Bass", "Late", "Inv" };
        for (int track = 0; track < 4; ++track)
        {
            ASSERT_TRUE (renameRow (kRowX + 60, rowMid (rowOf (track)), slotOf (track), names[track]))
                << "the hub reads the name " << names[track];
        }
        startAudio();
        chooseScenario (scenario);
    }

    using AggregatorSession::click;
    void click (juce::Point<int> p) { click (p.x, p.y); }

    void chooseScenario (int scenario)
    {
        click (tabCentre (scenario));
        ASSERT_TRUE (waitForStrip ([=] (const auto& s) { return s.scenario == scenario; }, kLoadedWaitMs)) << "scenario " << scenario;
    }

    /** Clicks the mode switch until the strip's model reports the mode. */
    void chooseLanes (bool lanes)
    {
        if ((strip().lanesMode != 0) != lanes)
            click (lanes ? kLanesSwitch : kOverlaySwitch);
        ASSERT_TRUE (waitForStrip ([=] (const auto& s) { return (s.lanesMode != 0) == lanes; }, kLoadedWaitMs)) << "lanes " << lanes;
    }

    juce::Image capture (const char* step) { return AggregatorSession::capture ("aggregator_measurement", step); }
    juce::Image captureUntil (const char* step, const std::function<bool (const juce::Image&)>& ready)
    {
        return AggregatorStripSession::captureUntil ("aggregator_measurement", step, ready);
    }
};

//==============================================================================
/** PHASE while the host plays, the pair being the two tracks the eyes leave shown. */
class AggregatorPhase : public AggregatorMeasurementStrip
{
protected:
    /** Shows exactly the tracks `a` and `b` by clicking the eyes of the rows that differ. */
    void showOnly (int a, int b)
    {
        for (int track = 0; track < 4; ++track)
        {
            const bool wanted = track == a || track == b;
            if (wanted != shown[(size_t) track])
            {
                click (kRowX + 197, rowMid (rowOf (track)));
                shown[(size_t) track] = wanted;
            }
        }
        const int sa = slotOf (a), sb = slotOf (b);
        ASSERT_TRUE (waitForStrip (
            [=] (const auto& s) {
            return s.kind == 2 && ((s.flip[0].slot == sa && s.flip[1].slot == sb) || (s.flip[0].slot == sb && s.flip[1].slot == sa));
            },
            5000))
            << "the meter compares tracks " << a << " and " << b;
    }

    /** The reading once it has stood still: the same value text on ten reads 100 ms apart, at least
        two seconds after the pair was shown (the value moves 35 % of the way each 100 ms). */
    LumenoidStripProbeState settled()
    {
        pumpMessages (2000);
        LumenoidStripProbeState s = strip();
        int same = 0;
        for (int i = 0; i < 150 && same < 10; ++i)
        {
            pumpMessages (100);
            const auto next = strip();
            same = std::strcmp (next.valueText, s.valueText) == 0 ? same + 1 : 0;
            s = next;
        }
        EXPECT_GE (same, 10) << "the reading settles (last " << s.valueText << ")";
        return s;
    }

    /** Readings of a pair whose value moves a little as the live bar fills: two seconds after the
        pair was shown, twenty reads 100 ms apart. One colour: the last fifteen reads all show the
        last read's colour (on a slow machine the first ones may still show the previous pair). */
    struct Spread
    {
        float low = 2.0f, high = -2.0f, mean = 0.0f;
        bool oneColour = true;
        LumenoidStripProbeState last {};
    };
    Spread spread()
    {
        pumpMessages (2000);
        Spread r;
        std::vector<LumenoidStripProbeState> reads;
        for (int i = 0; i < 20; ++i)
        {
            pumpMessages (100);
            r.last = strip();
            reads.push_back (r.last);
            r.low = std::min (r.low, r.last.correlation);
            r.high = std::max (r.high, r.last.correlation);
            r.mean += r.last.correlation / 20.0f;
        }
        for (size_t i = 0; i < reads.size(); ++i)
        {
            const auto& read = reads[i];
            if (read.valueColour != r.last.valueColour || read.kind != 2)
            {
                r.oneColour = r.oneColour && i < 5;
                std::printf ("[ phase    ] read %d: kind %d, \"%s\" (%.3f), colour 0x%08x, \"%s\"\n", (int) i, read.kind, read.valueText,
                             (double) read.correlation, (unsigned) read.valueColour, read.hint);
            }
        }
        return r;
    }

    /** Probes the value's colour in the strip and the needle's column: the needle of a value within
        [low, high] (what the live reading moves within as the bar fills) or of the readings just
        before and after the capture. */
    int probeMeter (const char* step, float low, float high)
    {
        const auto before = strip();
        const auto shot = capture (step);
        const auto after = strip();
        if (! shot.isValid())
            return -1;
        const int needle = needleColumn (shot);
        const auto at = [] (float c) { return kMeterLeft + (int) std::lround ((c + 1.0f) * 0.5f * (float) kMeterWidth); };
        const int lo = at (std::min ({ low, before.correlation, after.correlation }));
        const int hi = at (std::max ({ high, before.correlation, after.correlation }));
        const int valueInk = countNearColour (shot, { kSidebar + 16, 64, 88, 44 }, after.valueColour, 30);
        std::printf ("[ phase    ] %s: %s .. %s, colour 0x%08x, \"%s\", needle at %d (expected %d .. %d), %d value pixels\n", step,
                     before.valueText, after.valueText, (unsigned) after.valueColour, after.verdict, needle, lo, hi, valueInk);
        EXPECT_GE (needle, lo - 1) << "the needle";
        EXPECT_LE (needle, hi + 1) << "the needle";
        EXPECT_GT (valueInk, 40) << "the value drawn in its band colour";
        return needle;
    }

    std::array<bool, 4> shown { true, true, true, true };
};

TEST_P (AggregatorPhase, InvertedKickCancelsItsFlipReinforcesTheLateCopiesPartlyCancel)
{
    openRenamedIn (phase);
    if (HasFatalFailure())
        return;

    // Kick and its inverted copy: fully cancelling.
    showOnly (kickTrack, invTrack);
    if (HasFatalFailure())
        return;
    auto s = settled();
    EXPECT_STREQ (s.valueText, "-1.00");
    EXPECT_EQ (s.valueColour, kRed);
    EXPECT_EQ (text (s.verdict), text (u8"out of phase \u2014 low-end cancelling"));
    EXPECT_EQ (probeMeter ("1_kick_inv", -1.0f, -1.0f), kMeterLeft) << "the needle at the meter's left end";

    // Inv's polarity button flips it back: fully reinforcing.
    const int invButton = s.flip[0].slot == slotOf (invTrack) ? 0 : 1;
    EXPECT_EQ (text (s.flip[invButton].name), "Inv");
    click (flipButtonCentre (invButton));
    ASSERT_TRUE (waitForStrip ([=] (const auto& st) { return st.flip[invButton].inverted != 0; }, kLoadedWaitMs)) << "Inv flipped";
    s = settled();
    EXPECT_STREQ (s.valueText, "+1.00");
    EXPECT_EQ (s.valueColour, kGreen);
    EXPECT_EQ (text (s.verdict), text (u8"mostly in phase \u2014 low-end reinforcing"));
    EXPECT_EQ (probeMeter ("2_kick_inv_flipped", 1.0f, 1.0f), kMeterLeft + kMeterWidth) << "the needle at the right end";
    click (flipButtonCentre (invButton));
    ASSERT_TRUE (waitForStrip ([=] (const auto& st) { return st.flip[invButton].inverted == 0; }, kLoadedWaitMs)) << "Inv flipped back";

    // The kick doubled 5 ms late: its low end (about 50 to 150 Hz, a quarter to three quarters of a
    // cycle in 5 ms) largely cancels.
    showOnly (kickTrack, lateTrack);
    if (HasFatalFailure())
        return;
    auto r = spread();
    std::printf ("[ phase    ] kick and late: %.3f .. %.3f, mean %.3f\n", (double) r.low, (double) r.high, (double) r.mean);
    EXPECT_TRUE (r.oneColour);
    EXPECT_EQ (r.last.valueColour, kRed);
    EXPECT_EQ (text (r.last.verdict), text (u8"out of phase \u2014 low-end cancelling"));
    EXPECT_NEAR (r.mean, -0.55f, 0.15f);
    probeMeter ("3_kick_late", -0.7f, -0.4f);

    // The kick and the bass 5 ms late: little in common, the band between.
    showOnly (kickTrack, bassTrack);
    if (HasFatalFailure())
        return;
    r = spread();
    std::printf ("[ phase    ] kick and bass: %.3f .. %.3f, mean %.3f\n", (double) r.low, (double) r.high, (double) r.mean);
    EXPECT_TRUE (r.oneColour);
    EXPECT_EQ (r.last.valueColour, kAmber);
    EXPECT_EQ (text (r.last.verdict), text (u8"partial \u2014 some cancellation"));
    EXPECT_NEAR (r.mean, 0.1f, 0.15f);
    probeMeter ("4_kick_bass", -0.05f, 0.25f);
    stopAudio();
}

//==============================================================================
/** ALIGN on the bar the transport stopped on. */
class AggregatorAlign : public AggregatorMeasurementStrip
{
protected:
    /** Renders until the transport stands on the next bar line at least a bar ahead (the last
        block a whole one ending there), then stops it: one short block with the transport stopped
        freezes the scope on that bar. */
    void parkOnABarLineAndStop()
    {
        parkAt (nextBarEnd());
        auto& transport = host.getTransport();
        transport.setPlaying (false);
        host.renderBlock (16);
        pumpMessages (300);
    }

    /** Clicks a row's pick badge. */
    void pick (int track) { click (kRowX + 195, rowMid (rowOf (track))); }

    /** Waits for the strip's two lanes to be these tracks' slots, in this order. */
    void expectLanes (int a, int b)
    {
        const int sa = slotOf (a), sb = slotOf (b);
        ASSERT_TRUE (waitForStrip ([=] (const auto& s) { return s.laneCount == 2 && s.lanes[0].slot == sa && s.lanes[1].slot == sb; },
                                   3000))
            << "the pair is tracks " << a << " and " << b << " (lanes " << strip().lanes[0].slot << ", " << strip().lanes[1].slot << ")";
    }

    bool waitForResult()
    {
        return waitForStrip ([] (const auto& s) { return s.kind == 1 && s.preferredHeight == 164; }, 3000);
    }

    bool waitForNoMarks()
    {
        return waitForStrip ([] (const auto& s) { return s.hasMarks == 0 && s.kind == 0 && s.lanes[0].hasMarker == 0 && s.lanes[1].hasMarker == 0; },
                             kLoadedWaitMs);
    }

    /** Gold bracket pixels over the plot between two columns. */
    static int goldBetween (const juce::Image& shot, const PlotGeometry& g, int from, int to)
    {
        return countNearColour (shot, { from, g.top, std::max (to - from, 0), g.height }, kGold, 30);
    }

    /** Reads the X CLIPBOARD selection through another X client while this process pumps. */
    static juce::String readClipboard()
    {
        juce::ChildProcess xclip;
        if (! xclip.start (juce::StringArray { "xclip", "-o", "-selection", "clipboard" }))
            return "<no xclip>";
        for (int i = 0; i < 250 && xclip.isRunning(); ++i)
            pumpMessages (20);
        return xclip.readAllProcessOutput();
    }

    /** Two marks anywhere on the plot, one per lane (lanes at one-bar zoom 1 or more), and the
        result they give; returns the gold bracket pixels between them. */
    int twoMarks (const char* step)
    {
        const auto g = plotBelowStrip (strip().preferredHeight, 2);
        click (g.left + 300, (int) g.centre (0));
        click (g.left + 500, (int) g.centre (1));
        EXPECT_TRUE (waitForResult()) << step << ": a result from two marks";
        const auto result = plotBelowStrip (164, 2);
        const auto gold = [&] (const juce::Image& shot) { return goldBetween (shot, result, g.left + 300, g.left + 500); };
        const auto shot = captureUntil (step, [&] (const juce::Image& sh) { return gold (sh) >= 10; });
        return shot.isValid() ? gold (shot) : 0;
    }

    /** Gold pixels anywhere on the plot below the hint strip, once the picture shows none. */
    int noBracket (const char* step)
    {
        const auto g = plotBelowStrip (118, 2);
        const auto gold = [&] (const juce::Image& shot) { return goldBetween (shot, g, g.left, g.left + g.width); };
        const auto shot = captureUntil (step, [&] (const juce::Image& sh) { return gold (sh) < 3; });
        return shot.isValid() ? gold (shot) : 1000;
    }
};

TEST_P (AggregatorAlign, MarksMeasureTheLateBassAndTheLateKickAndCopyTheCompensation)
{
    openRenamedIn (align);
    if (HasFatalFailure())
        return;
    chooseLanes (false);
    if (HasFatalFailure())
        return;
    pick (kickTrack);
    pick (bassTrack);
    ASSERT_TRUE (waitForStrip ([] (const auto& s) { return s.frozen == 0 && s.kind == 0; }, kLoadedWaitMs));
    EXPECT_EQ (text (strip().hint), "Freeze to place measurement marks");
    EXPECT_EQ (strip().preferredHeight, 118) << "live: the hint alone";
    stopAudio();
    parkOnABarLineAndStop();

    //--------------------------------------------------------------------------
    // Kick and Bass, overlay, snap off: the lane chips grow the strip to 156.
    expectLanes (kickTrack, bassTrack);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE (waitForStrip ([] (const auto& s) { return s.frozen != 0 && s.preferredHeight == 156; }, kLoadedWaitMs))
        << "frozen overlay: lane chips (" << strip().preferredHeight << ")";
    EXPECT_EQ (strip().snapLowEnd, 0);
    {
        const auto chipPixel = [] (const juce::Image& shot, int i) { return shot.getPixelAt (kSidebar + 22 + 82 * i + 4, 73); };
        const auto frozen = strip(); // a copy: its lanes are read while the pump runs
        const auto shot = captureUntil ("1_frozen_overlay_chips", [&] (const juce::Image& sh) {
            return isNearColour (chipPixel (sh, 0), frozen.lanes[0].colour, 6) && isNearColour (chipPixel (sh, 1), frozen.lanes[1].colour, 6);
        });
        for (int i = 0; i < 2; ++i)
        {
            const auto chip = shot.getPixelAt (kSidebar + 22 + 82 * i + 4, 73);
            EXPECT_TRUE (isNearColour (chip, strip().lanes[i].colour, 6)) << "lane chip " << i << ": " << chip.toDisplayString (true);
        }
        EXPECT_EQ (text (strip().lanes[0].name), "Kick");
        EXPECT_EQ (text (strip().lanes[1].name), "Bass");
    }

    // Nine notches over beat 2: 96,000 / exp (9 x 150 / 256) = 493 samples across 816 points.
    auto g = plotBelowStrip (156, 1);
    const int beat2 = g.beatLineColumn (0.25);
    wheel (beat2, (int) g.centre (0), 9);
    const double samplesPerPoint = 96000.0 / std::exp (9.0 * 150.0 / 256.0) / g.width;
    const double latePoints = (double) kLate / samplesPerPoint;
    int kickX = -1, bassX = -1;
    {
        const auto findAttacks = [&] (const juce::Image& shot) {
            kickX = kickAttackColumn (shot, g, 0, colourOfTrack (kickTrack), beat2 - 4, 40);
            bassX = bassAttackColumn (shot, g, 0, colourOfTrack (bassTrack), beat2 + (int) latePoints - 30, 60);
            return kickX > 0 && bassX > 0 && std::abs (kickX - beat2) <= 3 && std::abs (bassX - kickX - latePoints) <= 4.0;
        };
        const auto shot = captureUntil ("2_overlay_zoomed", findAttacks);
        ASSERT_TRUE (shot.isValid());
        findAttacks (shot);
        std::printf ("[ overlay  ] %.3f samples a point: kick attack at %d (beat 2 at %d), bass attack at %d (%+d, expected %+.1f)\n",
                     samplesPerPoint, kickX, beat2, bassX, bassX - kickX, latePoints);
        ASSERT_GT (kickX, 0) << "the kick's attack";
        ASSERT_GT (bassX, 0) << "the bass's attack";
        EXPECT_LE (std::abs (kickX - beat2), 3) << "the zoom kept beat 2 under the pointer";
        EXPECT_NEAR (bassX - kickX, latePoints, 4.0) << "the bass 240 samples after the kick";

        // A click on each trace's attack, on the trace as drawn in that column.
        const auto kickRows = traceRowsOf (shot, g, 0, colourOfTrack (kickTrack), kickX);
        const auto bassRows = traceRowsOf (shot, g, 0, colourOfTrack (bassTrack), bassX);
        ASSERT_TRUE (kickRows && bassRows);
        click (kickX, (kickRows->first + kickRows->second) / 2);
        click (bassX, bassRows->second);
    }
    ASSERT_TRUE (waitForResult()) << "a result: " << strip().hint;
    {
        const auto s = strip();
        const auto unit = text (s.unitText);
        const int samples = unit.fromFirstOccurrenceOf ("+", false, false).upToFirstOccurrenceOf (" ", false, false).getIntValue();
        const auto ms = juce::String ((double) samples / 48.0, 2);
        std::printf ("[ overlay  ] marks %d samples apart: \"%s\" \"%s\"\n", samples, s.valueText, s.unitText);
        EXPECT_NEAR (samples, 240, 2);
        EXPECT_EQ (unit, text (u8"ms \u00b7 +") + juce::String (samples) + " smp");
        EXPECT_EQ (text (s.valueText), "+" + ms);
        EXPECT_EQ (text (s.verdict), "Your Bass mark is " + ms + " ms after your Kick mark. Nudge it back, then check PHASE to confirm the low-end reinforces.");
        EXPECT_EQ (text (s.dawAdvice), "or compensate in Ableton: Track Delay on Bass -" + ms + " ms");
        EXPECT_EQ (text (s.copyValue), "-" + ms);
    }
    {
        g = plotBelowStrip (164, 1);
        const auto shot = captureUntil ("3_overlay_marks", [&] (const juce::Image& sh) { return goldBetween (sh, g, kickX + 2, bassX - 1) >= 10; });
        const int gold = shot.isValid() ? goldBetween (shot, g, kickX + 2, bassX - 1) : 0;
        std::printf ("[ overlay  ] gold bracket pixels between the marks: %d\n", gold);
        EXPECT_GE (gold, 10) << "the gold bracket between the marks";
    }

    //--------------------------------------------------------------------------
    // Kick and Late, lanes, snap on, seven notches from zoom 1.
    click (kClearButton);
    ASSERT_TRUE (waitForNoMarks()) << "clear marks";
    pick (bassTrack); // Bass leaves the pair
    pick (lateTrack);
    expectLanes (kickTrack, lateTrack);
    if (HasFatalFailure())
        return;
    chooseLanes (true);
    click (kSnapToggle);
    ASSERT_TRUE (waitForStrip ([] (const auto& s) { return s.snapLowEnd != 0; }, kLoadedWaitMs)) << "snap on";
    ASSERT_TRUE (waitForStrip ([] (const auto& s) { return s.preferredHeight == 118; }, kLoadedWaitMs)) << "lanes: no chips";
    g = plotBelowStrip (118, 2);
    wheel (beat2, (int) g.centre (0), -12); // back to zoom 1 (it stops there)
    wheel (beat2, (int) g.centre (0), 7);
    const double lanesSamplesPerPoint = 96000.0 / std::exp (7.0 * 150.0 / 256.0) / g.width;
    const double sixMs = 288.0 / lanesSamplesPerPoint;
    int kickClick = -1, lateClick = -1;
    {
        const double lateAt = (double) kLate / lanesSamplesPerPoint;
        int kickAt = -1, lateX = -1;
        const auto findAttacks = [&] (const juce::Image& shot) {
            kickAt = kickAttackColumn (shot, g, 0, colourOfTrack (kickTrack), beat2 - 4, 30);
            lateX = kickAttackColumn (shot, g, 1, colourOfTrack (lateTrack), beat2 + (int) lateAt - 4, 30);
            return kickAt > 0 && lateX > 0 && std::abs (lateX - kickAt - lateAt) <= 3.0;
        };
        const auto shot = captureUntil ("4_lanes_zoomed", findAttacks);
        ASSERT_TRUE (shot.isValid());
        findAttacks (shot);
        std::printf ("[ lanes    ] %.3f samples a point: kick attack at %d, late attack at %d (%+d, expected %+.1f)\n",
                     lanesSamplesPerPoint, kickAt, lateX, lateX - kickAt, lateAt);
        ASSERT_GT (kickAt, 0);
        ASSERT_GT (lateX, 0);
        EXPECT_NEAR (lateX - kickAt, lateAt, 3.0);
        kickClick = kickAt + (int) std::lround (sixMs);
        lateClick = lateX + (int) std::lround (sixMs);
        click (kickClick, (int) g.centre (0));
        click (lateClick, (int) g.centre (1));
    }
    ASSERT_TRUE (waitForResult()) << "a result: " << strip().hint;
    {
        const auto s = strip();
        std::printf ("[ lanes    ] snapped: \"%s\" \"%s\"\n", s.valueText, s.unitText);
        EXPECT_STREQ (s.valueText, "+5.00");
        EXPECT_EQ (text (s.unitText), text (u8"ms \u00b7 +240 smp"));
        EXPECT_EQ (text (s.copyValue), "-5.00");
        EXPECT_EQ (text (s.dawAdvice), "or compensate in Ableton: Track Delay on Late -5.00 ms");
    }
    {
        // The amber "⊙ snapped" tag at the foot of each marked lane, right of its marker line.
        g = plotBelowStrip (164, 2);
        const int clicks[] = { kickClick, lateClick };
        const auto amberAt = [&] (const juce::Image& shot, int lane) {
            const int foot = (int) ((float) g.top + g.laneHeight() * (float) (lane + 1));
            return countNearColour (shot, { clicks[lane] - 80, foot - 20, 200, 16 }, kAmber, 40);
        };
        const auto shot = captureUntil ("5_lanes_snapped", [&] (const juce::Image& sh) {
            return amberAt (sh, 0) >= 8 && amberAt (sh, 1) >= 8 && goldBetween (sh, g, kickClick - 60, lateClick) >= 10;
        });
        ASSERT_TRUE (shot.isValid());
        for (int lane = 0; lane < 2; ++lane)
        {
            const int amber = amberAt (shot, lane);
            std::printf ("[ lanes    ] lane %d: %d amber tag pixels\n", lane, amber);
            EXPECT_GE (amber, 8) << "\"snapped\" on lane " << lane;
        }
        const int gold = goldBetween (shot, g, kickClick - 60, lateClick);
        std::printf ("[ lanes    ] gold bracket pixels: %d\n", gold);
        EXPECT_GE (gold, 10) << "the gold bracket";
    }

    // The copy button: another X client reads the value while the host pumps.
    click (kCopyButton);
    EXPECT_TRUE (waitForStrip ([] (const auto& s) { return s.copied != 0; }, kLoadedWaitMs)) << "the button reads \"copied\"";
    EXPECT_EQ (readClipboard(), "-5.00");
    click (dawChipCentre (3));
    ASSERT_TRUE (waitForStrip ([] (const auto& s) { return s.daw == 3 && juce::String (s.copyValue) == "-240"; }, kLoadedWaitMs)) << "FL";
    EXPECT_EQ (text (strip().dawAdvice), text (u8"or compensate in FL: Mixer \u2014 Late \u2014 time shift -240 smp"));
    click (kCopyButton);
    EXPECT_EQ (readClipboard(), "-240");

    //--------------------------------------------------------------------------
    // Clear marks, a bars change and going live each remove the marks and the bracket.
    click (kClearButton);
    ASSERT_TRUE (waitForNoMarks()) << "clear marks";
    EXPECT_LT (noBracket ("6_cleared"), 3) << "no bracket after clearing";
    wheel (beat2, (int) g.centre (0), -12);
    EXPECT_GE (twoMarks ("7_marks_again"), 10);
    click (kBarsButton); // 2 bars
    ASSERT_TRUE (waitForNoMarks()) << "a bars change";
    EXPECT_LT (noBracket ("8_bars_changed"), 3) << "no bracket after a bars change";
    EXPECT_GE (twoMarks ("9_marks_at_two_bars"), 10);
    host.getTransport().setPlaying (true);
    startAudio();
    ASSERT_TRUE (waitForStrip ([] (const auto& s) { return s.frozen == 0 && s.hasMarks == 0 && s.kind == 0; }, kLoadedWaitMs)) << "going live";
    EXPECT_LT (noBracket ("10_live"), 3) << "no bracket once live";
    stopAudio();
}

INSTANTIATE_TEST_SUITE_P (Built, AggregatorAlign, ::testing::Values (TestHost::Format::vst3, TestHost::Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

INSTANTIATE_TEST_SUITE_P (Built, AggregatorPhase, ::testing::Values (TestHost::Format::vst3, TestHost::Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
