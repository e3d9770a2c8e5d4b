// The last instance's clean-up, seen on the real Aggregator window on the X server: destroying an
// instance while another remains leaves the window on screen; destroying the last takes it away.
#include "PlatformTestSupport.h"

#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "plugin/LumenoidAudioProcessor.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/XTestDisplay.h"

#include <gtest/gtest.h>

namespace lumenoid
{
namespace
{
using namespace lumenoid::testing;

TEST (LastInstanceTeardown, TheAggregatorWindowStaysWithAnInstanceLeftAndGoesWithTheLast)
{
    if (! hasDisplay())
        FAIL() << "no X display";
    XTestDisplay x;
    ASSERT_TRUE (x.isOpen());
    auto& layer = LayerAggregator::get();
    layer.releaseWindow();
    ASSERT_EQ (LumenoidInstanceHub::get().activeCount.load(), 0) << "no other instance in this process";

    auto first = std::make_unique<LumenoidAudioProcessor>();
    auto second = std::make_unique<LumenoidAudioProcessor>();
    layer.toggleVisibility();
    ASSERT_NE (layer.controller, nullptr);
    ASSERT_TRUE (layer.controller->isOpen());
    const auto id = (XTestDisplay::Window) layer.controller->getWindow()->getNativeWindowId();
    ASSERT_TRUE (pumpUntil ([&] { return x.isViewable (id); }, 3000)) << "the Aggregator window on the server";

    second.reset();
    pumpMessages (300); // what the last instance's message would need to run
    EXPECT_TRUE (layer.isVisible()) << "an instance is left: the window stays";
    EXPECT_TRUE (x.isViewable (id));
    EXPECT_EQ (LumenoidInstanceHub::get().activeCount.load(), 1);

    first.reset();
    EXPECT_TRUE (pumpUntil ([&] { return ! x.exists (id); }, 3000)) << "the last instance took the window off the server";
    EXPECT_EQ (layer.controller, nullptr);
    EXPECT_FALSE (layer.isVisible());
}
} // namespace
} // namespace lumenoid
