#include "PlatformTestSupport.h"

#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "layers/aggregator/view/LayerPanelComponent.h"
#include "platform/GpuView.h"
#include "platform/LayerWindow.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/XTestDisplay.h"
#include "support/HubFeed.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

constexpr std::uint32_t kScopeClear = 0xff0a0c0b;

/** Plays a sine into one hub slot as a processor would: blocks of 4096 samples at 48 kHz,
    120 bpm 4/4, the song position advancing. */
struct SinePlayer
{
    SinePlayer (LumenoidInstanceHub& h, const char* name, double hz) : hub (h), frequencyHz (hz)
    {
        slot = hub.claimSlot (name);
        block.left.assign (4096, 0.0f);
        block.right.assign (4096, 0.0f);
        block.numSamples = 4096;
        block.sampleRate = 48000;
        block.isPlaying = true;
    }
    ~SinePlayer() { hub.releaseSlot (slot); }

    void play (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 4096; ++i)
            {
                const auto v = (float) (0.8 * std::sin (2.0 * M_PI * frequencyHz * (double) (written + i) / 48000.0));
                block.left[(size_t) i] = v;
                block.right[(size_t) i] = v;
            }
            written += 4096;
            block.ppqPosition = (double) written / 24000.0; // 120 bpm: 24,000 samples per beat
            block.ppqOfLastBarStart = std::floor (block.ppqPosition / 4.0) * 4.0;
            test::feedBlock (hub, slot, block);
        }
    }

    LumenoidInstanceHub& hub;
    double frequencyHz;
    int slot = -1;
    std::int64_t written = 0;
    AudioDataSnapshot block;
};

class AggregatorWindowLiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            FAIL() << "no X display";
        LayerAggregator::get().releaseWindow();
        LayerAggregator::setWindowState ({ 60, 40, 1100, 720 });
        AggregatorMeasurementPrefs prefs;
        prefs.scenario = MeasurementScenario::Timing; // all shown slots, not a compare pair
        LayerAggregator::setMeasurementPrefs (prefs);
    }

    void TearDown() override
    {
        if (hasDisplay())
        {
            LayerAggregator::get().releaseWindow();
            LayerAggregator::setMeasurementPrefs ({});
        }
    }
};

TEST_F (AggregatorWindowLiveTest, OpenedWindowShowsALiveScopeOfTheActiveSlots)
{
    auto& hub = LumenoidInstanceHub::get();
    SinePlayer kick (hub, "Kick", 55.0), bass (hub, "Bass", 110.0);
    ASSERT_GE (kick.slot, 0);
    ASSERT_GE (bass.slot, 0);
    kick.play (30);
    bass.play (30);

    auto& layer = LayerAggregator::get();
    layer.toggleVisibility(); // what the AGG tile calls (the tile itself: EditorWindow and AggregatorWindowPlugin tests)
    ASSERT_TRUE (windowOpened (layer.controller.get()));
    auto* view = layer.controller->getGpuView();

    ASSERT_TRUE (pumpUntil ([&] {
        kick.play (1);
        bass.play (1);
        return layer.controller->getPublishedTimebase().hasTraces;
    },
                            3000));
    const auto tb = layer.controller->getPublishedTimebase();
    EXPECT_EQ (tb.laneCount, 2);
    EXPECT_FALSE (tb.frozen);

    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE (view->readBackNextFrame (px, w, h, 3000));
    savePng (px, w, h, "aggregator_scope_live.png");

    // The plot (points inset 12, 46, 12, 10) holds the two ribbons; outside it only grid lines.
    int lit = 0, nearKick = 0, nearBass = 0;
    const auto kickColour = kLayerPalette[(size_t) (kick.slot % 16)];
    const auto bassColour = kLayerPalette[(size_t) (bass.slot % 16)];
    for (int y = 46; y < h - 10; y += 2)
        for (int x = 12; x < w - 12; x += 2)
        {
            const auto c = px[(size_t) (y * w + x)];
            lit += colourNear (c, kScopeClear, 24) ? 0 : 1;
            nearKick += colourNear (c, kickColour, 40) ? 1 : 0;
            nearBass += colourNear (c, bassColour, 40) ? 1 : 0;
        }
    EXPECT_GT (lit, 2000) << "traces drawn";
    EXPECT_GT (nearKick, 50);
    EXPECT_GT (nearBass, 50);
    // The header band above the plot stays background (no grid line reaches into it).
    EXPECT_TRUE (colourNear (px[(size_t) (20 * w + w / 2)], kScopeClear, 4));
}

