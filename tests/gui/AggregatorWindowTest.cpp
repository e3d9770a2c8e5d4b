/*
 * Drives the one process-wide Aggregator window through toggling, closing, resizing and releasing,
 * and checks what it draws and which settings outlive it. toggleVisibility() builds the controller
 * when there is none and otherwise hides or shows the same window; releaseWindow() destroys the
 * controller. The window rectangle and measurement prefs belong to the layer and survive a
 * release, so a rectangle set before the first toggle decides where the window opens, and tests
 * that change the prefs end by restoring the defaults. Frames run on their own thread, so tests
 * wait for frame counts or pump messages before reading results.
 */
#include "AggregatorWindowFixture.h"

#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "platform/GpuView.h"
#include "platform/LayerWindow.h"

#include <gtest/gtest.h>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

// 0xAARRGGBB from the float clear colour: 0.039 * 255 rounds to 10 (0a), 0.047 * 255 to 12 (0c),
// 0.043 * 255 to 11 (0b).
constexpr std::uint32_t kAggregatorScopeClear = 0xff0a0c0b; // (0.039, 0.047, 0.043)

class AggregatorWindowTest : public AggregatorWindowFixture
{
};

TEST_F (AggregatorWindowTest, ToggleOpensAndHidesTheSameWindow)
{
    auto& layer = LayerAggregator::get();
    layer.toggleVisibility();
    ASSERT_NE (layer.controller, nullptr);
    ASSERT_TRUE (opened());
    EXPECT_TRUE (layer.isVisible());
    auto* first = layer.controller.get();

    layer.toggleVisibility();
    EXPECT_FALSE (layer.isVisible());
    layer.toggleVisibility();
    EXPECT_TRUE (layer.isVisible());
    EXPECT_EQ (layer.controller.get(), first) << "shown again without rebuilding";
}

TEST_F (AggregatorWindowTest, DrawsTheScopeBackgroundIntoTheScopeArea)
{
    LayerAggregator::get().toggleVisibility();
    ASSERT_TRUE (opened());
    // The wait is for strictly more than the given count, so at least three frames have been drawn
    // here.
    ASSERT_TRUE (waitForFrames (2));

    std::vector<std::uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE (controller().getGpuView()->readBackNextFrame (px, w, h, 3000));
    // The picture covers only the scope's GL view: the window less the sidebar column and the
    // strip above the scope.
    EXPECT_EQ (w, 1100 - AggregatorWindowController::kSidebarWidth);
    EXPECT_EQ (h, 720 - AggregatorWindowController::kStripHintHeight);
    EXPECT_TRUE (colourNear (px[(size_t) (h / 2 * w + w / 2)], kAggregatorScopeClear, 2));
    savePng (px, w, h, "aggregator_scope_empty.png");
}

TEST_F (AggregatorWindowTest, HiddenWindowDoesNoFrameWork)
{
    auto& layer = LayerAggregator::get();
    layer.toggleVisibility();
    ASSERT_TRUE (opened());
    ASSERT_TRUE (waitForFrames (2));

    layer.toggleVisibility(); // hide
    // Lets a frame already under way when the window was hidden finish, so that it is not counted
    // against the hidden window below.
    pumpMessages (30);
    auto* view = controller().getGpuView();
    const auto drawn = view->getFramesDrawn();
    const auto callbacks = view->getFrameCallbacks();
    pumpMessages (250);
    EXPECT_EQ (view->getFramesDrawn(), drawn);
    EXPECT_EQ (view->getFrameCallbacks(), callbacks);

    layer.toggleVisibility();
    // Drawing has to resume after the pause: the count must pass its hidden value by at least
    // three.
    EXPECT_TRUE (waitForFrames (drawn + 2));
}

TEST_F (AggregatorWindowTest, CloseButtonHidesAndStoresTheRectangle)
{
    LayerAggregator::setWindowState ({ 150, 100, 900, 600 });
    auto& layer = LayerAggregator::get();
    layer.toggleVisibility();
    ASSERT_TRUE (opened());
    // Overwrites the stored rectangle while the window stays where it opened, so finding 150, 100,
    // 900, 600 again below proves that the close button stored it.
    LayerAggregator::setWindowState ({ -1, -1, 1100, 720 });

    auto* doc = dynamic_cast<juce::DocumentWindow*> (&controller().getWindow()->getComponent());
    ASSERT_NE (doc, nullptr);
    doc->closeButtonPressed();
    EXPECT_FALSE (layer.isVisible());
    // Closing only hides: the controller and its window remain until releaseWindow().
    EXPECT_TRUE (controller().isOpen());
    EXPECT_EQ (LayerAggregator::windowState(), (AggregatorWindowState { 150, 100, 900, 600 }));

    layer.releaseWindow();
    EXPECT_EQ (LayerAggregator::windowState(), (AggregatorWindowState { 150, 100, 900, 600 }));
}

