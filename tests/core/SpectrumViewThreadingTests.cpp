// The Spectrum's views beside the threads that feed them: a render thread publishing three tracks,
// a frame thread analysing them, handing the hover snapshot over under a mutex and storing the
// panel's meter and freeze-slot atomics, while the message thread paints the readout, ticks the
// panel, clicks its rows and toggles FREEZE. Meaningful under ThreadSanitizer; elsewhere it checks
// that nothing tears down in the wrong order.
#include "support/SpectrumViewTestSupport.h"
#include "tests/logic/SpectrumTestHub.h"

#include "layers/spectrum/view/SpectrumHoverOverlay.h"
#include "layers/spectrum/view/SpectrumPanelComponent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace lumenoid
{
namespace
{
/** The frame thread's side of the views, as the window controller hands things over. */
struct FrameSide
{
    std::mutex viewMutex, hoverMutex;
    SpectrumViewState view;                                                                   // under viewMutex
    std::unique_ptr<SpectrumHoverSnapshot> hover = std::make_unique<SpectrumHoverSnapshot>(); // under hoverMutex
    std::unique_ptr<SpectrumFrame> frame = std::make_unique<SpectrumFrame>();

    void run (const LumenoidInstanceHub& hub, SpectrumPanelComponent& panel)
    {
        SpectrumViewState taken;
        {
            const std::lock_guard<std::mutex> lock (viewMutex);
            taken = view.takeForFrame();
        }
        frame->compute (hub, taken);
        {
            const std::lock_guard<std::mutex> lock (hoverMutex);
            *hover = frame->getHoverSnapshot();
        }
        panel.subZoneDb.store (frame->getSubZoneDb(), std::memory_order_relaxed);
        panel.subZoneValid.store (frame->isSubZoneValid(), std::memory_order_relaxed);
        panel.hasFrozenA.store (frame->hasFrozenA(), std::memory_order_relaxed);
        panel.hasFrozenB.store (frame->hasFrozenB(), std::memory_order_relaxed);
    }
};

TEST (SpectrumViewThreading, PaintTickAndClickBesideTheFrameAndAWriter)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    test::SpectrumTestHub hub;
    const int slots[] = { hub.addTone ({ 220.0, -6 }), hub.addTone ({ 830.61, -9 }), hub.addTone ({ 1479.98, -12 }) };

    FrameSide side;
    auto panel = std::make_unique<SpectrumPanelComponent> (hub.get());
    panel->setSize (260, 640);
    panel->subZoneButton.setToggleState (true, juce::sendNotificationSync);
    panel->onSettingsChanged = [&] (const SpectrumV11Settings& s) {
        const std::lock_guard<std::mutex> lock (side.viewMutex);
        side.view.applySettings (s, panel->isFrozen());
    };
    panel->onTracksChanged = [&] {
        const std::lock_guard<std::mutex> lock (side.viewMutex);
        side.view.tracksChanged();
    };
    auto overlay = std::make_unique<SpectrumHoverOverlay>();
    overlay->setSize (840, 640);
    overlay->snapshotSource = [&side] {
        const std::lock_guard<std::mutex> lock (side.hoverMutex);
        return *side.hover;
    };

    std::atomic<bool> running { true };
    std::atomic<int> frames { 0 };
    std::thread writer ([&] {
        while (running.load (std::memory_order_relaxed))
            for (const int s : slots)
                hub.play (s, { 220.0 * (s + 1), -6 }, 512);
    });
    std::thread frameThread ([&] {
        while (running.load (std::memory_order_relaxed))
        {
            side.run (hub.get(), *panel);
            frames.fetch_add (1, std::memory_order_relaxed);
        }
    });

    const juce::KeyPress altF ('F', juce::ModifierKeys::altModifier, 'f');
    for (int i = 0; i < 40 || frames.load() < 20; ++i)
    {
        overlay->mouseMove (test::spectrumMouseAt (*overlay, { 58.0f + 17.0f * (float) i, 300.0f }));
        test::paintedImage (*overlay);
        panel->tick();
        if (! panel->getRows().empty())
            panel->getRows()[(size_t) i % panel->getRows().size()]->mouseUp (test::spectrumMouseAt (*panel->getRows()[0], { 40.0f, 10.0f }));
        if (i % 7 == 0)
            panel->keyPressed (altF);
        test::paintedImage (*panel);
        if (i > 400)
            break;
    }
    running = false;
    writer.join();
    frameThread.join();

    EXPECT_GT (frames.load(), 0);
    EXPECT_EQ (panel->getRows().size(), 3u);
    overlay->snapshotSource = nullptr;
}

TEST (SpectrumViewThreading, ReleasedWhileHoveringAndTicking)
{
    // Torn down with the readout's timer and the panel's timer running and messages pending,
    // as the window controller releases them.
    const juce::ScopedJuceInitialiser_GUI gui;
    test::SpectrumTestHub hub;
    hub.addTone ({ 440.0, -6 });
    auto frame = std::make_unique<SpectrumFrame>();
    test::runFrames (*frame, hub.get(), test::viewOf(), 10);

    auto overlay = std::make_unique<SpectrumHoverOverlay>();
    auto panel = std::make_unique<SpectrumPanelComponent> (hub.get());
    overlay->setSize (840, 640);
    panel->setSize (260, 640);
    overlay->snapshotSource = [&frame] { return frame->getHoverSnapshot(); };
    overlay->mouseEnter (test::spectrumMouseAt (*overlay, { 400.0f, 300.0f }));
    panel->tick();
    panel->freezeButton.triggerClick(); // a pending message
    overlay->repaint();
    ASSERT_TRUE (overlay->isRepainting());

    overlay.reset();
    panel.reset();
    frame.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (60); // the timers' and the click's messages
}

TEST (SpectrumViewThreading, InstanceRemovedWhileItsRowIsClicked)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    test::SpectrumTestHub hub;
    hub.addTone ({ 440.0, -6 });
    const int second = hub.addTone ({ 880.0, -6 });
    SpectrumPanelComponent panel (hub.get());
    panel.setSize (260, 640);
    panel.tick();
    ASSERT_EQ (panel.getRows().size(), 2u);

    // The click's handler removes the instance and lets the panel tick: the row it came from goes.
    panel.onTracksChanged = [&] {
        hub.get().releaseSlot (second);
        panel.tick();
    };
    auto& row = *panel.getRows()[1];
    row.mouseUp (test::spectrumMouseAt (row, { 40.0f, 10.0f }));
    EXPECT_EQ (panel.getRows().size(), 1u);

    // A row whose slot went between two ticks still takes a click, and the next tick drops it.
    panel.onTracksChanged = nullptr;
    const int third = hub.get().claimSlot ("Track");
    panel.tick();
    ASSERT_EQ (panel.getRows().size(), 2u);
    hub.get().releaseSlot (third);
    panel.getRows()[1]->mouseUp (test::spectrumMouseAt (*panel.getRows()[1], { 40.0f, 10.0f }));
    panel.tick();
    EXPECT_EQ (panel.getRows().size(), 1u);
}
} // namespace
} // namespace lumenoid
