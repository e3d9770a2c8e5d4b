// The Aggregator's readings through the built plug-in in the test host, as a musician meets them:
// five instances with their default names ("Track 1" .. "Track 5"): the kick on every beat, the
// bass 240 samples (5 ms) late, the kick 240 samples late, the kick inverted and a silent track;
// 4/4 at 120 BPM and 48 kHz. Every step is real X input on the Aggregator window; the strip is
// read through the binary's read-only strip probe and the window's screenshots are probed.
//   - ALIGN marks keep their reading and stay on the traces at every zoom, and a mark panned off
//     the view stays measured while the strip says so;
//   - a zoomed live scope shows the kick on its beat line in every picture, never a flat lane;
//   - PHASE gives no number and no verdict over silence, and reads the inverted kick -1.00 red at
//     every zoom; default names stay apart on its buttons and in ALIGN's advice;
//   - the strip header's tabs and controls stay apart, and each takes its own clicks, at 520, 840
//     and 946 pixels wide.
#include "AggregatorSession.h"
#include "layers/aggregator/logic/MeasurementStripLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

namespace lumenoid::integration::readings
{
namespace
{
constexpr std::int64_t kLate = 240;
constexpr int kWidth = 1100, kHeight = 720, kSidebar = 260;
constexpr int kRowsTop = 170, kRowHeight = 34, kRowX = 8;
constexpr std::uint32_t kRed = 0xffff5a55, kAmber = 0xffffb547, kGold = 0xffffe27a, kInk = 0xffcdeede, kPanel = 0xff04080a;
const juce::Point<int> kLanesSwitch { 190, 60 };

int rowMid (int row) { return kRowsTop + kRowHeight * row + kRowHeight / 2; }

juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

/** One X wheel notch multiplies the zoom by exp(3 * 50 / 256); zoom 1 shows the bar. */
double samplesAtNotches (int notches) { return 96000.0 / std::exp (notches * 150.0 / 256.0); }

/** The columns of the gold bracket's bar on row y (give or take a row): first and last. */
std::optional<std::pair<int, int>> bracketColumns (const juce::Image& shot, const PlotGeometry& g, int y)
{
    std::optional<std::pair<int, int>> cols;
    for (int x = g.left; x < g.left + g.width; ++x)
        for (int dy = -1; dy <= 1; ++dy)
            if (isNearColour (shot.getPixelAt (x, y + dy), kGold, 30))
            {
                if (! cols)
                    cols = std::pair { x, x };
                cols->second = x;
                break;
            }
    return cols;
}

//==============================================================================
class AggregatorReadingsInHost : public AggregatorStripSession
{
protected:
    static constexpr int kick = 0, bass = 1, late = 2, inv = 3, silent = 4, kTracks = 5;

    void SetUp() override
    {
        SignalGenerator kickGen (SignalGenerator::Kind::kick), bassGen (SignalGenerator::Kind::bass), lateGen (SignalGenerator::Kind::kick),
            invGen (SignalGenerator::Kind::kick), silentGen (SignalGenerator::Kind::silence);
        bassGen.setDelaySamples (kLate);
        lateGen.setDelaySamples (kLate);
        invGen.setPolarityInverted (true);
        kickShape = kickGen;
        startSession ({ &kickGen, &bassGen, &lateGen, &invGen, &silentGen });
        if (IsSkipped() || HasFatalFailure())
            return;

        host.renderBlock (128);
        ASSERT_TRUE (mapSlots (kTracks)) << "five active hub slots";
        for (int i = 0; i < kTracks; ++i)
            EXPECT_TRUE (nameOfTrack (i).startsWith ("Track ")) << "a default name: " << nameOfTrack (i);

        // Nine bars, so that the rings hold what a frozen capture takes.
        while (host.getTransport().getPositionSamples() < 9 * kSamplesPerBar)
            host.renderBlock (kBlock);
    }

    /** Opens the Aggregator at `width` x `height` and waits for its strip. */
    void openWindow (int width = kWidth, int height = kHeight)
    {
        openAggregator (width, height);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (waitForStrip ([] (const auto& s) { return s.hasStrip != 0; })) << "the strip probe sees the strip";
    }

