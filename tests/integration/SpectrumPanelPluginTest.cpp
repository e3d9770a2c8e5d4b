// The built plug-in (its test variant) in the test host with the Spectrum window open, driven by
// real X input: the pointer over the GL plot shows the hover readout, a click on a track row hides
// its curve, Alt+F freezes with the badge visible under the readout, the probe reads the freeze
// analysis, and the sub-zone meter reads a 40 Hz sine. Checked on captures of the window (scale
// 1, 1100 x 640) and through the plug-in's Spectrum probe.
#include "AggregatorKickBassProbe.h"
#include "IntegrationSupport.h"
#include "layers/spectrum/logic/SpectrumHoverPick.h"
#include "layers/spectrum/logic/SpectrumPanelLayout.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "support/SpectrumTriadExample.h"
#include "support/SpectrumViewTestSupport.h"
#include "support/XTestDisplay.h"
#include "testhost/RenderThread.h"

#include <cmath>
#include <memory>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
using Texts = SpectrumHoverTexts;
const juce::String kSpectrumTitle = juce::String::fromUTF8 ("Lumenoid \xc2\xb7 Spectrum");
constexpr int kSpecTile = 1, kPanel = 260;
constexpr unsigned long kKeyF = 0x66;

int countInk (const juce::Image& shot, juce::Rectangle<int> box, std::uint32_t ink, std::uint32_t ground)
{
    return lumenoid::test::countInk (shot, box, ink, ground, 0.5f, 14.0f);
}

int badgePixels (const juce::Image& shot)
{
    return countInk (shot, { kPanel + 140, 11, 90, 15 }, 0xff7fc0e2, 0xff0a1110);
}

class SpectrumPanelPlugin : public ::testing::TestWithParam<TestHost::Format>
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            FAIL() << "needs an X display (run under xvfb-run)";
        ASSERT_NE (x.display, nullptr);
    }

    void TearDown() override
    {
        if (audio != nullptr)
            audio->stopThread (2000);
        audio.reset();
        if (host != nullptr && host->getNumTracks() > 0)
            host->getTrack (0).closeEditor();
        host.reset();
    }

    /** The test variant with one track per signal (track N in hub slot N - 1), playing, and the
        Spectrum window opened from the first track's SPEC tile; false when it did not open. */
    bool start (const std::vector<SignalGenerator>& signals)
    {
        host = std::make_unique<TestHost>();
        juce::String error;
        if (! host->loadLumenoid (GetParam(), error, builtTestVariantBundle (GetParam())))
            return false;
        for (const auto& s : signals)
            if (host->addTrack (s, error) == nullptr)
                return false;
        host->getTransport().setSampleRate (48000.0);
        for (int i = 0; i < host->getNumTracks(); ++i)
            for (int pass = 0; pass < (GetParam() == TestHost::Format::lv2 ? 2 : 1); ++pass)
                if (! host->getTrack (i).prepare (48000.0, 512, 2))
                    return false;
        if (! host->getTrack (0).openEditor())
            return false;
        audio = std::make_unique<RenderThread> (*host, 48000.0, 512);
        audio->startThread();
        window = x.openWindowFromTile (kSpecTile, kSpectrumTitle, LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight);
        return window != 0 && frames (40);
    }

    std::unique_ptr<LumenoidSpectrumProbeState> probe()
    {
        auto s = std::make_unique<LumenoidSpectrumProbeState>();
        host->getProbe().readSpectrum (*s);
        return s;
    }

    bool frames (int n)
    {
        const auto from = probe()->framesAnalysed;
        return pumpUntil ([&] { return probe()->framesAnalysed >= from + (std::uint64_t) n; });
    }

    /** The window x over the loudest live column of the trace of hub slot `slot`. */
    int peakX (int slot)
    {
        const auto s = probe();
        for (int i = 0; i < s->traceCount; ++i)
            if (s->traces[i].hubSlot == slot)
            {
                const auto& row = s->traces[i].levels[0];
                const auto peak = (int) (std::max_element (row, row + 256) - row);
                return kPanel + (int) std::lround (58.0 + 760.0 * peak / 255.0);
            }
        return -1;
    }

    juce::Image shot (const juce::String& name)
    {
        return x.capture (window, lumenoid::testing::screenshotDirectory().getChildFile (name + "_" + formatName (GetParam()) + ".png"));
    }

    void hover (int wx, int y)
    {
        x.server().movePointer (window, wx, y);
        pumpMessages (250); // the readout repaints, the frames blend it
    }

    KickBassX11 x;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<RenderThread> audio;
    KickBassX11::Window window = 0;
};

