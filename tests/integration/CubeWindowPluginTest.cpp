// The Cube end to end, with the built plug-in in the test host under Xvfb: 17 instances, slots
// 0-15 playing the host's sine (1 kHz at -20 dBFS) and slot 16 100 Hz at -6 dBFS, the transport
// parked after one block so that every slot holds one block. The window is opened by real clicks
// on the editor's CUBE tile at its default size (620 x 654: the 34-point header, the viewport
// (0, 34, 620, 620)). Probes and captures are taken several times while the waterfall turns.
#include "AggregatorKickBassProbe.h"
#include "IntegrationSupport.h"
#include "layers/common/logic/ArgbColour.h"
#include "layers/cube/logic/CubeDrawList.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "support/XTestDisplay.h"

#include <cmath>
#include <functional>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kViewportTop = 34, kSide = 620;

bool near (juce::Colour c, std::uint32_t argb, int tolerance)
{
    const juce::Colour e (argb);
    return std::abs (c.getRed() - e.getRed()) <= tolerance && std::abs (c.getGreen() - e.getGreen()) <= tolerance
           && std::abs (c.getBlue() - e.getBlue()) <= tolerance;
}

juce::String hex (juce::Colour c) { return "0x" + juce::String::toHexString ((int) c.getARGB()).paddedLeft ('0', 8); }

