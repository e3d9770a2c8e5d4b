// The Aggregator's sidebar and scope input in a real window, for AddressSanitizer: rows come and go
// while the window opens, hides and is released; a row's colour selector is open when its instance
// goes; pointer input posted by the scope's mouse view arrives after the window was released.
#include "AggregatorWindowFixture.h"

#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "layers/aggregator/view/LayerPanelComponent.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

juce::MouseEvent pressAt (juce::Component& c, juce::Point<float> at, int clicks)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), at, juce::Time::getCurrentTime(), clicks, false);
}

class AggregatorSidebarWindow : public AggregatorWindowFixture
{
protected:
    void TearDown() override
    {
        AggregatorWindowFixture::TearDown();
        for (int s : claimed)
            LumenoidInstanceHub::get().releaseSlot (s);
    }

    int claim()
    {
        const int s = LumenoidInstanceHub::get().claimSlot ("Track");
        if (s >= 0)
            claimed.push_back (s);
        return s;
    }

    void release (int s)
    {
        LumenoidInstanceHub::get().releaseSlot (s);
        claimed.erase (std::remove (claimed.begin(), claimed.end(), s), claimed.end());
    }

    std::vector<int> claimed;
};

TEST_F (AggregatorSidebarWindow, RowsComeAndGoWhileTheWindowOpensHidesAndIsReleased)
{
    auto& layer = LayerAggregator::get();
    for (int cycle = 0; cycle < 5; ++cycle)
    {
        claim();
        claim();
        layer.toggleVisibility();
        ASSERT_TRUE (opened());
        auto* sidebar = controller().getSidebar();
        ASSERT_NE (sidebar, nullptr);
        // The sidebar's ticks make the rows.
        EXPECT_TRUE (pumpUntil ([&] { return sidebar->rows.size() == claimed.size(); }, 3000)) << sidebar->rows.size();

        release (claimed.front());
        // Its row goes at the next tick.
        EXPECT_TRUE (pumpUntil ([&] { return sidebar->rows.size() == claimed.size(); }, 3000)) << sidebar->rows.size();
        const int late = claim();
        layer.toggleVisibility(); // hidden: the sidebar keeps ticking
        EXPECT_TRUE (pumpUntil ([&] { return ! sidebar->rows.empty() && sidebar->rows.back()->getSlot() == late; }, 3000))
            << "a new instance's row comes last";
        release (late);
        claim();
        layer.toggleVisibility();
        pumpMessages (20);
        if (cycle % 2 == 0)
            release (claimed.back()); // goes between the last tick and the release
        layer.releaseWindow();
        pumpMessages (20);
    }
    EXPECT_EQ (layer.controller, nullptr);
}

TEST_F (AggregatorSidebarWindow, OneSelectorPerRowClosedWhenItsInstanceGoes)
{
    LumenoidInstanceHub hub;
    AggregatorDisplaySettings settings;
    LayerPanelComponent panel (settings, hub);
    panel.setBounds (0, 0, 260, 720);
    const int slot = hub.claimSlot ("Track");
    ASSERT_GE (slot, 0);
    panel.tick();
    ASSERT_EQ (panel.rows.size(), 1u);
    auto& row = *panel.rows[0];

    // A double click on the colour dot: a second press opens a selector again; the first goes.
    row.mouseDown (pressAt (row, { 10.0f, 17.0f }, 1));
    juce::Component::SafePointer<juce::ColourSelector> first (row.getOpenSelector());
    ASSERT_NE (first, nullptr);
    row.mouseDown (pressAt (row, { 10.0f, 17.0f }, 2));
    juce::Component::SafePointer<juce::ColourSelector> second (row.getOpenSelector());
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (first, nullptr) << "at most one selector per row";

    // The instance goes while the selector is open: the row goes with its selector.
    hub.releaseSlot (slot);
    panel.tick();
    EXPECT_TRUE (panel.rows.empty());
    EXPECT_EQ (second, nullptr);
    pumpMessages (50);
}

TEST_F (AggregatorSidebarWindow, PointerInputPostedBeforeTheReleaseDoesNothingAfterIt)
{
    auto& layer = LayerAggregator::get();
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        layer.toggleVisibility();
        ASSERT_TRUE (opened());
        pumpMessages (30);
        auto& c = controller();
        c.scopeMouseMovedFromNative (200.0f, 150.0f, true);
        c.scopeMouseWheelFromNative (200.0f, 150.0f, 0.0f, 0.2f);
        c.scopeMagnifyFromNative (200.0f, 150.0f, 1.1f);
        c.scopeMouseDownFromNative (200.0f, 150.0f);
        c.scopeMouseDragFromNative (220.0f, 150.0f);
        c.scopeMouseUpFromNative (220.0f, 150.0f);
        c.scopeMouseMovedFromNative (0.0f, 0.0f, false);
        layer.releaseWindow(); // the posts are still queued
        pumpMessages (30);
    }
    EXPECT_EQ (layer.controller, nullptr);
}
} // namespace
} // namespace lumenoid
