// GPU windows side by side: every GPU window draws from its own frame thread and GL context, so a
// window whose frames take 100 ms must not slow another window or the message thread.
// Needs an X display: xvfb-run -a -s "-screen 0 1920x1080x24" lumenoid_bench --benchmark_filter=Gl
// Counters: frames per second of the fast (or Aggregator) window and of the slow one, the rate of
// a 33 ms message-thread timer, and the overlay snapshot and frame times; for the Aggregator with
// 16 tracks also the sidebar's tick (rows refreshed from the hub) while its list scrolls and the
// pointer moves over the scope, and the CPU time the whole process spends per Aggregator frame.

#include "BenchGpuWindow.h"
#include "BenchGui.h"
#include "layers/gate/GateLauncher.h"
#include "layers/gate/view/GateWindowController.h"
#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "layers/aggregator/view/LayerPanelComponent.h"
#include "platform/GpuAreaComponent.h"
#include "platform/GpuView.h"
#include "platform/LayerWindow.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include "support/StrictXErrors.h"
#include "support/HubFeed.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <time.h>
#include <vector>

namespace
{
using namespace lumenoid;

constexpr int kMeasureMs = 1000;     // one benchmark iteration pumps the message loop this long
constexpr int kSlowFrameMs = 100;    // the slow window's frame time
constexpr int kTimerIntervalMs = 33; // the editors' meter timer
constexpr int kWarmUpMs = 3000;      // past the first frames, which fault in the lane caches once

using bench::ensureGui;
using bench::pumpMessages;

/** Clears to a colour; optionally sleeps to stand for an expensive frame. */
struct BenchRenderer : GpuViewRenderer
{
    explicit BenchRenderer (int frameCostMs) : costMs (frameCostMs) {}
    bool gpuStarted() override { return true; }
    void drawFrame (int w, int h, float) override
    {
        glViewport (0, 0, w, h);
        glClearColor (0.1f, 0.2f, 0.3f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
        if (costMs > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (costMs));
    }
    void gpuStopping() override {}
    int costMs;
};

/** A text overlay as the scope's header would be: repainted by a timer, snapshotted on change. */
struct TextOverlay : juce::Component, juce::Timer
{
    TextOverlay() { startTimer (kTimerIntervalMs); }
    void timerCallback() override
    {
        ++ticks;
        repaint();
    }
    void paint (juce::Graphics& g) override
    {
        g.setColour (juce::Colours::white.withAlpha (0.8f));
        g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain));
        g.drawText ("120.0 BPM  4/4  bar " + juce::String (ticks / 30), getLocalBounds().removeFromTop (24), juce::Justification::centredLeft);
        g.drawRect (getLocalBounds().reduced (10), 1);
    }
    int ticks = 0;
};

struct TimerCounter : juce::Timer
{
    TimerCounter() { startTimer (kTimerIntervalMs); }
    void timerCallback() override { ++ticks; }
    int ticks = 0;
};

/** Plays a sine into a hub slot from its own thread, as a host's render thread would. */
struct SineFeeder
{
    explicit SineFeeder (double hz)
    {
        slot = LumenoidInstanceHub::get().claimSlot ("Bench");
        thread = std::thread ([this, hz] {
            AudioDataSnapshot block;
            block.left.assign (512, 0.0f);
            block.right.assign (512, 0.0f);
            block.numSamples = 512;
            block.sampleRate = 48000;
            block.isPlaying = true;
            std::int64_t written = 0;
            while (! stop.load())
            {
                for (int i = 0; i < 512; ++i)
                    block.left[(size_t) i] = block.right[(size_t) i] = (float) (0.7 * std::sin (2.0 * M_PI * hz * (double) (written + i) / 48000.0));
                written += 512;
                block.ppqPosition = (double) written / 24000.0;
                block.ppqOfLastBarStart = std::floor (block.ppqPosition / 4.0) * 4.0;
                test::feedBlock (LumenoidInstanceHub::get(), slot, block);
                std::this_thread::sleep_for (std::chrono::microseconds (10667)); // 512 samples at 48 kHz
            }
        });
    }
    ~SineFeeder()
    {
        stop = true;
        thread.join();
        LumenoidInstanceHub::get().releaseSlot (slot);
    }
    int slot = -1;
    std::atomic<bool> stop { false };
    std::thread thread;
};

