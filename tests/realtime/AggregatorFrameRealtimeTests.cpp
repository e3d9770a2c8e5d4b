/*
 * Counts the heap allocations an Aggregator frame makes once its buffers have grown, with live and
 * with frozen traces. Each test fills a hub with tone slots; the shared helper then alternates a
 * feed of new samples with a counted compute, placement and draw-list build. One frame and one
 * renderer serve the whole run, because storage kept from frame to frame is what a warm frame
 * relies on.
 */
#include "RenderThreadGuard.h"

#include "layers/aggregator/logic/LayerScopeRenderer.h"
#include "layers/aggregator/logic/ScopeFrame.h"
#include "logic/AggregatorScopeHub.h"

#include <gtest/gtest.h>

#include <cmath>

using lumenoid::test::RenderThreadGuard;

namespace lumenoid
{
namespace
{
float tone (std::uint64_t k) { return (float) std::sin ((double) k * 0.01); }

/** Runs `frames` frames, each after 800 new samples per slot, and counts the heap allocations the
    frame thread makes in them. */
int allocationsOverFrames (test::AggregatorScopeHub& hub, int lanes, ScopeFrame& frame,
                           const ScopeFrameInputs& in, int frames)
{
    LayerScopeRenderer renderer;
    int allocations = 0;
    for (int f = 0; f < frames; ++f)
    {
        for (int s = 0; s < lanes; ++s)
            hub.feed (s, 800, tone);
        // Starts after the feed, so allocations made while filling the hub are not charged to the
        // frame.
        RenderThreadGuard guard;
        frame.compute (hub.get(), in);
        const auto area = frame.placeScope (1100, 720, 1.0f);
        renderer.buildDrawList (area.x, area.y, area.width, area.height, frame.getDrawTraces(), frame.getGridLines(),
                                frame.getMode(), 1.0f);
        if (f > 0) // the first frame sizes the buffers
            allocations += guard.newCalls() + guard.mallocCalls();
    }
    return allocations;
}

TEST (AggregatorFrameRealtime, LiveFramesDoNotAllocateOnceWarm)
{
    if (! RenderThreadGuard::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";
    test::AggregatorScopeHub hub;
    for (int i = 0; i < 4; ++i)
        hub.feed (hub.add(), 100000, tone);

    ScopeFrame frame;
    ScopeFrameInputs in;
    in.hasSidebar = true;
    in.sum = true;
    in.bars = 4;
    in.compareMode = false;
    EXPECT_EQ (allocationsOverFrames (hub, 4, frame, in, 10), 0);
}

TEST (AggregatorFrameRealtime, FrozenFramesDoNotAllocateAfterTheCapture)
{
    if (! RenderThreadGuard::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";
    test::AggregatorScopeHub hub;
    for (int i = 0; i < 3; ++i)
        hub.feed (hub.add(), 100000, tone);

    ScopeFrame frame;
    ScopeFrameInputs in;
    in.hasSidebar = true;
    in.freeze = true;
    in.compareMode = false;
    // The helper leaves frame 0 out, so the zero covers frames 1 to 5. The slots keep receiving
    // samples throughout, although freeze is set.
    EXPECT_EQ (allocationsOverFrames (hub, 3, frame, in, 6), 0);
}
} // namespace
} // namespace lumenoid
