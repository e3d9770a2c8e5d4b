// The Spectrum window in process, on an isolated hub: its frame thread analyses and draws the
// shown tracks, marks clashes, freezes, keeps analysing while hidden, and its close button hides.
// Pictures are read back from the GL drawable (the part of the window right of the 260-point
// panel), at scale 1, so drawable x = window x - 260.
#include "PlatformTestSupport.h"
#include "SpectrumWindowTestSupport.h"

#include "layers/spectrum/view/SpectrumProbeBoard.h"
#include "layers/spectrum/view/SpectrumWindowController.h"
#include "layers/spectrum/view/SpectrumWindowDelegate.h"
#include "platform/GpuView.h"
#include "platform/LayerWindow.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

constexpr int kSpectrumPanelWidth = SpectrumWindowController::kPanelWidth;

/** Track 1's purple (0xffc08cff) core or glow, not the blue grid nor the amber clash bands. */
bool isTrackOnePixel (juce::Colour c)
{
    return c.getRed() > 70 && c.getRed() - c.getGreen() > 25 && c.getBlue() - c.getGreen() > 40;
}

/** The highest row (and its column) of track 1's curve within window columns [x0, x1]. */
juce::Point<int> highestTrackOnePixel (const Picture& p, int x0, int x1)
{
    for (int y = 40; y < p.height; ++y)
        for (int x = x0; x <= x1; ++x)
            if (isTrackOnePixel (p.at (x, y)))
                return { x, y };
    return { -1, -1 };
}

bool near (juce::Colour c, int r, int g, int b, int tolerance)
{
    return std::abs (c.getRed() - r) <= tolerance && std::abs (c.getGreen() - g) <= tolerance && std::abs (c.getBlue() - b) <= tolerance;
}

class SpectrumWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            FAIL() << "no X display";
    }

    /** Opens the window; false (test failed) when it could not. */
    bool open()
    {
        controller = std::make_unique<SpectrumWindowController> (hub);
        controller->open();
        if (! controller->hasWindow())
        {
            ADD_FAILURE() << "the Spectrum window did not open";
            return false;
        }
        return true;
    }

    /** Lets at least n more frames be analysed (and drawn while visible). */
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

    void TearDown() override { controller.reset(); }

    LumenoidInstanceHub hub;
    std::unique_ptr<SpectrumWindowController> controller;
};

TEST_F (SpectrumWindowTest, OpensAtTheDefaultSizeWithThePanelLeftOfTheDrawable)
{
    ASSERT_TRUE (open());
    const auto r = controller->getWindow()->getContentRect();
    EXPECT_EQ (r.w, SpectrumWindowController::kDefaultWidth);
    EXPECT_EQ (r.h, SpectrumWindowController::kDefaultHeight);
    EXPECT_EQ (controller->getWindow()->getComponent().getName(), juce::String::fromUTF8 ("Lumenoid \xc2\xb7 Spectrum"));
    ASSERT_NE (controller->getPanel(), nullptr);
    EXPECT_EQ (controller->getPanel()->getBounds(), juce::Rectangle<int> (0, 0, kSpectrumPanelWidth, 640));
    EXPECT_EQ (controller->getPlotArea()->getBounds(), juce::Rectangle<int> (kSpectrumPanelWidth, 0, 840, 640));

    frames (3);
    const auto p = readBack ("spectrum_empty.png");
    EXPECT_EQ (p.width, 840);
    EXPECT_EQ (p.height, 640);
    // The title strip, the plot background near its top, and the caption's pixels.
    EXPECT_TRUE (near (p.at (300, 5), 10, 17, 16, 2));
    EXPECT_TRUE (near (p.at (530, 200), 12, 25, 45, 3));
    int caption = 0;
    for (int y = 12; y < 24; ++y)
        for (int x = 1100 - 232; x < 1100 - 12; ++x)
            caption += p.at (x, y).getBlue() > 40 ? 1 : 0;
    EXPECT_GT (caption, 40) << "the caption is drawn";
}