TEST_P (SpectrumPanelPlugin, HoverRowsAndFreezeWithRealInput)
{
    ASSERT_TRUE (start ({ SignalGenerator::sine (1479.98, -6.0), SignalGenerator::sine (830.61, -6.0), SignalGenerator::sine (110.0, -6.0) }));

    // The pointer over each peak: the dot in the track's colour, note and cents coloured by tune.
    const struct
    {
        int slot;
        juce::Point<float> dot;
        std::uint32_t tune;
    } cases[] = {
        // The dots on the tones themselves (260 + 58 + 760 log10 (hz / 20) / 3), all read in tune.
        { 0, { 791.54f, 122.2f }, Texts::kInTune },
        { 1, { 727.99f, 120.4f }, Texts::kInTune },
        { 2, { 505.56f, 124.6f }, Texts::kInTune },
    };
    juce::Image hovering;
    for (const auto& k : cases)
    {
        x.server().movePointer (window, 130, 400); // from the panel into the GL child window
        pumpMessages (60);
        hover (peakX (k.slot), 300);
        const auto image = shot ("spectrum_hover_slot" + juce::String (k.slot));
        ASSERT_TRUE (image.isValid());
        hovering = image;
        const auto s = probe();
        const auto& t = s->traces[k.slot];
        const auto expected = juce::Colour ((juce::uint8) (t.red * 255), (juce::uint8) (t.green * 255), (juce::uint8) (t.blue * 255));
        const auto dot = image.getPixelAt ((int) k.dot.x, (int) k.dot.y);
        EXPECT_TRUE (std::abs (dot.getRed() - expected.getRed()) <= 3 && std::abs (dot.getGreen() - expected.getGreen()) <= 3
                     && std::abs (dot.getBlue() - expected.getBlue()) <= 3)
            << "slot " << k.slot << ": " << dot.toString() << " for " << expected.toString();
        const juce::Rectangle<int> strip (kPanel + 12, 0, 590, 35);
        EXPECT_EQ (countInk (image, strip, Texts::kInTune, Texts::kStripBg) > 0, k.tune == Texts::kInTune) << k.slot;
        EXPECT_EQ (countInk (image, strip, Texts::kNearTune, Texts::kStripBg) > 0, k.tune == Texts::kNearTune) << k.slot;
    }

    // Leaving the window: the hint, no dot.
    x.server().movePointer (x.server().root(), 1, 1);
    pumpMessages (250);
    auto image = shot ("spectrum_hover_left");
    // The marker line of the last pick (x 505) is gone: its dots lit every fifth pair of rows.
    int lineGone = 0;
    for (int y = 300; y < 600; ++y)
        lineGone += hovering.getPixelAt (505, y).getGreen() - image.getPixelAt (505, y).getGreen() > 30 ? 1 : 0;
    EXPECT_GT (lineGone, 60) << "no marker";
    EXPECT_EQ (countInk (image, { kPanel + 12, 0, 590, 35 }, Texts::kInk, Texts::kStripBg), 0) << "the hint, in muted ink";

    // A click on track 2's row: its curve goes from the next frame and its eye dims; again: back.
    const auto eye = [&] (const juce::Image& i) { const auto c = i.getPixelAt (kPanel - 17, 182 + 34 + 17); return c.getRed() + c.getGreen() + c.getBlue(); };
    const int bright = eye (shot ("spectrum_rows_before"));
    x.server().click (window, 100, 182 + 34 + 17, [] { pumpMessages (60); });
    ASSERT_TRUE (frames (2));
    auto s = probe();
    EXPECT_EQ (s->traceCount, 2);
    for (int i = 0; i < s->traceCount; ++i)
        EXPECT_NE (s->traces[i].hubSlot, 1);
    EXPECT_LT (eye (shot ("spectrum_rows_hidden")), bright - 200);
    x.server().click (window, 100, 182 + 34 + 17, [] { pumpMessages (60); });
    ASSERT_TRUE (frames (2));
    EXPECT_EQ (probe()->traceCount, 3);

    // Alt+F as a real key: frozen, the badge shows with the readout over the plot.
    const int spike = peakX (0);
    hover (spike, 300);
    ASSERT_TRUE (x.server().typeWithAlt (kKeyF));
    ASSERT_TRUE (pumpUntil ([&] { return probe()->frozen == 1; })) << "waited " << kLoadedWaitMs << " ms for Alt+F to freeze the plot";
    pumpMessages (200);
    EXPECT_GT (badgePixels (shot ("spectrum_frozen_hover")), 5) << "the badge is visible";

    // Track 1 silenced keeps its spike, and the readout over it still reads F#6 in tune.
    audio->stopThread (2000);
    host->getTrack (0).setGenerator (SignalGenerator (SignalGenerator::Kind::silence));
    audio->startThread();
    pumpMessages (400);
    ASSERT_TRUE (frames (10));
    hover (spike + 1, 300);
    hover (spike, 300);
    image = shot ("spectrum_frozen_silenced");
    EXPECT_GT (countInk (image, { kPanel + 236, 0, 360, 35 }, Texts::kInTune, Texts::kStripBg), 0);
    EXPECT_GT (badgePixels (image), 5);

    // Hiding track 2 while frozen takes its frozen curve away; showing it brings it back.
    x.server().click (window, 100, 182 + 34 + 17, [] { pumpMessages (60); });
    ASSERT_TRUE (frames (2));
    EXPECT_EQ (probe()->traceCount, 2);
    x.server().click (window, 100, 182 + 34 + 17, [] { pumpMessages (60); });
    ASSERT_TRUE (frames (2));
    EXPECT_EQ (probe()->traceCount, 3);
}