class CubeWindowPlugin : public ::testing::TestWithParam<TestHost::Format>
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            FAIL() << "needs an X display (run under xvfb-run)";
    }

    static LumenoidLayerProbeState layers (TestHost& host)
    {
        LumenoidLayerProbeState s {};
        EXPECT_TRUE (host.getProbe().readLayers (s)) << "the binary's layer probe";
        return s;
    }

    /** 16 sines and one 100 Hz track, prepared at `block` samples, one block rendered. Each track
        is prepared as it comes: JUCE's LV2 hosting makes a new instance on every prepare, which
        claims the lowest free slot before the old one lets its slot go, so the tracks keep their
        order in the hub (the 100 Hz track after the 16 sines) in both formats. */
    static void addSeventeenTracks (TestHost& host, int block)
    {
        juce::String error;
        ASSERT_TRUE (host.prepareAll (kRate, block, 2)); // the host's rate and block, no track yet
        SignalGenerator low;
        low.setStereoTone (100.0, 0.5f, 0.5f);
        for (int i = 0; i < 17; ++i)
        {
            auto* track = host.addTrack (i < 16 ? SignalGenerator (SignalGenerator::Kind::sine) : low, error);
            ASSERT_NE (track, nullptr) << error;
            ASSERT_TRUE (track->prepare (kRate, block, 2));
        }
        host.renderBlock (block); // parked: every slot holds this block from here on
    }

    /** Waits until the Cube has drawn two frames more than when called: the first may have begun
        before what the test just changed, the second shows it. */
    static ::testing::AssertionResult waitForNewFrames (TestHost& host)
    {
        const auto target = layers (host).cubeFramesDrawn + 2;
        if (pumpUntil ([&] { return layers (host).cubeFramesDrawn >= target; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "waited " << kLoadedWaitMs << " ms for the Cube to draw frame " << target << "; it drew "
                                             << layers (host).cubeFramesDrawn;
    }

    juce::Image capture (KickBassX11& x, unsigned long window, const juce::String& step)
    {
        const auto file = lumenoid::testing::screenshotDirectory().getChildFile ("cube_" + juce::String (formatName (GetParam())) + "_" + step + ".png");
        file.getParentDirectory().createDirectory();
        return x.capture (window, file);
    }

    /** The viewport's four corners hold the background colour. */
    static void expectCorners (const juce::Image& shot, std::uint32_t background)
    {
        for (const auto p : { juce::Point<int> (2, kViewportTop + 2), juce::Point<int> (kSide - 3, kViewportTop + 2),
                              juce::Point<int> (2, kViewportTop + kSide - 3), juce::Point<int> (kSide - 3, kViewportTop + kSide - 3) })
            EXPECT_TRUE (near (shot.getPixelAt (p.x, p.y), background, 2))
                << "corner " << p.x << ", " << p.y << ": " << hex (shot.getPixelAt (p.x, p.y)) << ", expected " << hex (juce::Colour (background));
    }
};

/** Waits until the newest row has been computed from the parked blocks with a settled energy. */
LumenoidLayerProbeState settledRow (TestHost& host, float lowest, float highest)
{
    LumenoidLayerProbeState s {};
    pumpMessages (2000); // the energy eases from 0.35 to the mix's level within about a second
    pumpUntil ([&] {
        host.getProbe().readLayers (s);
        return s.cubeNewestRow[33] >= lowest && s.cubeNewestRow[33] <= highest && s.cubeNewestRow[34] >= lowest && s.cubeNewestRow[34] <= highest;
    });
    return s;
}

TEST_P (CubeWindowPlugin, WaterfallOfTheMixedTracksPalettesAndToggles)
{
    TestHost host;
    juce::String error;
    ASSERT_TRUE (host.loadLumenoid (GetParam(), error)) << error;
    addSeventeenTracks (host, 4096);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE (host.getTrack (0).openEditor());
    pumpMessages (600);

    KickBassX11 x;
    ASSERT_NE (x.display, nullptr);
    const auto title = juce::String::fromUTF8 ("Lumenoid \xc2\xb7 Cube");
    const auto open = [&] { return x.openWindowFromTile (KickBassX11::cubeTile, title, LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight); };
    const auto cubeTile = [&] { return x.tilePatch (KickBassX11::cubeTile, LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight); };
    const auto dark = cubeTile();
    ASSERT_TRUE (dark.isValid());
    const auto window = open();
    ASSERT_NE (window, 0u) << "no window titled \"Lumenoid \xc2\xb7 Cube\" after the CUBE click";
    int litPixels = 0;
    pumpUntil ([&] { return (litPixels = KickBassX11::differingPixels (dark, cubeTile())) > 40; }); // the editor's timer follows the window
    std::printf ("[ cube     ] CUBE tile: %d of 1600 pixels lit after the click\n", litPixels);
    EXPECT_GT (litPixels, 40) << "the CUBE tile lights";
    EXPECT_EQ (x.server().sizeOf (window), juce::Point<int> (620, 654)) << "the default content size";

    // The newest row once the energy has settled: bands 33 and 34 hold the 1 kHz tone of the 16
    // mixed sines; bands 13 and 14 (100 Hz) stay empty, because the 17th track is not mixed.
    // (0.723 and 0.736 are the engine's exact 0.7233 and 0.7363 for a settled energy, rounded.)
    const auto settled = settledRow (host, 0.723f, 0.737f);
    std::printf ("[ cube     ] 4096-sample blocks: bands 33 / 34 = %.4f / %.4f, 13 / 14 = %.6f / %.6f, energy %.4f, rows %llu\n",
                 settled.cubeNewestRow[33], settled.cubeNewestRow[34], settled.cubeNewestRow[13], settled.cubeNewestRow[14],
                 settled.cubeEnergy, (unsigned long long) settled.cubeRowsAppended);
    for (const int band : { 33, 34 })
    {
        EXPECT_GE (settled.cubeNewestRow[band], 0.723f) << "band " << band;
        EXPECT_LE (settled.cubeNewestRow[band], 0.737f) << "band " << band;
    }
    EXPECT_EQ (settled.cubeNewestRow[13], 0.0f);
    EXPECT_EQ (settled.cubeNewestRow[14], 0.0f);

    // The window shows at once; its frames start once its frame thread has its GL context.
    ASSERT_TRUE (pumpUntil ([&] { return layers (host).cubeFramesDrawn > 0; })) << "waited " << kLoadedWaitMs << " ms for the Cube's first frame";

    // Three captures while it turns: the corners, the header dot and the peak dot over band 33
    // where the angle read around each capture puts it.
    std::uint64_t lastFrames = 0;
    float lastAngle = -1.0f;
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE ("capture " + std::to_string (k));
        const auto before = layers (host);
        const auto shot = capture (x, window, "1_phosphor_" + juce::String (k));
        const auto after = layers (host);
        ASSERT_TRUE (shot.isValid());
        EXPECT_GT (after.cubeFramesDrawn, lastFrames) << "frames go on";
        EXPECT_NE (after.cubeAngle, lastAngle) << "the cube turns";
        lastFrames = after.cubeFramesDrawn;
        lastAngle = after.cubeAngle;
        expectCorners (shot, 0xff04080a);
        EXPECT_TRUE (near (shot.getPixelAt (17, 17), 0xff6ee5a0, 2)) << hex (shot.getPixelAt (17, 17));

        CubeWaterfallEngine::Row row {};
        std::copy (std::begin (after.cubeNewestRow), std::end (after.cubeNewestRow), row.begin());
        const auto look = lookOfRow (row, CubePaletteCatalog::at (0));
        EXPECT_EQ (look.peakBand, row[34] > row[33] ? 34 : 33);
        const float angle = 0.5f * (before.cubeAngle + after.cubeAngle);
        const CubeProjection cam ((float) kSide, (float) kSide, angle);
        const auto peak = cam.project ((float) look.peakBand / 59.0f - 0.5f, 0.9f * look.maxValue - 0.42f, -0.5f);
        const float d = 6.0f + 6.0f * look.maxValue;
        const auto dotColour = argb::interpolated (look.colour, CubePaletteCatalog::at (0).high, 0.5f);
        // Inside the dot, below the curve's stroke: the box starts 3 px up-left of the peak.
        int hits = 0;
        const int cx = (int) std::floor (peak.x - 3.0f + 0.5f * d), cy = (int) std::floor (peak.y - 3.0f + 0.5f * d) + 2 + kViewportTop;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                hits += near (shot.getPixelAt (cx + dx, cy + dy), dotColour, 40) ? 1 : 0;
        std::printf ("[ cube     ] capture %d: angle %.4f, peak dot at %d, %d: %d of 25 pixels near %s\n", k, angle, cx, cy, hits,
                     hex (juce::Colour (dotColour)).toRawUTF8());
        EXPECT_GE (hits, 8) << "the peak dot over band " << look.peakBand;
        pumpMessages (300);
    }

    // Swatch 3 (violet): the colours change, the history stays.
    const auto beforePick = layers (host);
    x.server().click (window, 592, 17, [] { pumpMessages (60); });
    EXPECT_TRUE (pumpUntil ([&] { return layers (host).cubePalette == 3; })) << "waited " << kLoadedWaitMs << " ms for the violet palette";
    ASSERT_TRUE (waitForNewFrames (host)) << "in violet";
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE ("violet " + std::to_string (k));
        const auto shot = capture (x, window, "2_violet_" + juce::String (k));
        const auto state = layers (host);
        EXPECT_EQ (state.cubePalette, 3);
        expectCorners (shot, 0xff06030e);
        EXPECT_TRUE (near (shot.getPixelAt (592, 17), 0xffa98cff, 2)) << hex (shot.getPixelAt (592, 17));
        EXPECT_GT (state.cubeRowsAppended, beforePick.cubeRowsAppended) << "the same waterfall goes on";
        EXPECT_GE (state.cubeNewestRow[33], 0.72f) << "with its history";
        pumpMessages (300);
    }

    // A second toggle hides: no ticks, no frames. A third shows the same waterfall.
    x.clickTile (x.innermostWindowOfSize (LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight), KickBassX11::cubeTile);
    pumpUntil ([&] { return layers (host).cubeVisible == 0 && ! x.server().isViewable (window); });
    const auto hidden = layers (host);
    EXPECT_EQ (hidden.cubeVisible, 0);
    EXPECT_FALSE (x.server().isViewable (window));
    pumpMessages (600);
    const auto stillHidden = layers (host);
    EXPECT_EQ (stillHidden.cubeTicks, hidden.cubeTicks) << "no ticks while hidden";
    EXPECT_EQ (stillHidden.cubeFramesDrawn, hidden.cubeFramesDrawn) << "no frames while hidden";
    int lit = -1;
    pumpUntil ([&] {
        lit = KickBassX11::differingPixels (dark, cubeTile());
        return lit >= 0 && lit <= 8;
    });
    std::printf ("[ cube     ] CUBE tile: %d of 1600 pixels still lit after the hide\n", lit);
    EXPECT_LE (lit, 8) << "the CUBE tile goes dark";
    EXPECT_GE (lit, 0) << "the tile could be captured";

    const auto again = open();
    ASSERT_EQ (again, window) << "the same window comes back";
    pumpUntil ([&] {
        const auto s = layers (host);
        return s.cubeRowsAppended > hidden.cubeRowsAppended && s.cubeFramesDrawn > hidden.cubeFramesDrawn;
    });
    const auto shown = layers (host);
    EXPECT_EQ (shown.cubePalette, 3);
    EXPECT_GT (shown.cubeRowsAppended, hidden.cubeRowsAppended);
    EXPECT_GT (shown.cubeFramesDrawn, hidden.cubeFramesDrawn);
    expectCorners (capture (x, window, "3_shown_again"), 0xff06030e);

    // The last instance goes: the window is destroyed. A new instance's toggle builds a fresh one.
    host.getTrack (0).closeEditor();
    host.removeAllTracks();
    EXPECT_TRUE (pumpUntil ([&] { return layers (host).cubeOpen == 0; })) << "waited " << kLoadedWaitMs << " ms for the release with the last instance";
    ASSERT_NE (host.addTrack (SignalGenerator (SignalGenerator::Kind::silence), error), nullptr) << error;
    ASSERT_TRUE (host.prepareAll (kRate, 4096, 2));
    ASSERT_TRUE (host.getTrack (0).openEditor());
    pumpMessages (600);
    const auto fresh = open();
    ASSERT_NE (fresh, 0u);
    // Read as soon as it shows: the history grows with every tick from here on.
    const auto state = layers (host);
    EXPECT_EQ (state.cubePalette, 0);
    EXPECT_LT (state.cubeRowsAppended, 40u) << "a fresh history";
    ASSERT_TRUE (waitForNewFrames (host)) << "in the fresh window";
    expectCorners (capture (x, fresh, "4_fresh"), 0xff04080a);
    host.getTrack (0).closeEditor();
}

