// The sidebar writes the display settings and the hub's per-track flags and gains on the message
// thread while the scope's frames read them on their own thread, as the window's frame thread does.
// Built with clang's ThreadSanitizer (label tsan) it proves those accesses race-free. Bounded by
// counts, never by time.
#include "layers/aggregator/logic/ScopeFrame.h"
#include "layers/aggregator/view/LayerPanelComponent.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/HubFeed.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace lumenoid
{
namespace
{
juce::MouseEvent pressAt (juce::Component& c, juce::Point<float> at, int clicks = 1)
{
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, juce::Time(), at, juce::Time(), clicks, false);
}

TEST (AggregatorSidebarThreads, ControlsAndRowsWriteWhileFramesRead)
{
    juce::ScopedJuceInitialiser_GUI juce;
    auto hub = std::make_unique<LumenoidInstanceHub>();
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ (hub->claimSlot ("Track"), i);
    AggregatorDisplaySettings settings;
    LayerPanelComponent panel (settings, *hub);
    panel.setBounds (0, 0, 260, 720);
    panel.tick();
    ASSERT_EQ (panel.rows.size(), 3u);

    std::atomic<bool> stop { false };
    std::atomic<int> framesRun { 0 };
    std::thread frames ([&] {
        AudioDataSnapshot block;
        block.left.assign (4096, 0.0f);
        block.right.assign (4096, 0.0f);
        block.numSamples = 512;
        block.sampleRate = 48000;
        block.isPlaying = true;
        ScopeFrame frame;
        std::uint64_t position = 0;
        while (! stop.load())
        {
            for (int i = 0; i < 512; ++i)
                block.left[(size_t) i] = block.right[(size_t) i] = (float) std::sin ((double) (position + (std::uint64_t) i) * 0.01);
            position += 512;
            block.ppqPosition = (double) position / 24000.0;
            for (int s = 0; s < 3; ++s)
            {
                test::feedBlock (*hub, s, block);
            }
            // What the window's frame reads of the sidebar: its four settings, as atomics.
            ScopeFrameInputs in;
            in.hasSidebar = true;
            in.mode = settings.mode.load (std::memory_order_acquire);
            in.sum = settings.sum.load (std::memory_order_acquire);
            in.freeze = settings.freeze.load (std::memory_order_acquire);
            in.bars = settings.bars.load (std::memory_order_acquire);
            frame.compute (*hub, in);
            framesRun.fetch_add (1);
        }
    });

    // The message thread: every control of the sidebar and of its rows, over and over.
    auto& seg = *panel.modeSegment;
    for (int k = 0; k < 60 || framesRun.load() < 20; ++k)
    {
        seg.mouseDown (pressAt (seg, { k % 2 == 0 ? 200.0f : 20.0f, 10.0f }));
        panel.sumToggle.setToggleState (k % 3 == 0, juce::sendNotificationSync);
        panel.freezeButton.setToggleState (k % 4 == 0, juce::sendNotificationSync);
        panel.barsButton.triggerClick();
        auto& row = *panel.rows[(size_t) (k % 3)];
        row.polarityButton.setToggleState (k % 2 == 1, juce::sendNotificationSync);
        row.eyeButton.setToggleState (k % 5 != 0, juce::sendNotificationSync);
        juce::MouseWheelDetails notch {};
        notch.deltaY = (k % 2 == 0 ? 1.0f : -1.0f) * 50.0f / 256.0f;
        const auto g = row.getLayout().gain;
        row.mouseWheelMove (pressAt (row, { (float) g.x + 4.0f, (float) g.y + 4.0f }), notch);
        panel.tick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        if (k > 100000)
            break;
    }
    stop = true;
    frames.join();
    EXPECT_GE (framesRun.load(), 20);
}
} // namespace
} // namespace lumenoid