TEST_F (SpectrumWindowTest, LiveSpectrumClashBandAndFreeze)
{
    TonePlayer one (hub, "one", 1000.0, -6.0), two (hub, "two", 100.0, -12.0), three (hub, "three", 100.0, -12.0);
    ASSERT_TRUE (open());
    frames (40);

    auto p = readBack ("spectrum_live.png");
    const auto top = highestTrackOnePixel (p, 740, 760);
    EXPECT_NEAR (top.y, 123, 1.5) << "track 1's highest pixel: column 145's 122.8, the curve never above it";
    // Column 145's centre is at x 749.95; the glow's rising edge reaches one pixel left of it.
    EXPECT_TRUE (top.x >= 748 && top.x <= 750) << top.x;
    EXPECT_TRUE (near (p.at (505, 80), 48, 49, 50, 3)) << p.at (505, 80).toString();
    EXPECT_TRUE (near (p.at (530, 80), 12, 26, 46, 3)) << p.at (530, 80).toString();

    std::array<SpectrumClashDisplay, SpectrumWindowController::kMaxClashes> clashes;
    ASSERT_EQ (controller->getClashDisplay (clashes), 1);
    EXPECT_NEAR (clashes[0].frequencyHz, 105.1f, 0.05f);

    // RMS: the 7-column average pulls the sine's top down.
    SpectrumV11Settings rms;
    rms.energyMode = SpectrumEnergyMode::Rms;
    controller->panelSettingsChanged (rms, false);
    frames (5);
    p = readBack ("spectrum_rms.png");
    EXPECT_NEAR (highestTrackOnePixel (p, 740, 760).y, 285, 3);

    // Frozen: the badge shows, and the spike stays after track 1 goes silent.
    controller->panelSettingsChanged ({}, true);
    frames (3);
    one.silence();
    frames (40);
    p = readBack ("spectrum_frozen.png");
    int badge = 0;
    for (int y = 11; y <= 25; ++y)
        for (int x = 400; x <= 490; ++x)
            badge += near (p.at (x, y), 127, 192, 226, 12) ? 1 : 0;
    EXPECT_GT (badge, 5) << "badge pixels";
    EXPECT_NEAR (highestTrackOnePixel (p, 740, 760).y, 123, 1.5) << "the frozen spike stays";

    // Live again: the silent track's spike falls away.
    controller->panelSettingsChanged ({}, false);
    frames (60);
    p = readBack ("spectrum_unfrozen.png");
    const auto after = highestTrackOnePixel (p, 740, 760);
    EXPECT_TRUE (after.y < 0 || after.y > 400) << after.y;
}

TEST_F (SpectrumWindowTest, HiddenWindowKeepsAnalysingWithoutDrawing)
{
    TonePlayer one (hub, "one", 1000.0, -6.0);
    ASSERT_TRUE (open());
    frames (5);

    controller->getWindow()->onCloseButton(); // the close button
    EXPECT_FALSE (controller->isWindowVisible());
    EXPECT_TRUE (controller->hasWindow());
    // Once a hidden tick has run, no frame that began before the hiding is still under way.
    const auto ticks = controller->getGpuView()->getHiddenFrames();
    ASSERT_TRUE (pumpUntil ([&] { return controller->getGpuView()->getHiddenFrames() > ticks; }, 5000));
    const auto drawn = controller->getGpuView()->getFramesDrawn();
    const auto analysed = controller->getFramesAnalysed();
    EXPECT_TRUE (waitFor ("more than 10 frames analysed while hidden", [&] { return controller->getFramesAnalysed() > analysed + 10; }))
        << "a hidden window keeps analysing";
    EXPECT_TRUE (waitFor ("more than 10 hidden ticks", [&] { return controller->getGpuView()->getHiddenFrames() > 10u; }));
    EXPECT_EQ (controller->getGpuView()->getFramesDrawn(), drawn) << "a hidden window draws nothing";

    controller->setVisible (true);
    frames (3);
    EXPECT_GT (controller->getGpuView()->getFramesDrawn(), drawn);
}
} // namespace
} // namespace lumenoid

namespace lumenoid
{
namespace
{
TEST_F (SpectrumWindowTest, OpenHideShowResizeAndReleaseWhileFramesRun)
{
    // For the address sanitizer: every change of the window while the frame thread draws, then
    // the controller going with frames under way.
    TonePlayer one (hub, "one", 1000.0, -6.0), two (hub, "two", 100.0, -12.0);
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE (open());
        frames (3);
        controller->setVisible (false);
        one.play (1);
        frames (3);
        controller->setVisible (true);
        auto* window = controller->getWindow();
        window->setContentRect ({ 40, 40, 700 + 200 * round, 420 + 100 * round });
        pumpMessages (100);
        EXPECT_EQ (controller->getPlotArea()->getWidth(), 700 + 200 * round - kSpectrumPanelWidth);
        EXPECT_EQ (controller->getPanel()->getHeight(), 420 + 100 * round);
        two.play (1);
        frames (3);
        controller.reset(); // frames run until the tear-down stops them
        EXPECT_EQ (SpectrumProbeBoard::get().read (*std::make_unique<LumenoidSpectrumProbeState>()), 0);
    }
}
} // namespace
} // namespace lumenoid

#include "layers/spectrum/LayerSpectrum.h"

namespace lumenoid
{
namespace
{
TEST_F (SpectrumWindowTest, LayerTogglesOneWindowAndItsCloseButtonHides)
{
    auto& layer = LayerSpectrum::get();
    layer.toggleVisibility();
    ASSERT_NE (layer.controller, nullptr);
    auto* first = layer.controller.get();
    EXPECT_TRUE (layer.isVisible());
    first->getWindow()->onCloseButton();
    EXPECT_FALSE (layer.isVisible()) << "the close button hides";
    layer.toggleVisibility();
    EXPECT_TRUE (layer.isVisible());
    EXPECT_EQ (layer.controller.get(), first) << "the same window again";
    layer.toggleVisibility();
    EXPECT_FALSE (layer.isVisible());
    layer.releaseWindow();
    EXPECT_EQ (layer.controller, nullptr);
}
} // namespace
} // namespace lumenoid