    /** The centre of a header box of a strip `stripWidth` wide, in window points. */
    static juce::Point<int> centreOf (const PtRect& b) { return { kSidebar + b.x + b.w / 2, b.y + b.h / 2 }; }

    /** Clicks a scenario's tab at a strip width and waits for the strip to show it. */
    void chooseScenario (int scenario, int stripWidth = kWidth - kSidebar)
    {
        const auto header = MeasurementStripLayout::header (stripWidth, (MeasurementScenario) strip().scenario);
        click (centreOf (header.tabs[(size_t) scenario]));
        ASSERT_TRUE (waitForStrip ([=] (const auto& s) { return s.scenario == scenario; })) << "the tab of scenario " << scenario;
    }

    using AggregatorSession::click;
    void click (juce::Point<int> p) { click (p.x, p.y); }

    /** Shows exactly these tracks by clicking the eyes of the rows that differ. */
    void showOnly (std::initializer_list<int> tracks)
    {
        for (int track = 0; track < kTracks; ++track)
        {
            const bool wanted = std::find (tracks.begin(), tracks.end(), track) != tracks.end();
            if (wanted != shown[(size_t) track])
            {
                click (kRowX + 197, rowMid (rowOf (track)));
                shown[(size_t) track] = wanted;
            }
        }
    }

    /** Waits until the PHASE meter compares tracks a and b (either order). */
    void expectPhasePair (int a, int b)
    {
        const int sa = slotOf (a), sb = slotOf (b);
        ASSERT_TRUE (waitForStrip ([=] (const auto& s) {
            return s.kind == 2 && ((s.flip[0].slot == sa && s.flip[1].slot == sb) || (s.flip[0].slot == sb && s.flip[1].slot == sa));
        })) << "the meter compares tracks "
            << a << " and " << b;
    }

    juce::Image capture (const char* step) { return AggregatorSession::capture ("aggregator_readings", step); }
    juce::Image captureUntil (const char* step, const std::function<bool (const juce::Image&)>& ready)
    {
        return AggregatorStripSession::captureUntil ("aggregator_readings", step, ready);
    }