TEST_F (AggregatorWindowTest, ReleasingAVisibleWindowTakesItOffScreenAndKeepsTheStoredRectangle)
{
    LayerAggregator::setWindowState ({ 90, 80, 800, 500 });
    auto& layer = LayerAggregator::get();
    layer.toggleVisibility();
    ASSERT_TRUE (opened());
    // Taken before the release, because the window that could be asked for its id is gone
    // afterwards.
    const auto id = controller().getWindow()->getNativeWindowId();
    controller().getWindow()->setContentRect ({ 90, 80, 900, 560 }); // stored by the resize
    pumpMessages (20);
    EXPECT_EQ (LayerAggregator::windowState(), (AggregatorWindowState { 90, 80, 900, 560 }));
    controller().getWindow()->setContentRect ({ 300, 200, 900, 560 }); // a move is not stored
    pumpMessages (20);

    layer.releaseWindow();
    EXPECT_FALSE (layer.isVisible());
    // The release itself stores nothing: the position is still 90, 80 from the resize, not the
    // 300, 200 of the later move.
    EXPECT_EQ (LayerAggregator::windowState(), (AggregatorWindowState { 90, 80, 900, 560 }));
    // Looks for the old native id among the peers of the components still on the desktop; a
    // component without a peer is passed over.
    bool stillOnDesktop = false;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* peer = juce::Desktop::getInstance().getComponent (i)->getPeer())
            stillOnDesktop = stillOnDesktop || (std::uintptr_t) peer->getNativeHandle() == id;
    EXPECT_FALSE (stillOnDesktop);
}

TEST_F (AggregatorWindowTest, SavedRectangleReopensUnchangedEveryCycle)
{
    LayerAggregator::setWindowState ({ 130, 70, 960, 640 });
    // Each cycle opens from what the previous one saved, so an offset added on opening, such as a
    // title bar's height, would be carried forward and show up as a drift.
    for (int cycle = 0; cycle < 4; ++cycle)
    {
        LayerAggregator::get().toggleVisibility();
        ASSERT_TRUE (opened());
        const auto saved = LayerAggregator::windowState(); // what the state writer would save
        EXPECT_EQ (saved, (AggregatorWindowState { 130, 70, 960, 640 })) << "cycle " << cycle;
        LayerAggregator::get().releaseWindow();
        LayerAggregator::setWindowState (saved); // what the state loader would restore
    }
}

TEST_F (AggregatorWindowTest, RectangleOnNoScreenOpensCentredOnMain)
{
    // Far enough out to lie on no ordinary display. The size is kept and only the position
    // replaced: on a 1920 x 1080 user area at 0, 0 the window opens at 560, 240.
    LayerAggregator::setWindowState ({ 8000, 6000, 800, 600 });
    LayerAggregator::get().toggleVisibility();
    ASSERT_TRUE (opened());
    const auto main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const auto r = controller().currentWindowFrame();
    EXPECT_EQ (r, (AggregatorWindowState { main.getX() + (main.getWidth() - 800) / 2,
                                           main.getY() + (main.getHeight() - 600) / 2, 800, 600 }));
}

TEST_F (AggregatorWindowTest, ResizePublishesThePlotRectangle)
{
    LayerAggregator::get().toggleVisibility();
    ASSERT_TRUE (opened());
    auto* window = controller().getWindow();
    auto r = window->getContentRect();
    window->setContentRect ({ r.x, r.y, 900, 500 });
    pumpMessages (20);

    // A 640-pixel ALIGN strip puts its controls on a second header row: 118 + 34 high.
    const auto tb = controller().getPublishedTimebase();
    // Plot edges are relative to the scope area, here 900 - 260 = 640 wide and 500 - 152 = 348
    // high. Insets of 12 left, 46 top, 12 right and 10 bottom give right 628, bottom 338, width
    // 616 and height 292.
    EXPECT_FLOAT_EQ (tb.plotLeft, 12.0f);
    EXPECT_FLOAT_EQ (tb.plotRight, 628.0f);
    EXPECT_FLOAT_EQ (tb.plotTop, 46.0f);
    EXPECT_FLOAT_EQ (tb.plotBottom, 338.0f);
    EXPECT_FLOAT_EQ (tb.plotWidth, 616.0f);
    EXPECT_FLOAT_EQ (tb.plotHeight, 292.0f);
    EXPECT_EQ (LayerAggregator::windowState(), (AggregatorWindowState { r.x, r.y, 900, 500 }));

    const auto area = controller().getScopeArea()->getBounds();
    EXPECT_EQ (area, juce::Rectangle<int> (260, 152, 640, 348));
}

TEST_F (AggregatorWindowTest, WindowTooSmallForTheScopeSkipsThePlot)
{
    LayerAggregator::get().toggleVisibility();
    ASSERT_TRUE (opened());
    const auto before = controller().getPublishedTimebase();
    // The sidebar takes the full 260 pixels, leaving a scope width of 0. The area is still laid
    // out, but the last published plot stays in place, so a frame never gets an empty or negative
    // plot width.
    controller().layoutScopeOverlays (260, 500); // no scope column
    const auto after = controller().getPublishedTimebase();
    EXPECT_FLOAT_EQ (after.plotWidth, before.plotWidth);
    EXPECT_EQ (controller().getScopeArea()->getWidth(), 0);
}

