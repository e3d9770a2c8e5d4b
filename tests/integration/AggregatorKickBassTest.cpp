// The Aggregator end to end, with the built plug-in in the test host: two instances, one playing a
// kick on every beat and one a bass note 240 samples after each beat, 4/4 at 120 BPM and 48 kHz.
// The Aggregator is opened with a real click on the editor's AGG tile; its display settings are
// set either through the display control of the plug-in's test variant or, in the "sidebar" runs
// of the installed plug-in, by pointer clicks on the sidebar's OVERLAY / LANES switch, SUM toggle
// and bars button. Screenshots of the window are probed at known places:
//   1. lanes, one bar, at 10 %, 50 % and 90 % of a bar and at its end: the samples since the bar
//      line fill the plot, the bar line at its left edge; the kick lane's onsets sit on the beat
//      lines, the bass lane's 240 samples later;
//   2. overlay with SUM: both tracks on one plot and the summed trace over them;
//   3. after the transport stops, the frozen capture at eight bars: a kick on each of the 32 beats
//      (240 samples are half a pixel here: the bass is only seen to start near each beat);
//   4. the same capture shown at one bar, lanes: the bass 240 samples (four pixels) after each kick;
//   5. the eight-bar capture in overlay with SUM.
// The header's status says "live" in green while the scope runs; frozen, no green is left.
//
// Before each live screenshot the test renders blocks itself until the transport stands at the
// moment to probe, then stops rendering (the host still playing), so the picture stands still
// while it is captured. The last block is a whole one: the scope places the ring's newest sample
// at that block's end, not at the position the host reported for its start.
#include "AggregatorKickBassProbe.h"
#include "IntegrationSupport.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "support/XTestDisplay.h"
#include "testhost/RenderThread.h"

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
constexpr double kRate = 48000.0;
constexpr double kBpm = 120.0;
constexpr int kBlock = 512;
constexpr std::int64_t kSamplesPerBeat = 24000;
constexpr std::int64_t kSamplesPerBar = 4 * kSamplesPerBeat;
constexpr std::int64_t kBassDelay = 240;
/** Wide enough that 240 samples of a one-bar window are four pixels. */
constexpr int kWindowWidth = 1900, kWindowHeight = 1000;

/** Renders blocks on this thread until the transport stands at `target`, the last of them a whole
    block of kBlock samples ending there: the plug-ins' last snapshot then reports a playing
    transport one block before `target` and their rings end on it. */
void parkAt (TestHost& host, std::int64_t target)
{
    auto& transport = host.getTransport();
    while (transport.getPositionSamples() < target - kBlock)
        host.renderBlock ((int) std::min<std::int64_t> (kBlock, target - kBlock - transport.getPositionSamples()));
    host.renderBlock (kBlock);
}

/** Which plug-in runs and what sets its display: the test variant's control or sidebar clicks. */
struct KickBassRun
{
    TestHost::Format format;
    bool bySidebar;
};

