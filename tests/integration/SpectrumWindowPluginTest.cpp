// The built plug-in (its test variant, whose controls stand in for the Spectrum panel) in the test
// host: a click on the editor's SPEC tile opens the Spectrum window, whose frame thread analyses
// and draws the playing tracks. Checked through the plug-in's Spectrum probe and on captures of
// the window taken while nothing covers it (scale 1: the plot at 318, 66, 760 x 540).
#include "AggregatorKickBassProbe.h"
#include "IntegrationSupport.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "support/XTestDisplay.h"
#include "testhost/RenderThread.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
const juce::String kSpectrumWindowTitle = juce::String::fromUTF8 ("Lumenoid \xc2\xb7 Spectrum");
constexpr int kSpectrumWindowTile = 1;

using ProbeState = LumenoidSpectrumProbeState;

/** Track 1's purple (slot 0's colour, 0xffc08cff): core or glow, not the grid nor the clash bands. */
bool isTrackOnePixel (juce::Colour c)
{
    return c.getRed() > 70 && c.getRed() - c.getGreen() > 25 && c.getBlue() - c.getGreen() > 40;
}

juce::Point<int> highestTrackOnePixel (const juce::Image& shot, int x0, int x1)
{
    for (int y = 40; y < shot.getHeight(); ++y)
        for (int x = x0; x <= x1; ++x)
            if (isTrackOnePixel (shot.getPixelAt (x, y)))
                return { x, y };
    return { -1, -1 };
}

bool near (juce::Colour c, int r, int g, int b, int tolerance)
{
    return std::abs (c.getRed() - r) <= tolerance && std::abs (c.getGreen() - g) <= tolerance && std::abs (c.getBlue() - b) <= tolerance;
}

/** The trace of a hub slot in the probe's render list, null when it is not there. */
const LumenoidSpectrumProbeTrace* traceOfSlot (const ProbeState& s, int slot)
{
    for (int i = 0; i < s.traceCount; ++i)
        if (s.traces[i].hubSlot == slot)
            return &s.traces[i];
    return nullptr;
}

class SpectrumWindowPlugin : public ::testing::TestWithParam<TestHost::Format>
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            FAIL() << "needs an X display (run under xvfb-run)";
        ASSERT_NE (x.display, nullptr);
    }

    /** Loads the test variant with one track per signal, track N in hub slot N - 1 (JUCE's LV2
        hosting re-creates an instance on each prepare: a second prepare puts it back), and opens
        the first track's editor. */
    void load (TestHost& host, const std::vector<SignalGenerator>& signals)
    {
        juce::String error;
        ASSERT_TRUE (host.loadLumenoid (GetParam(), error, builtTestVariantBundle (GetParam()))) << error;
        for (const auto& s : signals)
            ASSERT_NE (host.addTrack (s, error), nullptr) << error;
        if (GetParam() == TestHost::Format::vst3)
        {
            ASSERT_TRUE (host.prepareAll (48000.0, 512, 2));
        }
        else
        {
            host.getTransport().setSampleRate (48000.0);
            for (int i = 0; i < host.getNumTracks(); ++i)
                for (int pass = 0; pass < 2; ++pass)
                    ASSERT_TRUE (host.getTrack (i).prepare (48000.0, 512, 2));
        }
        ASSERT_TRUE (host.getTrack (0).openEditor());
    }

    std::unique_ptr<ProbeState> spectrum (TestHost& host)
    {
        auto s = std::make_unique<ProbeState>();
        host.getProbe().readSpectrum (*s);
        return s;
    }

    /** Pumps until `n` more frames were analysed; false after 10 s. */
    bool frames (TestHost& host, int n)
    {
        const auto start = spectrum (host)->framesAnalysed;
        return pumpUntil ([&] { return spectrum (host)->framesAnalysed >= start + (std::uint64_t) n; });
    }

    KickBassX11::Window openFromTile()
    {
        return x.openWindowFromTile (kSpectrumWindowTile, kSpectrumWindowTitle, LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight);
    }

    /** The SPEC tile of the editor as the screen shows it. */
    juce::Image specTile() { return x.tilePatch (kSpectrumWindowTile, LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight); }

    static int differingPixels (const juce::Image& a, const juce::Image& b) { return KickBassX11::differingPixels (a, b); }

    juce::Image capture (KickBassX11::Window w, const char* name)
    {
        return x.capture (w, lumenoid::testing::screenshotDirectory().getChildFile (juce::String (name) + "_" + formatName (GetParam()) + ".png"));
    }

    KickBassX11 x;
};