TEST_F (AggregatorWindowTest, OpenHideShowResizeReleaseRepeatedlyWhileFramesRun)
{
    // Run under AddressSanitizer: no frame or deferred call may touch a destroyed controller.
    auto& layer = LayerAggregator::get();
    for (int cycle = 0; cycle < 6; ++cycle)
    {
        layer.toggleVisibility();
        ASSERT_TRUE (opened());
        ASSERT_TRUE (waitForFrames (1));
        // Changed while frames are running: freeze is on in odd cycles, and bars goes 1, 2, 3, 1,
        // 2, 3.
        controller().displaySettings.freeze = (cycle % 2) == 1;
        controller().displaySettings.bars = 1 + cycle % 3;

        layer.toggleVisibility();
        pumpMessages (5);
        layer.toggleVisibility();
        auto* window = controller().getWindow();
        const auto r = window->getContentRect();
        window->setContentRect ({ r.x, r.y, 700 + 40 * cycle, 420 + 30 * cycle });
        pumpMessages (40);
        if (cycle % 2 == 0)
            layer.toggleVisibility(); // release while hidden on even cycles, visible on odd ones
        layer.releaseWindow();
        pumpMessages (20); // deliver anything the frames posted
    }
    EXPECT_EQ (layer.controller, nullptr);
}

TEST_F (AggregatorWindowTest, MeasurementPrefsKeepTheMarkSlotInTheComparePair)
{
    LayerAggregator::get().toggleVisibility();
    ASSERT_TRUE (opened());
    AggregatorMeasurementPrefs p;
    p.scenario = MeasurementScenario::Timing;
    p.compareA = 2;
    p.compareB = 5;
    p.alignMarkSlot = 7;
    LayerAggregator::setMeasurementPrefs (p);
    // Slot 7 is in neither half of the pair, so the mark falls back to compareA. The local p still
    // holds 7, so the two calls below repair it afresh: to compareB when compareA is -1, and to -1
    // when both are.
    EXPECT_EQ (LayerAggregator::measurementPrefs().alignMarkSlot, 2);
    p.compareA = -1;
    LayerAggregator::setMeasurementPrefs (p);
    EXPECT_EQ (LayerAggregator::measurementPrefs().alignMarkSlot, 5);
    p.compareB = -1;
    LayerAggregator::setMeasurementPrefs (p);
    EXPECT_EQ (LayerAggregator::measurementPrefs().alignMarkSlot, -1);
    LayerAggregator::setMeasurementPrefs ({});
}

TEST_F (AggregatorWindowTest, OpeningRepairsARestoredMarkSlot)
{
    // As a saved state restores it before any window exists: the mark slot names neither of the pair.
    AggregatorMeasurementPrefs restored;
    restored.compareA = 2;
    restored.compareB = 5;
    restored.alignMarkSlot = 7;
    LayerAggregator::setMeasurementPrefs (restored);
    // With no controller the prefs are stored as given; this makes sure there is something left
    // for the opening to repair.
    ASSERT_EQ (LayerAggregator::measurementPrefs().alignMarkSlot, 7);

    LayerAggregator::get().toggleVisibility();
    // No frame is awaited and no message pumped before the checks, so the repair has to happen
    // inside toggleVisibility().
    ASSERT_NE (LayerAggregator::get().controller, nullptr) << "the window opens";
    EXPECT_EQ (LayerAggregator::measurementPrefs().alignMarkSlot, 2) << "repaired by the opening itself";
    EXPECT_EQ (LayerAggregator::publishedMeasurementPrefs().alignMarkSlot, 2) << "the saved state sees the repair";
    LayerAggregator::setMeasurementPrefs ({});
}

TEST_F (AggregatorWindowTest, ChangedComparePairClearsTheMarkersAtOnce)
{
    // Starts from the default pair (-1, -1), so that picking row 3 is a real change.
    LayerAggregator::setMeasurementPrefs ({});
    LayerAggregator::get().toggleVisibility();
    ASSERT_TRUE (opened());
    ASSERT_TRUE (waitForFrames (2));
    pumpMessages (50); // the first (frozen) frame's clear request arrives before counting
    const int before = controller().getMarkerClearCount();

    ASSERT_TRUE (LayerAggregator::pickCompareRow (3)); // (-1, -1) -> (3, -1)
    // No messages are pumped between the pick and this check, so a clear that was merely posted
    // would not be counted yet.
    EXPECT_EQ (controller().getMarkerClearCount(), before + 1) << "cleared while publishing, not later";
    EXPECT_EQ (controller().getDragSlot(), -1);
    EXPECT_EQ (LayerAggregator::measurementPrefs().alignMarkSlot, 3) << "repaired against the new pair";

    // The pick returns whether the pair changed; -1 names no row, so the pair stays (3, -1) and no
    // further clear is counted.
    ASSERT_FALSE (LayerAggregator::pickCompareRow (-1)); // unchanged: the markers stay
    EXPECT_EQ (controller().getMarkerClearCount(), before + 1);
    LayerAggregator::setMeasurementPrefs ({});
}
} // namespace
} // namespace lumenoid