TEST_P (CubeWindowPlugin, ShortBlocksReadTheSameTone)
{
    TestHost host;
    juce::String error;
    ASSERT_TRUE (host.loadLumenoid (GetParam(), error)) << error;
    addSeventeenTracks (host, 512);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE (host.getTrack (0).openEditor());
    pumpMessages (600);
    KickBassX11 x;
    ASSERT_NE (x.display, nullptr);
    const auto window = x.openWindowFromTile (KickBassX11::cubeTile, juce::String::fromUTF8 ("Lumenoid \xc2\xb7 Cube"),
                                              LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight);
    ASSERT_NE (window, 0u);
    const auto s = settledRow (host, 0.733f, 0.747f);
    std::printf ("[ cube     ] 512-sample blocks: bands 33 / 34 = %.4f / %.4f, 13 / 14 = %.6f / %.6f, 59 = %.6f, energy %.4f\n",
                 s.cubeNewestRow[33], s.cubeNewestRow[34], s.cubeNewestRow[13], s.cubeNewestRow[14], s.cubeNewestRow[59], s.cubeEnergy);
    EXPECT_NEAR (std::max (s.cubeNewestRow[33], s.cubeNewestRow[34]), 0.740f, 0.007f);
    // The 512-point window's side lobes reach 100 Hz at about 0.29; the 17th track's tone at
    // -6 dBFS would read about 0.7 there.
    EXPECT_LT (std::max (s.cubeNewestRow[13], s.cubeNewestRow[14]), 0.35f) << "the 17th track is not mixed";
    EXPECT_EQ (s.cubeNewestRow[59], 0.0f) << "the tone stays in its bands";
    host.getTrack (0).closeEditor();
}

INSTANTIATE_TEST_SUITE_P (Built, CubeWindowPlugin, ::testing::Values (TestHost::Format::vst3, TestHost::Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