TEST_P (SpectrumPanelPlugin, ProbeReadsTheAnalysisOfTheFrozenTriad)
{
    const auto& triad = test::kAMinorTriad;
    ASSERT_TRUE (start ({ SignalGenerator::sine (triad[0].hz, triad[0].dbfs), SignalGenerator::sine (triad[1].hz, triad[1].dbfs),
                          SignalGenerator::sine (triad[2].hz, triad[2].dbfs) }));
    EXPECT_EQ (probe()->metrics.valid, 0);
    x.server().movePointer (window, 600, 300);
    ASSERT_TRUE (x.server().typeWithAlt (kKeyF));
    ASSERT_TRUE (pumpUntil ([&] { return probe()->metrics.valid == 1; })) << "waited " << kLoadedWaitMs << " ms for the frozen analysis";
    const auto s = probe();
    // The plug-in shows the analysis the frame's logic makes of the triad (its numbers: the logic test).
    EXPECT_TRUE (test::probeShowsAnalysis (s->metrics, test::analyseFrozenTriad()));
    EXPECT_EQ (s->hasFrozenA, 1);

    ASSERT_TRUE (x.server().typeWithAlt (kKeyF));
    ASSERT_TRUE (pumpUntil ([&] { return probe()->frozen == 0; })) << "waited " << kLoadedWaitMs << " ms for Alt+F to go live";
    ASSERT_TRUE (frames (2));
    EXPECT_EQ (probe()->metrics.valid, 0) << "no analysis while live";
}

TEST_P (SpectrumPanelPlugin, MeterReadsA40HzSine)
{
    ASSERT_TRUE (start ({ SignalGenerator::sine (40.0, -6.0) }));
    x.server().click (window, 130, 135, [] { pumpMessages (60); }); // "sub zone 20—60"
    ASSERT_TRUE (frames (10));
    ASSERT_EQ (probe()->subZone, 1);
    const auto l = SpectrumPanelLayout::forPanel (260, 640, true, 1);
    const juce::Rectangle<int> status ((int) l.meterStatus.x, (int) l.meterStatus.y, 200, (int) l.meterStatus.height);
    const juce::Rectangle<int> value ((int) l.meterValue.x, (int) l.meterValue.y, 200, (int) l.meterValue.height);
    // The reading rises to the tone's level over some frames, more slowly on a loaded machine.
    for (int k = 0; k < 40 && std::abs (probe()->subZoneDb + 7.0f) >= 0.1f; ++k)
        ASSERT_TRUE (frames (10));
    pumpMessages (150);
    auto image = shot ("spectrum_meter_hot");
    EXPECT_NEAR (probe()->subZoneDb, -7.0f, 0.1f);
    EXPECT_GT (countInk (image, status, SpectrumSubZoneTexts::kHotColour, 0xff05090b), 5) << "hot, in 0xffffe27a";
    const auto hotValue = image.getClippedImage (value).createCopy();

    audio->stopThread (2000);
    host->getTrack (0).setGenerator (SignalGenerator::sine (40.0, -20.0));
    audio->startThread();
    pumpMessages (400);
    ASSERT_TRUE (frames (40));
    pumpMessages (150);
    EXPECT_NEAR (probe()->subZoneDb, -21.0f, 0.1f);
    image = shot ("spectrum_meter_ok");
    EXPECT_EQ (countInk (image, status, SpectrumSubZoneTexts::kHotColour, 0xff05090b), 0) << "headroom ok";
    int changed = 0;
    for (int y = 0; y < value.getHeight(); ++y)
        for (int px = 0; px < value.getWidth(); ++px)
            changed += image.getPixelAt (value.getX() + px, value.getY() + y) != hotValue.getPixelAt (px, y) ? 1 : 0;
    EXPECT_GT (changed, 20) << "the value moved from -7.0 dB to -21.0 dB";
}

INSTANTIATE_TEST_SUITE_P (Built, SpectrumPanelPlugin, ::testing::Values (TestHost::Format::vst3, TestHost::Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