void BM_GlFastWindowBesideSlowWindow (benchmark::State& state)
{
    if (! ensureGui())
    {
        state.SkipWithError ("no X display");
        return;
    }
    BenchRenderer fastRenderer (0), slowRenderer (kSlowFrameMs);
    bench::BenchGpuWindow fast (fastRenderer, 20, 20, 720, 500);
    bench::BenchGpuWindow slow (slowRenderer, 760, 20, 720, 500);
    if (! fast.started || ! slow.started)
    {
        state.SkipWithError ("no GL 3.2 core context");
        return;
    }
    TextOverlay overlay;
    fast.view.getArea().addAndMakeVisible (overlay);
    overlay.setBounds (0, 0, 720, 500);
    TimerCounter timer;
    pumpMessages (300);

    double fastFrames = 0, slowFrames = 0, ticks = 0, seconds = 0;
    for (auto _ : state)
    {
        const auto f0 = fast.view.getFramesDrawn(), s0 = slow.view.getFramesDrawn();
        const int t0 = timer.ticks;
        const auto start = std::chrono::steady_clock::now();
        pumpMessages (kMeasureMs);
        const double dt = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        fastFrames += (double) (fast.view.getFramesDrawn() - f0);
        slowFrames += (double) (slow.view.getFramesDrawn() - s0);
        ticks += timer.ticks - t0;
        seconds += dt;
    }
    state.counters["fast_fps"] = fastFrames / seconds;
    state.counters["slow_fps"] = slowFrames / seconds;
    state.counters["timer_per_s"] = ticks / seconds;
    state.counters["overlay_snapshot_ms"] = fast.view.getArea().getLastSnapshotMs();
    state.counters["fast_frame_ms"] = fast.view.getLastFrameMs();
}
BENCHMARK (BM_GlFastWindowBesideSlowWindow)->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);

/** Moves the pointer over the scope (as the scope mouse view reports it) and scrolls the sidebar's
    list up and down, every 16 ms. */
struct PointerAndScroll : juce::Timer
{
    explicit PointerAndScroll (AggregatorWindowController& c) : controller (c) { startTimer (16); }
    void timerCallback() override
    {
        ++step;
        const float x = 12.0f + (float) ((step * 7) % 800), y = 60.0f + (float) ((step * 3) % 400);
        controller.scopeMouseMovedFromNative (x, y, true);
        if (auto* sidebar = controller.getSidebar())
        {
            auto& v = sidebar->viewport;
            const int range = std::max (0, v.getViewedComponent() != nullptr ? v.getViewedComponent()->getHeight() - v.getViewHeight() : 0);
            const int phase = (step * 2) % (2 * std::max (range, 1));
            v.setViewPosition (0, phase <= range ? phase : 2 * range - phase);
        }
    }
    AggregatorWindowController& controller;
    int step = 0;
};

/** CPU seconds every thread of the process has spent so far. */
double processCpuNow()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