TEST_P (SpectrumWindowPlugin, SpecTileOpensTheLiveSpectrumWithClashesAndFreeze)
{
    TestHost host;
    load (host, { SignalGenerator::sine (1000.0, -6.0), SignalGenerator::sine (100.0, -12.0), SignalGenerator::sine (100.0, -12.0) });
    RenderThread audio (host, 48000.0, 512);
    audio.startThread();
    pumpMessages (800);
    const auto tileBefore = specTile();

    const auto window = openFromTile();
    ASSERT_NE (window, 0u) << "no window titled \"Lumenoid · Spectrum\" after the SPEC click";
    ASSERT_TRUE (frames (host, 40));
    EXPECT_GT (differingPixels (tileBefore, specTile()), 40) << "the SPEC tile lights";

    // Calibration through the built plug-in: track 1 (1 kHz at -6 dBFS) in columns 144..146.
    auto s = spectrum (host);
    EXPECT_EQ (s->hasWindow, 1);
    EXPECT_EQ (s->visible, 1);
    EXPECT_GT (s->framesDrawn, 0u);
    ASSERT_EQ (s->traceCount, 3);
    const auto* one = traceOfSlot (*s, 0);
    ASSERT_NE (one, nullptr);
    EXPECT_NEAR (one->levels[0][144], 0.8041f, 0.0005f);
    EXPECT_NEAR (one->levels[0][145], 0.8948f, 0.0005f);
    EXPECT_NEAR (one->levels[0][146], 0.6047f, 0.0005f);
    ASSERT_EQ (s->clashCount, 1) << "the two 100 Hz tracks clash";
    EXPECT_EQ (s->clashes[0].column, 61);
    EXPECT_NEAR (s->clashes[0].frequencyHz, 105.1f, 0.05f);
    EXPECT_NEAR (s->clashes[0].level, 0.8396f, 0.002f);

    auto shot = capture (window, "spectrum_live");
    ASSERT_TRUE (shot.isValid());
    ASSERT_EQ (shot.getWidth(), 1100);
    const auto top = highestTrackOnePixel (shot, 740, 760);
    EXPECT_NEAR (top.y, 123, 1.5) << "track 1's highest pixel: the curve tops at column 145's 122.8, never above it";
    EXPECT_TRUE (top.x >= 748 && top.x <= 750) << top.x;
    EXPECT_TRUE (near (shot.getPixelAt (505, 80), 48, 49, 50, 3)) << "the amber band: " << shot.getPixelAt (505, 80).toString();
    EXPECT_TRUE (near (shot.getPixelAt (530, 80), 12, 26, 46, 3)) << shot.getPixelAt (530, 80).toString();
    int caption = 0;
    for (int y = 12; y < 24; ++y)
        for (int px = 1100 - 232; px < 1100 - 12; ++px)
            caption += shot.getPixelAt (px, y).getBlue() > 40 ? 1 : 0;
    EXPECT_GT (caption, 40) << "the caption is drawn";

    // RMS: the 7-column average pulls track 1's top down.
    ASSERT_TRUE (host.getProbe().setSpectrumSettings (1, false, false, false));
    ASSERT_TRUE (frames (host, 6));
    shot = capture (window, "spectrum_rms");
    EXPECT_NEAR (highestTrackOnePixel (shot, 740, 760).y, 285, 3);

    // Frozen: the badge shows and the spike stays after track 1 goes silent.
    ASSERT_TRUE (host.getProbe().setSpectrumSettings (0, false, false, true));
    ASSERT_TRUE (frames (host, 4));
    EXPECT_EQ (spectrum (host)->frozen, 1);
    audio.stopThread (2000);
    host.getTrack (0).setGenerator (SignalGenerator (SignalGenerator::Kind::silence));
    const auto silentFrom = host.getTransport().getPositionSamples();
    audio.startThread();
    // More than 4096 silent samples reach the ring: a live spectrum would have lost the spike.
    ASSERT_TRUE (pumpUntil ([&] { return host.getTransport().getPositionSamples() >= silentFrom + 2 * 4096; }))
        << "waited " << kLoadedWaitMs << " ms for 8192 silent samples to be rendered";
    ASSERT_TRUE (frames (host, 20));
    shot = capture (window, "spectrum_frozen");
    int badge = 0;
    for (int y = 11; y <= 25; ++y)
        for (int px = 400; px <= 490; ++px)
            badge += near (shot.getPixelAt (px, y), 127, 192, 226, 12) ? 1 : 0;
    EXPECT_GT (badge, 5) << "badge pixels";
    EXPECT_NEAR (highestTrackOnePixel (shot, 740, 760).y, 123, 1.5) << "the frozen spike stays";

    audio.stopThread (2000);
    host.getTrack (0).closeEditor();
}

