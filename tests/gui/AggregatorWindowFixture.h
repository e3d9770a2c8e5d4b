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
            FAIL() << "no X display";
        LayerAggregator::get().releaseWindow();
        LayerAggregator::setWindowState ({ -1, -1, 1100, 720 });
    }

    void TearDown() override
    {
        if (hasDisplay())
            LayerAggregator::get().releaseWindow();
    }

    /** The layer's controller: only after ASSERT_TRUE (opened()) (the layer drops a controller
        whose window could not open). */
    static AggregatorWindowController& controller() { return *LayerAggregator::get().controller; }

    /** Success when the layer has its controller, the window is open and its first frame has been
        drawn (waited for generously); says which of these is missing otherwise. */
    static ::testing::AssertionResult opened() { return windowOpened (LayerAggregator::get().controller.get()); }

    /** Waits (generously) until more than `moreThan` frames have been drawn. */
    static ::testing::AssertionResult waitForFrames (std::uint64_t moreThan)
    {
        auto* c = LayerAggregator::get().controller.get();
        if (c == nullptr || c->getGpuView() == nullptr)
            return ::testing::AssertionFailure() << "the Aggregator has no window to draw frames";
        auto* view = c->getGpuView();
        return waitFor ("more than " + std::to_string (moreThan) + " Aggregator frames", [view, moreThan] { return view->getFramesDrawn() > moreThan; });
    }
};
} // namespace lumenoid::testing
