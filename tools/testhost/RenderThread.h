#pragma once

#include "testhost/TestHost.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace lumenoid
{
/** The test host's stand-in for an audio device: a thread that renders the host's tracks
    block by block, paced to real time (each block starts when the previous one's duration
    has passed; a late block is not made up for). Started and stopped on the message thread. */
class RenderThread : public juce::Thread
{
public:
    RenderThread (TestHost& host, double sampleRateHz, int blockSize);
    ~RenderThread() override;

    /** Called on the render thread after each block, if set. Set it before startThread(). */
    std::function<void()> onBlockRendered;

    /** Blocks rendered so far. Any thread. */
    std::int64_t getBlocksRendered() const noexcept { return blocks.load (std::memory_order_relaxed); }

    void run() override;

private:
    TestHost& host;
    const double sampleRate;
    const int blockSize;
    std::atomic<std::int64_t> blocks { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderThread)
};
} // namespace lumenoid