void BM_GlAggregatorBesideSlowWindow (benchmark::State& state)
{
    if (! ensureGui())
    {
        state.SkipWithError ("no X display");
        return;
    }
    // Argument 1: a slow GPU window runs beside the Aggregator; 2: The Gate, open with its first
    // (Flux) preset; 0: the Aggregator alone. Argument 2: the display mode, 0 overlay (every trace
    // across the whole plot: the densest picture), 1 lanes. Argument 3: the number of tracks;
    // with 16 the sidebar's list (34 points a row) is taller than its viewport and scrolls.
    const bool withSlowWindow = state.range (0) == 1;
    const bool withGate = state.range (0) == 2;
    std::vector<std::unique_ptr<SineFeeder>> tracks;
    for (int i = 0; i < (int) state.range (2); ++i)
        tracks.push_back (std::make_unique<SineFeeder> (55.0 * (1 + i % 4)));
    BenchRenderer slowRenderer (kSlowFrameMs);
    std::unique_ptr<bench::BenchGpuWindow> slow;
    if (withSlowWindow)
        slow = std::make_unique<bench::BenchGpuWindow> (slowRenderer, 760, 300, 720, 500);

    auto& layer = LayerAggregator::get();
    layer.releaseWindow();
    LayerAggregator::setWindowState ({ 20, 20, 1100, 720 });
    AggregatorMeasurementPrefs prefs;
    prefs.scenario = MeasurementScenario::Timing;
    LayerAggregator::setMeasurementPrefs (prefs);
    layer.toggleVisibility();
    if (withGate)
        GateLauncher::get().toggle (nullptr);
    if (layer.controller == nullptr || ! layer.controller->isOpen() || (slow != nullptr && ! slow->started)
        || (withGate && ! GateLauncher::get().isOpen()))
    {
        state.SkipWithError ("no GL 3.2 core context");
        layer.releaseWindow();
        GateLauncher::get().releaseNow();
        return;
    }
    layer.controller->displaySettings.mode.store (state.range (1) == 1 ? (std::int32_t) LayerDisplayMode::Lanes
                                                                       : (std::int32_t) LayerDisplayMode::Overlay);
    auto* view = layer.controller->getGpuView();
    TimerCounter timer;
    pumpMessages (kWarmUpMs);
    PointerAndScroll pointer (*layer.controller);

    const auto gateFrames = [] { return (double) GateLauncher::get().getController().getStats().framesDrawn; };
    const double gateFrames0 = gateFrames();
    double frames = 0, slowFrames = 0, ticks = 0, seconds = 0, processCpuSeconds = 0;
    for (auto _ : state)
    {
        const auto f0 = view->getFramesDrawn(), s0 = slow != nullptr ? slow->view.getFramesDrawn() : 0;
        const int t0 = timer.ticks;
        const double cpu0 = processCpuNow();
        const auto start = std::chrono::steady_clock::now();
        pumpMessages (kMeasureMs);
        const double dt = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        processCpuSeconds += processCpuNow() - cpu0;
        frames += (double) (view->getFramesDrawn() - f0);
        slowFrames += slow != nullptr ? (double) (slow->view.getFramesDrawn() - s0) : 0.0;
        ticks += timer.ticks - t0;
        seconds += dt;
    }
    pointer.stopTimer();

    // The sidebar's tick on its own (rebuild, layout and refresh of its rows; their painting is the
    // window's and is counted in the timer rate above).
    double tickMs = 0;
    if (auto* sidebar = layer.controller->getSidebar())
    {
        constexpr int kTicks = 200;
        const auto t = std::chrono::steady_clock::now();
        for (int i = 0; i < kTicks; ++i)
            sidebar->tick();
        tickMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - t).count() / kTicks;
        state.counters["sidebar_rows"] = (double) sidebar->rows.size();
    }
    state.counters["aggregator_fps"] = frames / seconds;
    state.counters["slow_fps"] = slowFrames / seconds;
    state.counters["gate_fps"] = withGate ? (gateFrames() - gateFrames0) / seconds : 0.0;
    state.counters["timer_per_s"] = ticks / seconds;
    state.counters["aggregator_frame_ms"] = view->getLastFrameMs();
    // What the host loses: every thread of the process (frame threads, the rasteriser's, the
    // message thread) per Aggregator frame; with the slow window it counts that window's work too.
    state.counters["process_cpu_ms_per_frame"] = frames > 0 ? 1000.0 * processCpuSeconds / frames : 0.0;
    state.counters["sidebar_tick_ms"] = tickMs;
    state.counters["overlay_snapshot_ms"] = layer.controller->getScopeArea()->getLastSnapshotMs();
    state.counters["lanes"] = layer.controller->getPublishedTimebase().laneCount;
    state.counters["lanes_mode"] = (double) state.range (1);
    state.counters["x_errors"] = lumenoid::testing::xErrorsSeen();
    layer.releaseWindow();
    GateLauncher::get().releaseNow();
    LayerAggregator::setMeasurementPrefs ({});
}
BENCHMARK (BM_GlAggregatorBesideSlowWindow)->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 }, { 16, 2 } })->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);
} // namespace