TEST_P (SpectrumWindowPlugin, ASineIsDrawnAtItsMeasuredLevel)
{
    // A -6 dBFS 2637 Hz sine falls between two columns that both read it loud: the curve tops out
    // at the louder column's level, below the 0 dB line (y 93 on the 760 x 540 plot at y 66).
    TestHost host;
    load (host, { SignalGenerator::sine (2637.0, -6.0) });
    RenderThread audio (host, 48000.0, 512);
    audio.startThread();
    pumpMessages (500);
    const auto window = openFromTile();
    ASSERT_NE (window, 0u);
    ASSERT_TRUE (frames (host, 40));

    const auto s = spectrum (host);
    const auto* one = traceOfSlot (*s, 0);
    ASSERT_NE (one, nullptr);
    const auto& row = one->levels[0];
    const int loudest = (int) (std::max_element (std::begin (row), std::end (row)) - std::begin (row));
    const float levelY = 606.0f - row[loudest] * 540.0f;
    std::printf ("[ spectrum ] 2637 Hz: loudest column %d at level %.4f (y %.1f), next to it %.4f and %.4f\n", loudest, row[loudest],
                 levelY, row[loudest - 1], row[loudest + 1]);
    const auto shot = capture (window, "spectrum_2637");
    ASSERT_TRUE (shot.isValid());
    const int columnX = 318 + (int) (760.0f * ((float) loudest + 0.5f) / 256.0f);
    const auto top = highestTrackOnePixel (shot, columnX - 40, columnX + 40);
    std::printf ("[ spectrum ] highest pixel of the trace (%d, %d)\n", top.x, top.y);
    EXPECT_GT (top.y, 93) << "nothing of the trace above the 0 dB line";
    EXPECT_NEAR (top.y, levelY, 1.5) << "the curve tops out at the loudest column's level";

    audio.stopThread (2000);
    host.getTrack (0).closeEditor();
}

TEST_P (SpectrumWindowPlugin, SubZoneReadsA40HzSine)
{
    TestHost host;
    load (host, { SignalGenerator::sine (40.0, -6.0) });
    RenderThread audio (host, 48000.0, 512);
    audio.startThread();
    pumpMessages (500);
    ASSERT_NE (openFromTile(), 0u);
    // The reading settles within a few hundred frames however slowly the machine runs (printed on
    // the way), then holds.
    ASSERT_TRUE (frames (host, 40));
    for (int k = 0; k < 20 && std::abs (spectrum (host)->subZoneDb + 7.0f) >= 0.1f; ++k)
    {
        std::printf ("[ spectrum ] sub zone %.3f dB after %llu frames: not settled yet\n", spectrum (host)->subZoneDb,
                     (unsigned long long) spectrum (host)->framesAnalysed);
        ASSERT_TRUE (frames (host, 20));
    }
    // Then it holds: every frame reads the track at -7.0 dB, over ten reads 3 frames apart (a
    // loaded machine can stop the audio thread inside a publication; the track stays in the
    // picture all the same).
    int analysed = 0;
    for (int k = 0; k < 10; ++k)
    {
        ASSERT_TRUE (frames (host, 3));
        const auto s = spectrum (host);
        analysed += s->traceCount == 1 ? 1 : 0;
        EXPECT_EQ (s->subZoneValid, 1);
        EXPECT_NEAR (s->subZoneDb, -7.0f, 0.1f) << "after " << s->framesAnalysed << " frames";
    }
    EXPECT_EQ (analysed, 10) << "the track is analysed";
    audio.stopThread (2000);
    host.getTrack (0).closeEditor();
}

