#pragma once

// GPU windows for the benchmarks, and frames drawn one at a time on request into a renderer's own
// target, for benchmarks that time a single GPU frame (finished) rather than a window's frame
// rate. Needs an X display.

#include "platform/GpuView.h"
#include "platform/LayerWindow.h"
#include "platform/linux/GlHeaders.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>

namespace lumenoid::bench
{
/** CPU time of the whole process (every thread, llvmpipe's included), in seconds. */
inline double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

/** A GPU view renderer that draws one frame when runOne() asks for it: renderOne() on the frame
    thread, then glFinish, timed in wall and process CPU seconds. */
class OnDemandRenderer : public GpuViewRenderer
{
public:
    /** Asks for one frame and waits for it; false after a 10 s timeout. [message thread] */
    bool runOne()
    {
        std::unique_lock<std::mutex> lock (mutex);
        const int wanted = ++requested;
        return condition.wait_for (lock, std::chrono::seconds (10), [&] { return done >= wanted; });
    }

    /** The last frame's wall and process CPU seconds; read after runOne() returned true. */
    double lastSeconds = 0.0, lastCpuSeconds = 0.0;

protected:
    /** Draws the frame into the renderer's own target. [frame thread, context current] */
    virtual void renderOne() = 0;

private:
    void drawFrame (int, int, float) final
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (done >= requested)
            return;
        const auto started = std::chrono::steady_clock::now();
        const double cpu0 = processCpuSeconds();
        renderOne();
        glFinish();
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        lastCpuSeconds = processCpuSeconds() - cpu0;
        lastSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        ++done;
        condition.notify_all();
    }

    std::mutex mutex;
    std::condition_variable condition;
    int requested = 0, done = 0;
};

/** A GPU window of its own at (x, y), w x h: the view fills its content; `started` when the
    view's context came up and its renderer's gpuStarted() ran. The frame thread runs at
    `frameThreadNice` (GpuView::setFrameThreadNice). */
struct BenchGpuWindow
{
    BenchGpuWindow (GpuViewRenderer& renderer, int x, int y, int w, int h, int frameThreadNice = 0)
        : window ("bench", juce::Colours::black, 64, 64), view (renderer, nullptr)
    {
        view.setFrameThreadNice (frameThreadNice);
        content.setSize (w, h);
        content.addAndMakeVisible (view.getArea());
        window.setContent (&content);
        view.getArea().setBounds (0, 0, w, h);
        window.open ({ x, y, w, h }, {});
        started = view.start (window.getNativeWindowId()) && view.waitForAttach (60000);
    }

    ~BenchGpuWindow()
    {
        view.stop();
        window.setContent (nullptr);
    }

    LayerWindow window;
    juce::Component content;
    GpuView view;
    bool started = false;
};

/** Runs `warmUp` frames of an on-demand renderer in a window (small unless the renderer draws
    into the window itself), then one timed frame per benchmark iteration; sets the counter cpu_ms
    (process CPU per frame). False, with the benchmark's error set, when the window or its renderer
    did not start (`ready` false) or a frame timed out. The frame thread runs at `frameThreadNice`. */
inline bool timeOnDemandFrames (benchmark::State& state, OnDemandRenderer& renderer, const bool& ready, int warmUp, const char* notReady,
                                int frameThreadNice = 0, int windowWidth = 64, int windowHeight = 64)
{
    BenchGpuWindow window (renderer, 10, 10, windowWidth, windowHeight, frameThreadNice);
    if (! window.started || ! ready)
    {
        state.SkipWithError (notReady);
        return false;
    }
    window.view.setActive (true);
    for (int i = 0; i < warmUp; ++i)
        renderer.runOne();

    double cpu = 0.0;
    int frames = 0;
    for (auto _ : state)
    {
        if (! renderer.runOne())
        {
            state.SkipWithError ("no frame");
            return false;
        }
        state.SetIterationTime (renderer.lastSeconds);
        cpu += renderer.lastCpuSeconds;
        ++frames;
    }
    state.counters["cpu_ms"] = frames > 0 ? 1000.0 * cpu / frames : 0.0;
    return true;
}
} // namespace lumenoid::bench
