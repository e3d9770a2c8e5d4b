/*
 * Drives the host's rendering at real-time speed: the loop renders one block, then waits until the
 * next is due.
 */
#include "testhost/RenderThread.h"

namespace lumenoid
{
RenderThread::RenderThread (TestHost& h, double rate, int block)
    : Thread ("lumenoid test host render"), host (h), sampleRate (rate), blockSize (block)
{
}

RenderThread::~RenderThread() { stopThread (2000); }

void RenderThread::run()
{
    const double blockMs = 1000.0 * blockSize / sampleRate;
    double next = juce::Time::getMillisecondCounterHiRes();
    while (! threadShouldExit())
    {
        host.renderBlock (blockSize);
        blocks.fetch_add (1, std::memory_order_relaxed);
        if (onBlockRendered)
            onBlockRendered();

        next += blockMs;
        const double now = juce::Time::getMillisecondCounterHiRes();
        // The wait is cut to whole milliseconds, but next keeps the fraction (512 samples at 48
        // kHz are 10.667 ms), so the error does not add up.
        if (next > now)
            wait ((int) (next - now));
        else
            next = now; // fell behind: start again from now rather than rush
    }
}
} // namespace lumenoid