class AggregatorKickBass : public ::testing::TestWithParam<KickBassRun>
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            FAIL() << "needs an X display (run under xvfb-run)";
    }

    TestHost::Format format() const { return GetParam().format; }

    /** Sets the display settings and lets a few frames run: through the binary's control, or by
        clicking the sidebar's controls that differ from what they show (mode 1 lanes, else
        overlay; SUM is off in lanes; bars 1, 2, 4 or 8). */
    void setDisplay (TestHost& host, int mode, int sum, int bars)
    {
        if (! GetParam().bySidebar)
        {
            ASSERT_TRUE (host.getProbe().setAggregatorDisplay (mode, sum, bars)) << "the binary's display control";
            pumpMessages (500);
            return;
        }
        ASSERT_NE (sidebarX, nullptr);
        auto& server = sidebarX->server();
        const auto pump = [] { pumpMessages (60); };
        auto click = [&] (int x, int y) { ASSERT_TRUE (server.pointerClick (sidebarWindow, x, y, 1, pump)) << "XTEST"; pumpMessages (200); };
        server.raise (sidebarWindow);
        // The sidebar's switch (8, 46, 244, 28), SUM toggle (8, 78, 244, 24) and bars button
        // (134, 106, 118, 24), in window points.
        if (mode != shownMode)
        {
            click (mode == 1 ? 190 : 60, 60);
            shownMode = mode;
            if (mode == 1)
                shownSum = 0;
        }
        if (mode != 1 && (sum != 0) != (shownSum != 0))
        {
            click (40, 90);
            shownSum = sum;
        }
        for (int i = 0; i < 4 && shownBars != bars; ++i)
        {
            click (193, 118);
            shownBars = shownBars < 8 ? shownBars * 2 : 1;
        }
        pumpMessages (300);
    }

    /** Probes a live one-bar lanes screenshot taken `percent` % into a bar: the bar line at the
        plot's left edge and a beat line (only) at every beat since, each beat's kick onset within
        2 px of its line and the bass onset 240 samples after it at this view's scale. */
    void probeLiveLanes (const juce::Image& shot, const ScopePlot& plot, int percent, int kickLane, juce::uint32 kickColour,
                         int bassLane, juce::uint32 bassColour)
    {
        const auto geometry = plot.geometry (shot, 2);
        ASSERT_GT (geometry.width, 1500) << "the window took the wide size (" << shot.getWidth() << " x " << shot.getHeight() << ")";
        const double offsetPx = (double) kBassDelay / (plot.visibleBeats * kSamplesPerBeat) * geometry.width;
        std::printf ("[ lanes    ] %3d %% of a bar: plot %d px wide spans %.2f beats: 240 samples = %.2f px\n", percent,
                     geometry.width, plot.visibleBeats, offsetPx);

        const int gridRow = geometry.laneTop (0) + 4;
        std::vector<int> expectedLines;
        for (int beat = 0; plot.beatX (beat) < 1.0 - 1e-9; ++beat)
        {
            const int line = geometry.beatLineColumn (plot.beatX (beat));
            expectedLines.push_back (line);
            const auto grid = shot.getPixelAt (line, gridRow);
            if (beat == 0)
                EXPECT_TRUE (isBarPixel (grid)) << "the bar line at the plot's left edge, column " << line;
            else
                EXPECT_TRUE (isGridPixel (grid) && ! isBarPixel (grid)) << "beat line " << beat << " at column " << line;

            // The kick's onset is where it leaves the lane's resting band (a tenth of its swing):
            // it takes about 80 samples to its first peak, 13 px when a tenth of a bar fills the plot.
            const int kickOnset = onsetColumn (shot, geometry, kickLane, kickColour, line, 0.1f);
            const int bassOnset = onsetColumn (shot, geometry, bassLane, bassColour, line + (int) std::lround (offsetPx));
            std::printf ("[ lanes    ] %3d %%, beat %d: line at %d, kick onset %d (%+d), bass onset %d (%+d; expected %+.2f)\n",
                         percent, beat, line, kickOnset, kickOnset - line, bassOnset, bassOnset - line, offsetPx);
            EXPECT_LE (std::abs (kickOnset - line), 2) << "the kick's onset on beat " << beat;
            // A step in a trace shows up to one ribbon point early (the 2,048 columns are drawn as
            // 1,024 points). The kick on the bar line cannot: the plot starts there.
            const double kickReference = beat == 0 ? line - geometry.width / 1023.0 : (double) kickOnset;
            if (line + offsetPx < geometry.left + geometry.width - 2)
            {
                EXPECT_NEAR (bassOnset - kickReference, offsetPx, 2.0) << "the bass 240 samples after beat " << beat;
                EXPECT_GE (bassOnset - kickOnset, 2) << "the bass visibly later on beat " << beat;
            }
        }
        const auto lines = gridLineColumns (shot, geometry, gridRow);
        EXPECT_EQ (lines, expectedLines) << "a grid line at every beat since the bar line, and nowhere else";
        EXPECT_LT (countSumPixels (shot, geometry), 10) << "lanes never draw the SUM trace";
    }

    /** The window's picture once it has drawn what the host and the display settings left it
        (the transport is parked or stopped, so the picture then stands still). */
    ::testing::AssertionResult capture (KickBassX11& x, unsigned long window, const char* step, juce::Image& shot)
    {
        const auto file = lumenoid::testing::screenshotDirectory().getChildFile (juce::String ("aggregator_kick_bass_") + formatName (format())
                                                                                 + (GetParam().bySidebar ? "_sidebar_" : "_") + step + ".png");
        file.getParentDirectory().createDirectory();
        const auto result = x.captureStill (window, file, shot, shown);
        shown = shot;
        return result;
    }

    // The sidebar runs: the window the clicks go to and what its controls show.
    KickBassX11* sidebarX = nullptr;
    unsigned long sidebarWindow = 0;
    int shownMode = 0, shownSum = 0, shownBars = 1;
    /** The picture the window showed at the step before: every step changes it. */
    juce::Image shown;
};

