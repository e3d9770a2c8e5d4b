// The Spectrum window with its panel and hover readout, in process on an isolated hub, driven by
// real X input (XTEST pointer motion, clicks and Alt+F): the readout over the GL plot, the track
// rows, the freeze key with its badge and the freeze analysis, the sub-zone meter, and release
// while the pointer hovers. Pictures are the drawable read back after the overlay's blend
// (window x = drawable x + 260) or captures of the window as the screen shows it.
#include "PlatformTestSupport.h"
#include "SpectrumWindowTestSupport.h"

#include "layers/spectrum/view/SpectrumHoverOverlay.h"
#include "layers/spectrum/view/SpectrumPanelComponent.h"
#include "layers/spectrum/view/SpectrumProbeBoard.h"
#include "layers/spectrum/view/SpectrumWindowController.h"
#include "platform/GpuView.h"
#include "platform/LayerWindow.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/SpectrumTriadExample.h"
#include "support/SpectrumViewTestSupport.h"
#include "support/XTestDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;
using Texts = SpectrumHoverTexts;

constexpr int kPanel = SpectrumWindowController::kPanelWidth;
constexpr unsigned long kKeyF = 0x66; // XK_f

/** Pixels of the window box x0..x1-1, y0..y1-1 of a picture that are `ink` over `ground`, at
    least half covered. */
int countInk (const Picture& p, int x0, int x1, int y0, int y1, std::uint32_t ink, std::uint32_t ground)
{
    juce::Image image (juce::Image::ARGB, p.width, p.height, false);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            image.setPixelAt (x, y, juce::Colour (p.argb[(size_t) y * (size_t) p.width + (size_t) x]));
    return test::countInk (image, { x0 - kPanel, y0, x1 - x0, y1 - y0 }, ink, ground);
}

int badgePixels (const Picture& p)
{
    int badge = 0;
    for (int y = 11; y <= 25; ++y)
        for (int x = kPanel + 140; x <= kPanel + 230; ++x)
        {
            const auto c = p.at (x, y);
            badge += std::abs (c.getRed() - 127) <= 12 && std::abs (c.getGreen() - 192) <= 12 && std::abs (c.getBlue() - 226) <= 12 ? 1 : 0;
        }
    return badge;
}

class SpectrumPanelWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            FAIL() << "no X display";
        ASSERT_TRUE (x.isOpen());
    }

    void TearDown() override
    {
        if (window != 0)
            x.movePointer (x.root(), 1, 1); // off the window for the next test
        controller.reset();
    }

    bool open()
    {
        controller = std::make_unique<SpectrumWindowController> (hub);
        controller->open();
        if (! controller->hasWindow())
        {
            ADD_FAILURE() << "the Spectrum window did not open";
            return false;
        }
        x.moveResize (window = x.findWindowTitled (juce::String::fromUTF8 ("Lumenoid \xc2\xb7 Spectrum")), 40, 40, 1100, 640);
        pumpMessages (200);
        return window != 0 && panel() != nullptr && overlay() != nullptr;
    }

    SpectrumPanelComponent* panel() const { return controller->getPanelComponent(); }
    SpectrumHoverOverlay* overlay() const { return controller->getHoverOverlay(); }

    void frames (int n)
    {
        const auto target = controller->getFramesAnalysed() + (std::uint64_t) n;
        EXPECT_TRUE (pumpUntil ([&] { return controller->getFramesAnalysed() >= target; }, 10000));
    }

    Picture readBack (const char* name)
    {
        Picture p;
        EXPECT_TRUE (controller->getGpuView()->readBackNextFrame (p.argb, p.width, p.height, 5000));
        savePng (p.argb, p.width, p.height, name);
        return p;
    }

    std::unique_ptr<LumenoidSpectrumProbeState> probe()
    {
        auto s = std::make_unique<LumenoidSpectrumProbeState>();
        SpectrumProbeBoard::get().read (*s);
        return s;
    }

    /** The window x over the loudest column of trace `i` of the hover snapshot. */
    int peakX (int i) const
    {
        const auto snapshot = controller->getHoverSnapshot();
        const auto& row = snapshot.traces[i].levels;
        const auto peak = (int) (std::max_element (std::begin (row), std::end (row)) - std::begin (row));
        return kPanel + (int) std::lround (58.0 + 760.0 * peak / 255.0);
    }

    /** The pointer to (wx, y) of the window; waits until the readout has painted a pick there (its
        dot within the four columns a pick looks at either side, about 12 points): a pick painted
        for an earlier pointer position does not count. */
    bool hoverAt (int wx, int y)
    {
        x.movePointer (window, wx, y);
        return pumpUntil ([&] {
            const auto& pick = overlay()->getLastPick();
            return overlay()->isHovering() && std::abs (overlay()->getMousePosition().x - (float) (wx - kPanel)) < 0.5f && pick.valid
                   && std::abs (pick.markerX - (float) (wx - kPanel)) < 16.0f;
        },
                          3000);
    }

    /** Clicks track row `i` of the panel with the real pointer. */
    /** Clicks row i, whose track is in hub slot `slot`, and waits until the click has turned the
        track's visibility over (a loaded machine can take longer than the click's own pause). */
    void clickRow (int i, int slot)
    {
        const bool before = hub.slots[(size_t) slot].shownInLayers.load();
        x.click (window, 100, 182 + 34 * i + 17, [] { pumpMessages (60); });
        EXPECT_TRUE (pumpUntil ([&] { return hub.slots[(size_t) slot].shownInLayers.load() != before; }, 3000)) << "row " << i;
    }

    LumenoidInstanceHub hub;
    XTestDisplay x;
    XTestDisplay::Window window = 0;
    std::unique_ptr<SpectrumWindowController> controller;
};

