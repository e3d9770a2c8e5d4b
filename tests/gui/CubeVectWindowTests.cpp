// The Cube and Vectorscope windows in-process: the Vectorscope panel painted without a display
// (readout, guides under a faded trail), and both windows opened, hidden, shown, resized and
// released over and over while their ticks and the Cube's frames run (run under AddressSanitizer
// too: scripts/asan.sh).
#include "PlatformTestSupport.h"

#include "layers/cube/LayerCube.h"
#include "layers/cube/view/CubePanelComponent.h"
#include "layers/cube/view/CubeWindowController.h"
#include "layers/vectorscope/LayerVectorscope.h"
#include "layers/vectorscope/view/VectorscopePanelComponent.h"
#include "layers/vectorscope/view/VectorscopeWindowController.h"
#include "plugin/hub/HubReader.h"
#include "plugin/hub/LayerProbeBoard.h"
#include "support/HubFeed.h"

#include <cmath>
#include <memory>

namespace lumenoid
{
namespace
{
using testing::colourNear;
using testing::ensureJuceGui;
using testing::hasDisplay;
using testing::pumpMessages;
using testing::pumpUntil;

/** Feeds one 512-sample 750 Hz block into the slot: left gain l, right gain r. */
void publishTone (LumenoidInstanceHub& hub, int slot, float l, float r)
{
    AudioDataSnapshot block;
    block.left.resize (512);
    block.right.resize (512);
    for (int i = 0; i < 512; ++i)
    {
        const float s = (float) std::sin (2.0 * M_PI * 750.0 * i / 48000.0);
        block.left[(size_t) i] = l * s;
        block.right[(size_t) i] = r * s;
    }
    block.numSamples = 512;
    block.sampleRate = 48000;
    block.rmsL = std::abs (l) * 0.7071f;
    block.rmsR = std::abs (r) * 0.7071f;
    test::feedBlock (hub, slot, block);
}

juce::Image paintPanel (juce::Component& c)
{
    juce::Image image (juce::Image::RGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

TEST (VectorscopePanel, ReadoutAndGuidesShowThroughAFadedTrail)
{
    ensureJuceGui();
    LumenoidInstanceHub hub;
    const int slot = hub.claimSlot ("Track");
    const HubReader reader (hub);
    double now = 0.0;
    VectorscopePanelComponent panel ([&now] { return now; });
    panel.setSize (560, 640);
    const auto ticks = [&] (int n) {
        for (int i = 0; i < n; ++i)
        {
            now += 0.016;
            panel.tick (reader);
        }
    };
    const auto greenNear = [] (const juce::Image& image, int x, int y) {
        int best = 0;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                best = std::max (best, (int) image.getPixelAt (x + dx, y + dy).getGreen());
        return best;
    };

    // A mono tone: a vertical line through the centre (280, 288) of the 508-pixel plot at
    // (26, 34), correlation toward +1, the meter green from the centre to x 534 on row 573.
    publishTone (hub, slot, 0.5f, 0.5f);
    paintPanel (panel); // the plot's first paint sizes the trail to the plot
    ticks (60);
    auto image = paintPanel (panel);
    EXPECT_GT (panel.getEngine().getCorrelation(), 0.99f);
    EXPECT_TRUE (colourNear (image.getPixelAt (400, 573).getARGB(), 0xff6ee5a0, 2)) << "the meter's fill";
    EXPECT_TRUE (colourNear (image.getPixelAt (100, 573).getARGB(), 0xff04080a, 30)) << "no fill left of the centre";
    EXPECT_GT (greenNear (image, 280, 144), 200) << "the line's top over the mid axis (0.5 x 0.7071 x 2 x 203.2 px up)";

    // Silence: the trail fades toward transparent and the mid axis under it shows again.
    publishTone (hub, slot, 0.0f, 0.0f);
    ticks (125); // 2 s
    image = paintPanel (panel);
    const auto axis = std::max (image.getPixelAt (279, 144).getGreen(), image.getPixelAt (280, 144).getGreen());
    EXPECT_GT (axis, 23) << "the mid axis shows where the line was";
    EXPECT_LT (axis, 120) << "and the line itself has gone";

    // An inverted right channel: the anti-phase red in the dots, the value and the meter.
    publishTone (hub, slot, 0.5f, -0.5f);
    ticks (60);
    image = paintPanel (panel);
    EXPECT_LT (panel.getEngine().getCorrelation(), -0.99f);
    EXPECT_TRUE (colourNear (image.getPixelAt (100, 573).getARGB(), 0xffff5a55, 2)) << "the fill to the left";
    EXPECT_GT (image.getPixelAt (280 + 144, 288).getRed(), 200) << "the horizontal line's end in red";

    // A new background drops the trail; the guides stay.
    panel.pickPalette (1);
    EXPECT_FALSE (panel.getTrail().isValid());
    EXPECT_EQ (panel.getSwatches().getSelected(), 1);
    image = paintPanel (panel);
    EXPECT_TRUE (panel.getTrail().isValid()) << "the plot's paint makes a cleared one at its side";
    EXPECT_EQ (panel.getTrail().getWidth(), 508);
}

TEST (CubeVectWindows, OpenHideShowResizeAndReleaseWhileTicksAndFramesRun)
{
    if (! hasDisplay())
        FAIL() << "no X display";
    auto& hub = LumenoidInstanceHub::get();
    const int slot = hub.claimSlot ("Track");
    publishTone (hub, slot, 0.5f, 0.25f);

    auto& cube = LayerCube::get();
    auto& vect = LayerVectorscope::get();
    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        cube.toggleVisibility();
        vect.toggleVisibility (nullptr);
        ASSERT_TRUE (vect.isVisible());
        if (! cube.isVisible())
            GTEST_SKIP() << "no GL 3.2 core context for the Cube";
        auto* view = cube.getController()->getGpuView();
        ASSERT_TRUE (pumpUntil ([view] { return view->getFramesDrawn() > 3; }, 4000)) << "the Cube draws";
        const auto ticks = LayerProbeBoard::get().read().vectTicks;
        pumpMessages (100);
        EXPECT_GT (LayerProbeBoard::get().read().vectTicks, ticks) << "the Vectorscope ticks";

        cube.getController()->getWindow()->setContentRect ({ 40, 40, 700 + 40 * round, 600 });
        vect.getController()->getWindow().setContentRect ({ 800, 40, 420 + 30 * round, 480 + 20 * round });
        pumpMessages (100);

        cube.toggleVisibility();
        vect.toggleVisibility (nullptr);
        EXPECT_FALSE (cube.isVisible());
        EXPECT_FALSE (vect.isVisible());
        const auto frames = view->getFramesDrawn();
        pumpMessages (150);
        EXPECT_LE (view->getFramesDrawn(), frames + 1) << "no frames while hidden";

        cube.toggleVisibility();
        vect.toggleVisibility (nullptr);
        pumpMessages (100);
        if (round % 2 == 0)
        {
            cube.releaseWindow();
            vect.releaseWindow();
            EXPECT_EQ (cube.getController(), nullptr);
            EXPECT_EQ (vect.getController(), nullptr);
        }
        else
        {
            cube.toggleVisibility();
            vect.toggleVisibility (nullptr);
        }
    }
    cube.releaseWindow();
    vect.releaseWindow();
    hub.releaseSlot (slot);
}

TEST (CubeVectWindows, ClosingHidesAndStopsTheTimer)
{
    if (! hasDisplay())
        FAIL() << "no X display";
    auto& vect = LayerVectorscope::get();
    vect.toggleVisibility (nullptr);
    ASSERT_TRUE (vect.isVisible());
    ASSERT_TRUE (vect.getController()->onCloseButton != nullptr);
    vect.getController()->onCloseButton(); // no title bar under a bare Xvfb: the close action itself
    EXPECT_FALSE (vect.isVisible());
    const auto ticks = LayerProbeBoard::get().read().vectTicks;
    pumpMessages (150);
    EXPECT_EQ (LayerProbeBoard::get().read().vectTicks, ticks);
    vect.toggleVisibility (nullptr);
    EXPECT_TRUE (vect.isVisible()) << "the next toggle shows it again";
    vect.releaseWindow();
}
} // namespace
} // namespace lumenoid