TEST_P (AggregatorKickBass, LanesOverlaySumAndFrozenCaptureOnTheBarGrid)
{
    TestHost host;
    juce::String error;
    ASSERT_TRUE (host.loadLumenoid (format(), error, GetParam().bySidebar ? builtBundle (format()) : builtTestVariantBundle (format())))
        << error;
    auto& transport = host.getTransport();
    transport.setTempo (kBpm);
    transport.setTimeSignature (4, 4);
    transport.setPlaying (true);

    SignalGenerator kick (SignalGenerator::Kind::kick), bass (SignalGenerator::Kind::bass);
    bass.setDelaySamples (kBassDelay);
    ASSERT_NE (host.addTrack (kick, error), nullptr) << error;
    ASSERT_NE (host.addTrack (bass, error), nullptr) << error;
    ASSERT_TRUE (host.prepareAll (kRate, kBlock, 2));
    if (! GetParam().bySidebar)
    {
        ASSERT_TRUE (host.getProbe().setAggregatorDisplay (1, 0, 1)) << "the test variant's Aggregator display control";
    }

    // The first 128 samples: the kick has started, the bass (240 samples late) has not. That tells
    // the two hub slots apart; the lanes are drawn in slot order.
    host.renderBlock (128);
    int kickSlot = -1, bassSlot = -1;
    juce::uint32 kickColour = 0, bassColour = 0;
    for (int s = 0; s < 128; ++s)
    {
        LumenoidHubProbeSlot info {};
        if (! host.getProbe().readSlot (s, info))
            continue;
        (info.peakL > 0.01f ? kickSlot : bassSlot) = s;
        (info.peakL > 0.01f ? kickColour : bassColour) = info.colour;
    }
    ASSERT_TRUE (kickSlot >= 0 && bassSlot >= 0) << "two active hub slots, one silent for its first 240 samples";
    std::printf ("[ tracks   ] kick in slot %d (0x%08x), bass in slot %d (0x%08x)\n", kickSlot, (unsigned) kickColour, bassSlot, (unsigned) bassColour);
    const int kickLane = kickSlot < bassSlot ? 0 : 1, bassLane = 1 - kickLane;

    // Nine bars ahead of real time, so the rings hold the eight bars the frozen capture takes.
    while (transport.getPositionSamples() < 9 * kSamplesPerBar)
        host.renderBlock (kBlock);

    ASSERT_TRUE (host.getTrack (0).openEditor());
    RenderThread audio (host, kRate, kBlock);
    audio.startThread();
    pumpMessages (800);

    KickBassX11 x;
    ASSERT_NE (x.display, nullptr);
    const auto aggregator = x.openAggregatorFromTile (LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight);
    ASSERT_NE (aggregator, 0u) << "no window titled \"Lumenoid \xc2\xb7 Aggregator\" after the AGG click";
    x.resize (aggregator, kWindowWidth, kWindowHeight);
    pumpMessages (600);
    sidebarX = &x;
    sidebarWindow = aggregator;

    setDisplay (host, 1, 0, 1);
    audio.stopThread (2000);
    const auto barStart = (transport.getPositionSamples() / kSamplesPerBar + 2) * kSamplesPerBar;
    ASSERT_TRUE (x.captureStill (aggregator, {}, shown)) << "before the first step";

    // The same bar, probed as it fills: the plot always spans the bar line to "now".
    struct Moment
    {
        const char* step;
        int percent;
    };
    for (const Moment m : { Moment { "1a_lanes_10_percent", 10 }, Moment { "1b_lanes_50_percent", 50 },
                            Moment { "1c_lanes_90_percent", 90 }, Moment { "1d_lanes_bar_end", 100 } })
    {
        SCOPED_TRACE (m.step);
        parkAt (host, barStart + kSamplesPerBar * m.percent / 100);
        juce::Image shot;
        ASSERT_TRUE (capture (x, aggregator, m.step, shot));
        ASSERT_FALSE (KickBassX11::isBlack (shot)) << "the scope is black";
        probeLiveLanes (shot, ScopePlot::forLiveOneBar (4.0 * m.percent / 100.0), m.percent, kickLane, kickColour,
                        bassLane, bassColour);
        if (HasFatalFailure())
            return;
    }
    const ScopePlot plot = ScopePlot::forLiveOneBar (4.0);

    setDisplay (host, 0, 1, 1);
    {
        SCOPED_TRACE ("2: overlay with SUM");
        juce::Image shot;
        ASSERT_TRUE (capture (x, aggregator, "2_overlay_sum", shot));
        const auto geometry = plot.geometry (shot, 1);
        const int sumPixels = countSumPixels (shot, geometry);
        const int kickPixels = countColourPixels (shot, geometry, 0, kickColour);
        const int bassPixels = countColourPixels (shot, geometry, 0, bassColour);
        std::printf ("[ overlay  ] SUM %d px, kick %d px, bass %d px\n", sumPixels, kickPixels, bassPixels);
        EXPECT_GT (sumPixels, 1000) << "the SUM trace";
        EXPECT_GT (countHeaderLivePixels (shot), 6) << "the header's green \"live\"";
        EXPECT_GT (kickPixels, 200) << "the kick's trace on the shared plot";
        EXPECT_GT (bassPixels, 200) << "the bass's trace on the shared plot";
        for (int beat = 1; beat < 4; ++beat)
        {
            const int line = geometry.beatLineColumn (plot.beatX (beat));
            const int sumOnset = sumOnsetColumn (shot, geometry, line);
            std::printf ("[ overlay  ] beat %d: line at %d, SUM onset %d (%+d)\n", beat, line, sumOnset, sumOnset - line);
            EXPECT_LE (std::abs (sumOnset - line), 2) << "the SUM trace rises with the kick on beat " << beat;
        }
    }

    // The host stops: one more, short block with the transport stopped, and the scope freezes.
    // The song position stands still while that block's samples still reach the rings, so the
    // capture ends 16 samples (0.03 px) after the position it is locked to.
    transport.setPlaying (false);
    host.renderBlock (16);
    pumpMessages (300);
    setDisplay (host, 1, 0, 8);
    const ScopePlot frozenPlot = ScopePlot::forFrozen (8);
    {
        SCOPED_TRACE ("3: frozen capture, eight bars, lanes");
        juce::Image shot;
        ASSERT_TRUE (capture (x, aggregator, "3_frozen_8_bars_lanes", shot));
        const auto geometry = frozenPlot.geometry (shot, 2);
        int barLines = 0, beatLines = 0, kicksOnBeat = 0, bassesNearBeat = 0;
        for (int beat = 0; beat <= 32; ++beat)
        {
            const int line = geometry.beatLineColumn (frozenPlot.beatX (beat));
            const auto c = shot.getPixelAt (line, geometry.laneTop (0) + 4);
            if (beat % 4 == 0)
                barLines += isBarPixel (c) ? 1 : 0;
            else
                beatLines += isGridPixel (c) && ! isBarPixel (c) ? 1 : 0;
            if (beat == 32)
                continue; // "now": the newest samples end here
            const int kickOnset = onsetColumn (shot, geometry, kickLane, kickColour, line);
            const int bassOnset = onsetColumn (shot, geometry, bassLane, bassColour, line);
            kicksOnBeat += std::abs (kickOnset - line) <= 2 ? 1 : 0;
            bassesNearBeat += std::abs (bassOnset - line) <= 2 ? 1 : 0;
        }
        std::printf ("[ frozen   ] bar lines %d of 9, beat lines %d of 24, kick onsets on their beat line %d of 32, "
                     "bass onsets within 2 px of it %d of 32 (240 samples = %.2f px here)\n",
                     barLines, beatLines, kicksOnBeat, bassesNearBeat, 240.0 / (8.0 * kSamplesPerBar) * geometry.width);
        EXPECT_EQ (barLines, 9);
        EXPECT_EQ (beatLines, 24);
        EXPECT_EQ (kicksOnBeat, 32) << "a kick on every beat of the eight captured bars";
        EXPECT_EQ (bassesNearBeat, 32) << "a bass onset within 2 px of every beat";
        EXPECT_EQ (countHeaderLivePixels (shot), 0) << "no green in the header's status once frozen";
    }

    // One bar of the same capture spreads it over the whole plot: 240 samples become resolvable.
    setDisplay (host, 1, 0, 1);
    {
        SCOPED_TRACE ("4: frozen capture, one bar, lanes");
        const ScopePlot oneBar = ScopePlot::forFrozen (1);
        juce::Image shot;
        ASSERT_TRUE (capture (x, aggregator, "4_frozen_1_bar_lanes", shot));
        ASSERT_FALSE (KickBassX11::isBlack (shot)) << "the scope is black";
        const auto geometry = oneBar.geometry (shot, 2);
        const double offsetPx = (double) kBassDelay / (double) kSamplesPerBar * geometry.width;
        for (int beat = 1; beat < 4; ++beat) // at the left edge the bass lane opens on the last note's tail
        {
            const int line = geometry.beatLineColumn (oneBar.beatX (beat));
            const int kickOnset = onsetColumn (shot, geometry, kickLane, kickColour, line, 0.1f);
            const int bassOnset = onsetColumn (shot, geometry, bassLane, bassColour, line + (int) std::lround (offsetPx));
            std::printf ("[ frozen 1 ] beat %d: line at %d, kick onset %d (%+d), bass onset %d (%+d; expected %+.2f)\n", beat, line,
                         kickOnset, kickOnset - line, bassOnset, bassOnset - line, offsetPx);
            EXPECT_LE (std::abs (kickOnset - line), 2) << "the kick's onset on beat " << beat;
            EXPECT_NEAR (bassOnset - kickOnset, offsetPx, 2.0) << "the bass 240 samples after the kick on beat " << beat;
            EXPECT_GE (bassOnset - kickOnset, 2) << "the bass visibly later on beat " << beat;
        }
    }

    setDisplay (host, 0, 1, 8);
    {
        SCOPED_TRACE ("5: frozen capture, eight bars, overlay with SUM");
        juce::Image shot;
        ASSERT_TRUE (capture (x, aggregator, "5_frozen_8_bars_overlay_sum", shot));
        const auto geometry = frozenPlot.geometry (shot, 1);
        const int sumPixels = countSumPixels (shot, geometry);
        std::printf ("[ frozen   ] overlay: SUM %d px\n", sumPixels);
        EXPECT_GT (sumPixels, 1000) << "SUM is drawn on the frozen capture too";
    }

    host.getTrack (0).closeEditor();
}

INSTANTIATE_TEST_SUITE_P (Built, AggregatorKickBass,
                          ::testing::Values (KickBassRun { TestHost::Format::vst3, false }, KickBassRun { TestHost::Format::lv2, false },
                                             KickBassRun { TestHost::Format::vst3, true }, KickBassRun { TestHost::Format::lv2, true }),
                          [] (const auto& info) { return std::string (formatName (info.param.format)) + (info.param.bySidebar ? "_sidebar" : ""); });
} // namespace