//==============================================================================
TEST_F (SpectrumPanelWindowTest, ReadoutOverTheGlPlotFollowsTheRealPointer)
{
    TonePlayer a (hub, "one", 1479.98, -6), b (hub, "two", 830.61, -6), c (hub, "three", 110.0, -6);
    ASSERT_TRUE (open());
    EXPECT_EQ (overlay()->getParentComponent(), controller->getPlotArea());
    frames (40);

    const struct
    {
        int trace;
        float dotX, dotY; // in the window's content
        std::uint32_t tune;
        const char* note;
    } cases[] = {
        // The dots sit on the tones (260 + 58 + 760 log10 (hz / 20) / 3), which read in tune.
        { 0, 791.54f, 122.2f, Texts::kInTune, "F#6" },
        { 1, 727.99f, 120.4f, Texts::kInTune, "G#5" },
        { 2, 505.56f, 124.6f, Texts::kInTune, "A2" },
    };
    for (const auto& k : cases)
    {
        // The pointer crosses from the panel into the GL child window: JUCE sees a leave of the
        // NotifyInferior kind, which is no exit.
        x.movePointer (window, 130, 400);
        pumpMessages (50);
        ASSERT_TRUE (hoverAt (peakX (k.trace), 300)) << k.note;
        pumpMessages (150);
        EXPECT_TRUE (overlay()->isHovering());
        const auto pick = overlay()->getLastPick();
        EXPECT_STREQ (pick.note, k.note);
        EXPECT_NEAR (pick.markerX + kPanel, k.dotX, 0.15f);
        EXPECT_NEAR (pick.markerY, k.dotY, 0.05f);

        // The strip's text reaches the frames through the overlay a little after the pick: on a
        // loaded machine, read back again (up to a second) until the tune colour shows.
        const auto colour = juce::Colour ((juce::uint8) (pick.red * 255), (juce::uint8) (pick.green * 255), (juce::uint8) (pick.blue * 255));
        auto p = readBack ((juce::String ("spectrum_hover_") + k.note + ".png").toRawUTF8());
        int green = 0, amber = 0;
        for (int attempt = 0; attempt < 10; ++attempt)
        {
            green = countInk (p, kPanel + 12, kPanel + 600, 0, 35, Texts::kInTune, Texts::kStripBg);
            amber = countInk (p, kPanel + 12, kPanel + 600, 0, 35, Texts::kNearTune, Texts::kStripBg);
            if ((green > 0) == (k.tune == Texts::kInTune) && (amber > 0) == (k.tune == Texts::kNearTune))
                break;
            pumpMessages (100);
            p = readBack ((juce::String ("spectrum_hover_") + k.note + ".png").toRawUTF8());
        }
        const auto dot = p.at ((int) (pick.markerX + kPanel), (int) pick.markerY);
        EXPECT_TRUE (colourNear (dot.getARGB(), colour.getARGB(), 2)) << k.note << " dot " << dot.toString();
        EXPECT_EQ (green > 0, k.tune == Texts::kInTune) << k.note << " " << green;
        EXPECT_EQ (amber > 0, k.tune == Texts::kNearTune) << k.note << " " << amber;
    }

    // Leaving the window brings back the hint.
    x.movePointer (x.root(), 1, 1);
    EXPECT_TRUE (pumpUntil ([&] { return ! overlay()->isHovering(); }, 3000));
    pumpMessages (100);
    readBack ("spectrum_hover_left.png");
    EXPECT_FALSE (overlay()->getLastPick().valid);
    EXPECT_FALSE (overlay()->isRepainting());
    EXPECT_FALSE (overlay()->hasKeyboardFocus (true));
}