    SignalGenerator kickShape { SignalGenerator::Kind::kick };
    std::array<bool, kTracks> shown { true, true, true, true, true };
};

//==============================================================================
TEST_P (AggregatorReadingsInHost, AlignMarksKeepTheirReadingAtEveryZoomAndAMarkOffTheViewStaysMeasured)
{
    openWindow();
    if (HasFatalFailure())
        return;
    chooseScenario (1);
    if (HasFatalFailure())
        return;
    click (kLanesSwitch);
    ASSERT_TRUE (waitForStrip ([] (const auto& s) { return s.lanesMode != 0; })) << "lanes";
    click (kRowX + 195, rowMid (rowOf (kick))); // the pick badges
    click (kRowX + 195, rowMid (rowOf (late)));
    const auto snap = MeasurementStripLayout::header (kWidth - kSidebar, MeasurementScenario::Align).snap;
    ASSERT_GT (snap.w, 0);
    click (centreOf (snap));
    ASSERT_TRUE (waitForStrip ([] (const auto& s) { return s.snapLowEnd != 0; })) << "snap on";

    // Freeze on a bar line: the transport stops there.
    parkAt (nextBarEnd());
    host.getTransport().setPlaying (false);
    host.renderBlock (16);
    ASSERT_TRUE (waitForStrip ([] (const auto& s) { return s.frozen != 0 && s.preferredHeight == 118; })) << "frozen, lanes";
    const int kickSlot = slotOf (kick), lateSlot = slotOf (late);
    ASSERT_TRUE (waitForStrip ([=] (const auto& s) { return s.laneCount == 2 && s.lanes[0].slot == kickSlot && s.lanes[1].slot == lateSlot; }))
        << "the pair is Kick and Late (slots " << kickSlot << ", " << lateSlot << "); the strip's lanes: " << strip().lanes[0].slot << ", "
        << strip().lanes[1].slot;

    // Seven notches over beat 2; a click 6 ms after each attack snaps onto its low-end onset.
    auto g = plotBelowStrip (118, 2);
    const int beat2 = g.beatLineColumn (0.25);
    wheel (beat2, (int) g.centre (0), 7);
    const double pointsPerSample7 = g.width / samplesAtNotches (7);
    {
        const double lateAt = kLate * pointsPerSample7;
        int kickX = -1, lateX = -1;
        const auto attacks = [&] (const juce::Image& shot) {
            kickX = kickAttackColumn (shot, g, 0, colourOfTrack (kick), beat2 - 4, 30);
            lateX = kickAttackColumn (shot, g, 1, colourOfTrack (late), beat2 + (int) lateAt - 4, 30);
            return kickX > 0 && lateX > 0 && std::abs (lateX - kickX - lateAt) <= 3.0;
        };
        const auto shot = captureUntil ("align_7_notches", attacks);
        ASSERT_TRUE (shot.isValid());
        attacks (shot);
        ASSERT_GT (kickX, 0) << "the kick's attack";
        ASSERT_GT (lateX, 0) << "the late kick's attack";
        const int sixMs = (int) std::lround (288.0 * pointsPerSample7);
        click (kickX + sixMs, (int) g.centre (0));
        click (lateX + sixMs, (int) g.centre (1));
    }
    const auto reads = [] (const LumenoidStripProbeState& s) {
        return s.kind == 1 && juce::String (s.valueText) == "+5.00" && utf8 (s.unitText) == utf8 (u8"ms \u00b7 +240 smp");
    };
    ASSERT_TRUE (waitForStrip (reads)) << "snapped marks read +5.00; the strip reads \"" << strip().valueText << "\"";
    EXPECT_EQ (utf8 (strip().dawAdvice), "or compensate in Ableton: Track Delay on " + nameOfTrack (late) + " -5.00 ms")
        << "the default name in full";

    // At each zoom, with the pointer between the marks: the same reading, and the bracket between
    // the marks as long as 240 samples are at that zoom.
    g = plotBelowStrip (164, 2);
    const int bracketRow = g.top + (int) std::lround (g.laneHeight());
    int between = -1;
    {
        const auto shot = captureUntil ("align_placed", [&] (const juce::Image& sh) { return bracketColumns (sh, g, bracketRow).has_value(); });
        const auto cols = bracketColumns (shot, g, bracketRow);
        ASSERT_TRUE (cols) << "the bracket between the marks";
        between = (cols->first + cols->second) / 2;
    }
    int at = 7;
    for (const int notches : { 9, 4, 1, 4 })
    {
        SCOPED_TRACE (std::to_string (notches) + " notches");
        wheel (between, (int) g.centre (0), notches - at);
        at = notches;
        const double expected = kLate * g.width / samplesAtNotches (notches);
        std::optional<std::pair<int, int>> cols;
        const auto shot = captureUntil (("align_" + std::to_string (notches) + "_notches").c_str(), [&] (const juce::Image& sh) {
            cols = bracketColumns (sh, g, bracketRow);
            return cols && std::abs ((cols->second - cols->first - 1) - expected) <= 3.0;
        });
        ASSERT_TRUE (shot.isValid());
        ASSERT_TRUE (cols) << "the bracket is drawn";
        const int drawn = cols->second - cols->first - 1; // less the 2-point ends
        const auto s = strip();
        std::printf ("[ align    ] %d notches: \"%s\" \"%s\", bracket %d..%d (%d points, 240 samples are %.1f)\n", notches, s.valueText,
                     s.unitText, cols->first, cols->second, drawn, expected);
        EXPECT_TRUE (reads (s)) << s.valueText << " " << s.unitText;
        EXPECT_STREQ (s.markNote, "") << "both marks in view";
        EXPECT_NEAR (drawn, expected, 3.0) << "the marks moved with the traces";
        between = (cols->first + cols->second) / 2;
    }

    // Panned until a mark leaves the view: still measured, and the strip says so.
    bool noted = false;
    for (int notch = 0; notch < 40 && ! noted; ++notch)
    {
        wheel (between, (int) g.centre (0), -1, true);
        noted = waitForStrip ([] (const auto& s) { return s.markNote[0] != 0; }, 1500);
    }
    ASSERT_TRUE (noted) << "no note after panning 40 notches";
    const auto s = strip();
    std::printf ("[ align    ] panned: \"%s\" \"%s\", \"%s\"\n", s.valueText, s.unitText, s.markNote);
    EXPECT_TRUE (reads (s)) << s.valueText << " " << s.unitText;
    EXPECT_TRUE (utf8 (s.markNote) == utf8 (u8"a mark lies outside the view \u00b7 still measured")
                 || utf8 (s.markNote) == utf8 (u8"both marks lie outside the view \u00b7 still measured"))
        << s.markNote;
}

//==============================================================================
TEST_P (AggregatorReadingsInHost, AZoomedLiveScopeShowsTheKickOnItsBeatLineInEveryPicture)
{
    openWindow();
    if (HasFatalFailure())
        return;
    chooseScenario (0); // TIMING: every shown track
    if (HasFatalFailure())
        return;
    click (kLanesSwitch);
    ASSERT_TRUE (waitForStrip ([] (const auto& s) { return s.lanesMode != 0; })) << "lanes";
    showOnly ({ kick, bass });
    startAudio();
    const int kickLane = slotOf (kick) < slotOf (bass) ? 0 : 1;
    const auto g = plotBelowStrip (strip().preferredHeight, 2);

    // The kick's stroke is found where it crosses the row a third of full scale above the lane's
    // centre (far above the previous kick's tail): that many samples after its beat.
    const float rise = 0.3f * g.amplitude();
    double riseSamples = -1.0;
    for (std::int64_t k = 1; k < 2000 && riseSamples < 0.0; ++k)
    {
        const double a = kickShape.sampleAt (0, 24000 + k - 1) * g.amplitude(), b = kickShape.sampleAt (0, 24000 + k) * g.amplitude();
        if (b >= rise)
            riseSamples = (double) (k - 1) + (rise - a) / (b - a);
    }
    ASSERT_GT (riseSamples, 0.0);
    const int row = (int) std::lround (g.centre (kickLane) - rise);

    std::mt19937 random (22);
    int zoomedIn = 0;
    for (const int notches : { 3, 9 })
    {
        SCOPED_TRACE (std::to_string (notches) + " notches");
        wheel (g.left + g.width / 2, (int) g.centre (0), notches - zoomedIn);
        zoomedIn = notches;
        x.server().pointerMove (window, 100, 400, [] { pumpMessages (30); }); // the hover cursor off the beat line
        pumpMessages (1000);
        const double pointsPerSample = g.width / samplesAtNotches (notches);
        int good = 0;
        for (int shot = 0; shot < 16; ++shot)
        {
            pumpMessages (100 + (int) (random() % 300));
            const auto step = "live_" + std::to_string (notches) + "_" + std::to_string (shot);
            const auto picture = capture (step.c_str());
            ASSERT_TRUE (picture.isValid());
            // The beat line nearest the middle of the plot.
            int line = -1000;
            for (const int col : gridLineColumns (picture, g, g.laneTop (0) + 4))
                if (std::abs (col - (g.left + g.width / 2)) < std::abs (line - (g.left + g.width / 2)))
                    line = col;
            // The middle of the stroke's first run along that row, against where the kick's
            // samples cross it.
            int first = -1000, last = -1000;
            for (int col = line - 40; col < line + 80; ++col)
            {
                const bool lit = isNearColour (picture.getPixelAt (col, row), colourOfTrack (kick), 24);
                if (lit && first < 0)
                    first = col;
                if (lit)
                    last = col;
                if (! lit && first >= 0)
                    break;
            }
            const double onset = (first + last) * 0.5;
            const double expected = line + riseSamples * pointsPerSample;
            const bool flat = peakExcursion (picture, g, kickLane, colourOfTrack (kick)) < 5.0f;
            std::printf ("[ live %d   ] picture %2d: beat line %d, kick crosses at %d..%d (expected %.1f)%s\n", notches, shot, line, first, last,
                         expected, flat ? ", flat lane" : "");
            EXPECT_FALSE (flat) << "picture " << shot << ": a flat lane while the host plays";
            EXPECT_GT (line, g.left) << "picture " << shot << ": a beat line in the slice";
            EXPECT_LE (std::abs (onset - expected), 1.0) << "picture " << shot;
            good += ! flat && std::abs (onset - expected) <= 1.0 ? 1 : 0;
        }
        std::printf ("[ live %d   ] %d of 16 pictures with the kick on its beat line\n", notches, good);
    }
}

//==============================================================================
TEST_P (AggregatorReadingsInHost, PhaseSaysNothingOverSilenceAndReadsTheInvertedKickAtEveryZoom)
{
    openWindow();
    if (HasFatalFailure())
        return;
    chooseScenario (3);
    if (HasFatalFailure())
        return;
    startAudio();

    // The kick against the silent track: no number, no verdict, the dash in ink.
    showOnly ({ kick, silent });
    expectPhasePair (kick, silent);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE (waitForStrip ([] (const auto& s) { return s.correlationSilent != 0; })) << "silent: " << strip().valueText;
    {
        const auto s = strip();
        EXPECT_EQ (utf8 (s.valueText), utf8 (u8"\u2014"));
        EXPECT_EQ (s.valueColour, kInk);
        EXPECT_STREQ (s.verdict, "");
        const auto shot = captureUntil ("phase_silent", [] (const juce::Image& sh) { return countNearColour (sh, { kSidebar + 16, 64, 88, 44 }, kInk, 24) > 20; });
        ASSERT_TRUE (shot.isValid());
        const int ink = countNearColour (shot, { kSidebar + 16, 64, 88, 44 }, kInk, 24);
        const int verdictInk = countNearColour (shot, { kSidebar, 50, kWidth - kSidebar, 110 }, kRed, 30)
                               + countNearColour (shot, { kSidebar, 50, kWidth - kSidebar, 110 }, kAmber, 30);
        std::printf ("[ phase    ] silent: \"%s\", %d ink and %d red or amber pixels\n", s.valueText, ink, verdictInk);
        EXPECT_GT (ink, 20) << "the dash";
        EXPECT_EQ (verdictInk, 0) << "no verdict colour over silence";
    }

    // The kick against its inverted copy: -1.00 red, 20 reads of 20, at 0, 3 and 9 notches.
    showOnly ({ kick, inv });
    expectPhasePair (kick, inv);
    if (HasFatalFailure())
        return;
    {
        const auto s = strip();
        const int kickButton = s.flip[0].slot == slotOf (kick) ? 0 : 1;
        EXPECT_EQ (utf8 (s.flip[kickButton].name), nameOfTrack (kick)) << "the default names in full";
        EXPECT_EQ (utf8 (s.flip[1 - kickButton].name), nameOfTrack (inv)) << "the default names in full";
    }
    const auto g = plotBelowStrip (164, 1);
    int zoomedIn = 0;
    for (const int notches : { 0, 3, 9 })
    {
        wheel (g.left + g.width / 2, (int) g.centre (0), notches - zoomedIn);
        zoomedIn = notches;
        pumpMessages (2000);
        // The smoothed reading settles on the cancelling kick, then holds there.
        ASSERT_TRUE (waitForStrip ([] (const auto& st) { return std::strcmp (st.valueText, "-1.00") == 0 && st.valueColour == kRed; }))
            << notches << " notches: waited " << kLoadedWaitMs << " ms for -1.00 red; it reads " << strip().valueText;
        int cancelling = 0;
        LumenoidStripProbeState s {};
        for (int i = 0; i < 20; ++i)
        {
            pumpMessages (100);
            s = strip();
            cancelling += std::strcmp (s.valueText, "-1.00") == 0 && s.valueColour == kRed ? 1 : 0;
        }
        std::printf ("[ phase %d  ] %d of 20 readings -1.00 red (last \"%s\")\n", notches, cancelling, s.valueText);
        EXPECT_EQ (cancelling, 20) << notches << " notches: last " << s.valueText;
    }
}

//==============================================================================
TEST_P (AggregatorReadingsInHost, TheStripHeaderKeepsItsTabsAndControlsApartAtEveryWidth)
{
    openWindow();
    if (HasFatalFailure())
        return;
    for (const int width : { 946, 840, 520 })
    {
        const int height = width > 520 ? 520 : 320;
        x.resize (window, width, height);
        pumpMessages (400);
        const int stripWidth = width - kSidebar;
        for (const int scenario : { 1, 3, 0 })
        {
            const auto name = std::to_string (width) + "_" + std::to_string (scenario);
            SCOPED_TRACE (name);
            // Each tab takes its own click.
            chooseScenario (scenario, stripWidth);
            if (HasFatalFailure())
                return;
            const auto header = MeasurementStripLayout::header (stripWidth, (MeasurementScenario) scenario);
            const auto boxes = header.shownBoxes();
            for (size_t i = 0; i < boxes.size(); ++i)
                for (size_t j = i + 1; j < boxes.size(); ++j)
                {
                    const auto& a = boxes[i];
                    const auto& b = boxes[j];
                    const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
                    EXPECT_TRUE (apart) << "header boxes " << i << " and " << j << " overlap";
                }

            // Each control takes its own click.
            if (scenario == 1 && header.snap.w > 0)
            {
                const int before = strip().snapLowEnd;
                click (centreOf (header.snap));
                EXPECT_TRUE (waitForStrip ([=] (const auto& s) { return s.snapLowEnd != before && s.scenario == 1; })) << "the snap toggle";
            }
            if (scenario != 3)
                for (const int chip : { 3, 0 })
                    if (header.dawChips[(size_t) chip].w > 0)
                    {
                        click (centreOf (header.dawChips[(size_t) chip]));
                        EXPECT_TRUE (waitForStrip ([=] (const auto& s) { return s.daw == chip && s.scenario == scenario; }))
                            << "DAW chip " << chip;
                    }
            if (scenario == 3 && header.flips[0].w > 0)
            {
                for (const int inverted : { 1, 0 })
                {
                    click (centreOf (header.flips[0]));
                    EXPECT_TRUE (waitForStrip ([=] (const auto& s) { return s.flip[0].inverted == inverted && s.scenario == 3; }))
                        << "the first polarity button";
                }
            }

            // Pixels: each tab's label drawn; right against the last tab only the panel.
            const int tabsEnd = header.tabs[3].x + header.tabs[3].w;
            const auto clearBesideTabs = [&] (const juce::Image& sh) {
                for (int yy = 8; yy < 36; ++yy)
                    for (int xx = tabsEnd + 1; xx < std::min (tabsEnd + 8, stripWidth); ++xx)
                        if (! isNearColour (sh.getPixelAt (kSidebar + xx, yy), kPanel, 6))
                            return false;
                return true;
            };
            const auto shot = captureUntil (("header_" + name).c_str(), [&] (const juce::Image& sh) {
                return sh.getWidth() == width && isNearColour (sh.getPixelAt (width - 2, 2), kPanel, 6) && clearBesideTabs (sh);
            });
            ASSERT_TRUE (shot.isValid());
            EXPECT_EQ (shot.getWidth(), width);
            EXPECT_TRUE (clearBesideTabs (shot)) << "something drawn right against the last tab";
            for (int i = 0; i < 4; ++i)
            {
                const auto& t = header.tabLabels[(size_t) i];
                int lit = 0;
                for (int yy = t.y; yy < t.y + t.h; ++yy)
                    for (int xx = t.x; xx < t.x + t.w; ++xx)
                        lit += shot.getPixelAt (kSidebar + xx, yy).getBrightness() > 0.35f ? 1 : 0;
                EXPECT_GT (lit, 12) << "the label of tab " << i;
            }
            std::printf ("[ header   ] %d px, scenario %d: %d rows, strip %d high\n", width, scenario, header.twoRows ? 2 : 1,
                         strip().preferredHeight);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Built, AggregatorReadingsInHost, ::testing::Values (TestHost::Format::vst3, TestHost::Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
} // namespace lumenoid::integration::readings