TEST_P (SpectrumWindowPlugin, SeventeenInstancesDrawSixteenTraces)
{
    TestHost host;
    std::vector<SignalGenerator> signals;
    for (int i = 0; i < 17; ++i)
        signals.push_back (SignalGenerator::sine (60.0 * (i + 1), -12.0));
    load (host, signals);
    RenderThread audio (host, 48000.0, 512);
    audio.startThread();
    pumpMessages (800);
    ASSERT_NE (openFromTile(), 0u);
    ASSERT_TRUE (frames (host, 20));
    const auto s = spectrum (host);
    ASSERT_EQ (s->traceCount, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (s->traces[i].hubSlot, i) << "the first sixteen slots in hub order";
    audio.stopThread (2000);
    host.getTrack (0).closeEditor();
}

TEST_P (SpectrumWindowPlugin, CloseRequestHidesTheWindowAndTheTileGoesDark)
{
    TestHost host;
    load (host, { SignalGenerator::sine (1000.0, -6.0), SignalGenerator::sine (100.0, -12.0) });
    RenderThread audio (host, 48000.0, 512);
    audio.startThread();
    pumpMessages (500);
    const auto dark = specTile();
    const auto window = openFromTile();
    ASSERT_NE (window, 0u);
    ASSERT_TRUE (frames (host, 5));
    EXPECT_GT (differingPixels (dark, specTile()), 40) << "lit";

    // Peak mode, then track 1 hidden: the other track does not inherit its peak at column 145.
    ASSERT_TRUE (host.getProbe().setSpectrumSettings (2, false, false, false));
    ASSERT_TRUE (frames (host, 5));
    ASSERT_NE (traceOfSlot (*spectrum (host), 0), nullptr);
    ASSERT_TRUE (host.getProbe().setSpectrumTrackShown (0, false));
    ASSERT_TRUE (frames (host, 3));
    auto s = spectrum (host);
    ASSERT_EQ (s->traceCount, 1);
    EXPECT_EQ (s->traces[0].hubSlot, 1);
    EXPECT_LT (s->traces[0].levels[2][145], 0.3f) << "no peak left at column 145";
    ASSERT_TRUE (host.getProbe().setSpectrumTrackShown (0, true));

    x.server().sendDeleteWindow (window);
    EXPECT_TRUE (pumpUntil ([&] { return ! x.server().isViewable (window); }))
        << "waited " << kLoadedWaitMs << " ms for WM_DELETE_WINDOW to hide the window";
    EXPECT_TRUE (x.server().exists (window)) << "and does not close it";
    EXPECT_EQ (spectrum (host)->visible, 0);
    int lit = -1;
    pumpUntil ([&] { // the editor's timer follows the window
        lit = differingPixels (dark, specTile());
        return lit >= 0 && lit <= 8;
    });
    EXPECT_LE (lit, 8) << "the tile goes dark";

    // Hidden, the analysis goes on; a toggle shows the same window again.
    ASSERT_TRUE (frames (host, 10));
    const auto editor = x.innermostWindowOfSize (LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight);
    x.clickTile (editor, kSpectrumWindowTile);
    EXPECT_TRUE (pumpUntil ([&] { return x.server().isViewable (window); }))
        << "waited " << kLoadedWaitMs << " ms for the toggle to show the same window";
    EXPECT_EQ (x.waitForWindowTitled (kSpectrumWindowTitle), window);

    audio.stopThread (2000);
    host.getTrack (0).closeEditor();
}

TEST_P (SpectrumWindowPlugin, TheWindowGoesWithTheLastInstanceWhileItDraws)
{
    TestHost host;
    load (host, { SignalGenerator::sine (1000.0, -6.0), SignalGenerator::sine (100.0, -12.0) });
    RenderThread audio (host, 48000.0, 512);
    audio.startThread();
    pumpMessages (500);
    const auto window = openFromTile();
    ASSERT_NE (window, 0u);
    ASSERT_TRUE (frames (host, 5));

    audio.stopThread (2000);
    host.getTrack (0).closeEditor();
    host.removeTrack (1);
    pumpMessages (300);
    EXPECT_TRUE (x.server().isViewable (window)) << "one instance is left: the window stays";
    host.removeTrack (0);
    EXPECT_TRUE (pumpUntil ([&] { return ! x.server().exists (window); }))
        << "waited " << kLoadedWaitMs << " ms for the last instance to take the Spectrum window off the server";
}

INSTANTIATE_TEST_SUITE_P (Built, SpectrumWindowPlugin, ::testing::Values (TestHost::Format::vst3, TestHost::Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