TEST_F (SpectrumPanelWindowTest, RowClicksHideAndShowACurveInTheNextFrame)
{
    TonePlayer a (hub, "one", 1000.0, -6), b (hub, "two", 250.0, -6), c (hub, "three", 4000.0, -6);
    ASSERT_TRUE (open());
    frames (10);
    ASSERT_EQ (panel()->getRows().size(), 3u);
    ASSERT_EQ (probe()->traceCount, 3);
    const auto eye = [&] {
        const auto shot = x.capture (window, [] { pumpMessages (60); });
        const auto c = shot.getPixelAt (260 - 17, 182 + 34 + 17);
        return c.getRed() + c.getGreen() + c.getBlue();
    };
    // The panel's repaint reaches the X server a little after the click: up to a second.
    const auto eyeBecomes = [&] (const std::function<bool (int)>& wanted) {
        int seen = eye();
        for (int attempt = 0; attempt < 10 && ! wanted (seen); ++attempt)
            seen = eye();
        return seen;
    };
    const int bright = eye();

    clickRow (1, b.slot);
    EXPECT_FALSE (hub.slots[(size_t) b.slot].shownInLayers.load());
    frames (2);
    auto s = probe();
    ASSERT_EQ (s->traceCount, 2);
    EXPECT_EQ (s->traces[0].hubSlot, a.slot);
    EXPECT_EQ (s->traces[1].hubSlot, c.slot);
    EXPECT_LT (eyeBecomes ([&] (int v) { return v < bright - 200; }), bright - 200) << "its eye dims";

    clickRow (1, b.slot);
    frames (2);
    EXPECT_EQ (probe()->traceCount, 3);
    EXPECT_EQ (eyeBecomes ([&] (int v) { return v == bright; }), bright);
}

TEST_F (SpectrumPanelWindowTest, AltFFreezesWithTheBadgeVisibleAndTheAnalysis)
{
    const auto& triad = test::kAMinorTriad;
    TonePlayer a (hub, "A3", triad[0].hz, triad[0].dbfs), c (hub, "C4", triad[1].hz, triad[1].dbfs), e (hub, "E4", triad[2].hz, triad[2].dbfs);
    ASSERT_TRUE (open());
    frames (40);
    EXPECT_EQ (badgePixels (readBack ("spectrum_live_badge.png")), 0) << "no badge while live";
    EXPECT_EQ (probe()->metrics.valid, 0);

    ASSERT_TRUE (hoverAt (peakX (0), 300)); // the readout is there while freezing
    ASSERT_TRUE (x.typeWithAlt (kKeyF));
    EXPECT_TRUE (pumpUntil ([&] { return panel()->isFrozen(); }, 3000)) << "Alt+F reached the panel";
    // The badge reaches the picture with the overlay's next snapshot.
    auto p = readBack ("spectrum_frozen_badge.png");
    EXPECT_TRUE (pumpUntil ([&] { return badgePixels (p = readBack ("spectrum_frozen_badge.png")) > 5; }, 30000))
        << "waited 30 s for the badge to show through the readout's strip (" << badgePixels (p) << " badge pixels)";
    EXPECT_TRUE (overlay()->getLastPick().valid);

    auto s = probe();
    EXPECT_EQ (s->frozen, 1);
    EXPECT_EQ (s->hasFrozenA, 1);
    EXPECT_EQ (s->hasFrozenB, 0);
    // The window shows the analysis the frame's logic makes of the triad (its numbers: the logic test).
    EXPECT_TRUE (test::probeShowsAnalysis (s->metrics, test::analyseFrozenTriad()));
    EXPECT_TRUE (pumpUntil ([&] { return panel()->hasFrozenA.load(); }, 1000));

    // Hiding the second track drops its frozen curve; showing it brings it back.
    clickRow (1, c.slot);
    frames (2);
    EXPECT_EQ (probe()->traceCount, 2);
    clickRow (1, c.slot);
    frames (2);
    EXPECT_EQ (probe()->traceCount, 3);

    // Ctrl+Alt+F unfreezes too: no analysis is shown live.
    ASSERT_TRUE (x.typeWithAlt (kKeyF, true));
    EXPECT_TRUE (pumpUntil ([&] { return ! panel()->isFrozen(); }, 3000));
    frames (3);
    EXPECT_EQ (probe()->metrics.valid, 0);
    EXPECT_EQ (badgePixels (readBack ("spectrum_unfrozen_badge.png")), 0);
}

