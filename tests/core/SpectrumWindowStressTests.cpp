// The Spectrum window's hand-overs beside the threads that use them, without a display: a frame
// thread analysing, a writer publishing into the hub, the panel's calls from the message thread,
// and readers of the hover snapshot, the clash list, the sub-zone value and the probe. Built into
// the ThreadSanitizer programs too.
#include "layers/spectrum/view/SpectrumProbeBoard.h"
#include "layers/spectrum/view/SpectrumWindowController.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/HubFeed.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

#ifndef LUMENOID_STRESS_BLOCKS
 #define LUMENOID_STRESS_BLOCKS 20000
#endif

namespace lumenoid
{
namespace
{
TEST (SpectrumWindowStress, FrameBesideWriterPanelAndReaders)
{
    LumenoidInstanceHub hub;
    const int a = hub.claimSlot ("a"), b = hub.claimSlot ("b");
    SpectrumWindowController controller (hub);

    constexpr int kBlocks = LUMENOID_STRESS_BLOCKS / 10;
    test::HubWriterThread writer (
        hub, { a, b },
        [] (int n, AudioDataSnapshot& block) {
        block.numSamples = 512;
        for (int i = 0; i < 512; ++i)
            block.left[(size_t) i] = block.right[(size_t) i] = (float) std::sin (0.13 * (n * 512 + i));
        },
        test::HubWriterThread::Slots::everyPerBlock, kBlocks);
    const auto done = [&writer] { return writer.isFinished(); };

    std::thread frames ([&] {
        // At least a few frames, however the threads are scheduled.
        for (int f = 0; ! done() || f < 20; ++f)
            controller.analyseFrame();
    });

    std::thread readers ([&] {
        auto state = std::make_unique<LumenoidSpectrumProbeState>();
        std::array<SpectrumClashDisplay, SpectrumWindowController::kMaxClashes> clashes;
        while (! done())
        {
            const auto hover = controller.getHoverSnapshot();
            EXPECT_LE (hover.count, 16);
            EXPECT_LE (controller.getClashDisplay (clashes), 3);
            EXPECT_GE (controller.getSubZoneDb(), -114.0f);
            SpectrumProbeBoard::get().read (*state);
        }
    });

    // The message thread's side: the panel's buttons and track rows.
    int n = 0;
    while (! done())
    {
        SpectrumV11Settings settings;
        settings.energyMode = (SpectrumEnergyMode) (n % 3);
        settings.peakHold = n % 2 == 0;
        controller.panelSettingsChanged (settings, n % 4 == 0);
        hub.setShownInLayers (b, n % 3 != 0);
        controller.panelTracksChanged();
        ++n;
        std::this_thread::yield();
    }

    writer.stop();
    frames.join();
    readers.join();
    EXPECT_GT (controller.getFramesAnalysed(), 0u);
    hub.setShownInLayers (b, true);
    controller.panelSettingsChanged ({}, false);
    controller.analyseFrame();
    EXPECT_EQ (controller.getHoverSnapshot().count, 2);
}
} // namespace
} // namespace lumenoid