TEST_F (AggregatorWindowLiveTest, FreezeSwitchFreezesTheTracesAndAsksForAMarkerClear)
{
    auto& hub = LumenoidInstanceHub::get();
    SinePlayer track (hub, "Pad", 220.0);
    track.play (30);

    auto& layer = LayerAggregator::get();
    layer.toggleVisibility();
    ASSERT_TRUE (windowOpened (layer.controller.get()));
    auto& c = *layer.controller;
    ASSERT_TRUE (pumpUntil ([&] {
        track.play (1);
        return c.getPublishedTimebase().hasTraces;
    },
                            3000));
    const int clearsBefore = c.getMarkerClearCount();
    c.displaySettings.freeze = true;
    EXPECT_TRUE (pumpUntil ([&] { return c.getPublishedTimebase().frozen; }, 3000));
    EXPECT_TRUE (pumpUntil ([&] { return c.getMarkerClearCount() > clearsBefore; }, 3000))
        << "entering freeze asks the message thread to clear the markers";
    EXPECT_TRUE (c.getPublishedTimebase().hasTraces);
}

TEST_F (AggregatorWindowLiveTest, PostedCallsAfterReleaseDoNothing)
{
    // Run under AddressSanitizer: the frame posts a marker clear when the scope freezes; the
    // controller goes before the message loop delivers it, and the call must not touch it.
    auto& hub = LumenoidInstanceHub::get();
    SinePlayer track (hub, "Lead", 330.0);
    track.play (30);
    auto& layer = LayerAggregator::get();
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        layer.toggleVisibility();
        ASSERT_TRUE (windowOpened (layer.controller.get()));
        auto& c = *layer.controller;
        ASSERT_TRUE (pumpUntil ([&] { return c.getPublishedTimebase().hasTraces; }, 3000));
        c.displaySettings.freeze = true;
        for (int i = 0; i < 2000 && ! c.getPublishedTimebase().frozen; ++i)
            juce::Thread::sleep (1); // no message loop: the posted clear stays queued
        ASSERT_TRUE (c.getPublishedTimebase().frozen);
        layer.releaseWindow();
        pumpMessages (50);
    }
}

TEST_F (AggregatorWindowLiveTest, StoppedFrameThreadDrawsNoMore)
{
    // What the layer does at process exit when JUCE has already gone: stop and join the frame
    // thread even though the controller itself is left behind.
    LayerAggregator::get().toggleVisibility();
    ASSERT_TRUE (windowOpened (LayerAggregator::get().controller.get()));
    auto& c = *LayerAggregator::get().controller;
    ASSERT_TRUE (waitForFrames (c.getGpuView(), 2));
    c.stopFrameThread();
    const auto drawn = c.getGpuView()->getFramesDrawn();
    const auto callbacks = c.getGpuView()->getFrameCallbacks();
    EXPECT_FALSE (c.getGpuView()->hasGpu()) << "the context went with the thread";
    pumpMessages (100);
    EXPECT_EQ (c.getGpuView()->getFramesDrawn(), drawn);
    EXPECT_EQ (c.getGpuView()->getFrameCallbacks(), callbacks);
}