TEST_F (SpectrumPanelWindowTest, FrozenSpikeOfASilencedTrackStillReads)
{
    TonePlayer a (hub, "one", 1479.98, -6), b (hub, "two", 830.61, -6);
    ASSERT_TRUE (open());
    frames (40);
    const int spikeX = peakX (0);
    ASSERT_TRUE (x.typeWithAlt (kKeyF));
    ASSERT_TRUE (pumpUntil ([&] { return panel()->isFrozen(); }, 3000));
    frames (3);
    a.amplitude = 0;
    a.play (2); // silenced: more than 4096 silent samples
    frames (10);
    ASSERT_TRUE (hoverAt (spikeX, 300));
    EXPECT_STREQ (overlay()->getLastPick().note, "F#6");
    EXPECT_STREQ (overlay()->getLastPick().track, "one");
}

TEST_F (SpectrumPanelWindowTest, SubZoneMeterReadsA40HzSine)
{
    TonePlayer low (hub, "low", 40.0, -6);
    ASSERT_TRUE (open());
    frames (20);
    // A real click on "sub zone 20—60".
    x.click (window, 130, 135, [] { pumpMessages (60); });
    ASSERT_TRUE (panel()->getSettings().subZone);
    frames (20);
    ASSERT_TRUE (pumpUntil ([&] { return panel()->subZoneValid.load(); }, 2000));
    EXPECT_NEAR (panel()->subZoneDb.load(), -7.0f, 0.05f);
    pumpMessages (100);
    const auto l = SpectrumPanelLayout::forPanel (260, 640, true, 1);
    auto shot = x.capture (window, juce::File (LUMENOID_BUILD_DIR).getChildFile ("screenshots/spectrum_meter_hot.png"), [] { pumpMessages (60); });
    ASSERT_TRUE (shot.isValid());
    int hot = 0;
    for (int y = (int) l.meterStatus.y; y < (int) (l.meterStatus.y + l.meterStatus.height); ++y)
        for (int px = 18; px < 240; ++px)
            hot += colourNear (shot.getPixelAt (px, y).getARGB(), SpectrumSubZoneTexts::kHotColour, 40) ? 1 : 0;
    EXPECT_GT (hot, 5) << "\"hot — watch headroom\"";

    low.amplitude = std::pow (10.0, -20.0 / 20.0);
    low.play (3);
    frames (40);
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (panel()->subZoneDb.load() + 21.0f) < 0.05f; }, 3000)) << panel()->subZoneDb.load();
    pumpMessages (100);
    shot = x.capture (window, juce::File (LUMENOID_BUILD_DIR).getChildFile ("screenshots/spectrum_meter_ok.png"), [] { pumpMessages (60); });
    hot = 0;
    for (int y = (int) l.meterStatus.y; y < (int) (l.meterStatus.y + l.meterStatus.height); ++y)
        for (int px = 18; px < 240; ++px)
            hot += colourNear (shot.getPixelAt (px, y).getARGB(), SpectrumSubZoneTexts::kHotColour, 40) ? 1 : 0;
    EXPECT_EQ (hot, 0) << "\"headroom ok\"";
}

TEST_F (SpectrumPanelWindowTest, ReleasedWhileHoveringAndTicking)
{
    TonePlayer a (hub, "one", 440.0, -6);
    ASSERT_TRUE (open());
    frames (10);
    ASSERT_TRUE (hoverAt (peakX (0), 300));
    ASSERT_TRUE (overlay()->isRepainting());
    x.movePointer (window, peakX (0) + 20, 310); // events on their way
    controller.reset();
    pumpMessages (200);
    SUCCEED();
}
} // namespace
} // namespace lumenoid
