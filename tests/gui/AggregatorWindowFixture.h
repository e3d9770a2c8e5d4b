#pragma once

#include "PlatformTestSupport.h"

#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "platform/GpuView.h"

#include <gtest/gtest.h>

namespace lumenoid::testing
{
/** The process-wide Aggregator window, released before and after each test, opened at 1100 x 720
    on the main screen; the test is skipped without a display. */
class AggregatorWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "no X display";
        LayerAggregator::get().releaseWindow();
        LayerAggregator::setWindowState ({ -1, -1, 1100, 720 });
    }

    void TearDown() override
    {
        if (hasDisplay())
            LayerAggregator::get().releaseWindow();
    }

    static AggregatorWindowController& controller() { return *LayerAggregator::get().controller; }

    static bool waitForFrames (std::uint64_t moreThan)
    {
        return pumpUntil ([&] { return controller().getGpuView()->getFramesDrawn() > moreThan; }, 3000);
    }
};
} // namespace lumenoid::testing