TEST_F (AggregatorWindowLiveTest, WindowScreenshotShowsSidebarBesideTheScope)
{
    LayerAggregator::get().toggleVisibility();
    ASSERT_TRUE (windowOpened (LayerAggregator::get().controller.get()));
    auto* view = LayerAggregator::get().controller->getGpuView();
    ASSERT_TRUE (pumpUntil ([&] { return view->getFramesDrawn() > 5; }, 3000));
    pumpMessages (100);

    // The window alone, with its GL child window, captured in-process while nothing covers it.
    XTestDisplay x;
    ASSERT_TRUE (x.isOpen());
    auto* window = LayerAggregator::get().controller->getWindow();
    const auto shot = x.capture ((XTestDisplay::Window) window->getNativeWindowId(),
                                 screenshotDirectory().getChildFile ("aggregator_window.png"), [] { pumpMessages (100); });
    ASSERT_TRUE (shot.isValid()) << "the window could not be captured uncovered";
    EXPECT_EQ (shot.getWidth(), 1100);
    EXPECT_EQ (shot.getHeight(), 720);

    // The sidebar column is the sidebar's fill under its empty track list; the scope area below
    // the strip band, between the header line and the plot, is the GL child window's clear
    // colour. A black scope is a fault, not a cover.
    const auto sidebar = shot.getPixelAt (130, 400).getARGB();
    const auto scope = shot.getPixelAt (260 + 300, 118 + 40).getARGB();
    EXPECT_TRUE (colourNear (sidebar, 0xff121212, 3)) << std::hex << sidebar;
    EXPECT_TRUE (colourNear (scope, kScopeClear, 3)) << std::hex << scope;
}
} // namespace
} // namespace lumenoid

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

/** Pixels of the header's green "live" in the status area of a window capture. */
int liveGreenPixels (const juce::Image& shot)
{
    int n = 0;
    for (int y = 118 + 14; y < 118 + 34; ++y)
        for (int x = shot.getWidth() - 200; x < shot.getWidth() - 10; ++x)
        {
            const auto c = shot.getPixelAt (x, y);
            if (c.getGreen() > 0x90 && c.getRed() < 0x80 && c.getBlue() > 0x60 && c.getBlue() < 0xc0)
                ++n;
        }
    return n;
}

TEST_F (AggregatorWindowLiveTest, SidebarRowsFollowTheHubAndFreezeTurnsTheHeaderLiveOff)
{
    auto& hub = LumenoidInstanceHub::get();
    SinePlayer a (hub, "Kick", 60.0), b (hub, "Bass", 110.0);
    a.play (12);
    b.play (12);

    LayerAggregator::get().toggleVisibility();
    ASSERT_TRUE (windowOpened (LayerAggregator::get().controller.get()));
    auto& c = *LayerAggregator::get().controller;
    auto* sidebar = c.getSidebar();
    ASSERT_NE (sidebar, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return sidebar->rows.size() == 2; }, 3000));
    EXPECT_EQ (sidebar->rows[0]->getSlot(), a.slot);
    EXPECT_EQ (sidebar->rows[1]->getSlot(), b.slot);
    EXPECT_EQ (sidebar->rows[0]->nameLabel.getText(), "Kick");

    // Live: the header's status shows "live" in green over the scope.
    auto* view = c.getGpuView();
    ASSERT_TRUE (pumpUntil ([&] { return view->getFramesDrawn() > 5; }, 3000));
    pumpMessages (200);
    XTestDisplay x;
    ASSERT_TRUE (x.isOpen());
    const auto window = (XTestDisplay::Window) c.getWindow()->getNativeWindowId();
    auto shot = x.capture (window, screenshotDirectory().getChildFile ("aggregator_sidebar_live.png"), [] { pumpMessages (100); });
    ASSERT_TRUE (shot.isValid());
    EXPECT_GT (liveGreenPixels (shot), 10);

    // FREEZE on the sidebar: the frame draws the capture and the header says "frozen", not green.
    sidebar->freezeButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return c.getPublishedTimebase().frozen; }, 3000));
    pumpMessages (300);
    shot = x.capture (window, screenshotDirectory().getChildFile ("aggregator_sidebar_frozen.png"), [] { pumpMessages (100); });
    ASSERT_TRUE (shot.isValid());
    EXPECT_EQ (liveGreenPixels (shot), 0);

    // A track that goes loses its row within a tick or two.
    hub.releaseSlot (b.slot);
    b.slot = -1;
    EXPECT_TRUE (pumpUntil ([&] { return sidebar->rows.size() == 1; }, 1000));
}
} // namespace
} // namespace lumenoid
