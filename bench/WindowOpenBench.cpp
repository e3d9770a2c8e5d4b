// Opening and closing the five windows as a user does, measured on the message thread, and the
// process's memory over many openings.
// Needs an X display: xvfb-run -a -s "-screen 0 1920x1080x24" lumenoid_bench --benchmark_filter=WindowOpen
// Run it beside a load generator (stress-ng --cpu 0 --timeout 600) to see a musician's busy machine.
//
// BM_WindowOpenStall/<window>: per opening, the click's own call (open_ms), the longest turn of
// the message loop from the click until the first frame (open_turn_ms), the time to that frame
// (first_frame_ms, not a stall: the message thread is free meanwhile), the longest turn over the
// next 500 ms while the window just draws (steady_turn_ms: what every turn may cost on the
// machine at the time, for comparison with open_turn_ms), the click that hides the
// window (hide_ms), the time from that click until the window is off the screen (gone_ms: at
// once for the layer windows, after its fade for The Gate) with the longest turn of the loop
// meanwhile (gone_turn_ms), and the release of the window with its frame thread (release_ms).
// Each counter is the largest of the iterations.
// BM_WindowCyclesRss: the resident memory before and after 20 and 200 cycles of opening the five
// windows (each GPU window to its first frame) and releasing them (rss_growth_mb). Run it again
// with MALLOC_ARENA_MAX=1 to see how much of the growth is glibc's per-thread arenas.

#include "BenchGui.h"
#include "layers/gate/GateLauncher.h"
#include "layers/gate/view/GateWindowController.h"
#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "layers/cube/LayerCube.h"
#include "layers/cube/view/CubeWindowController.h"
#include "layers/spectrum/LayerSpectrum.h"
#include "layers/spectrum/view/SpectrumWindowController.h"
#include "layers/vectorscope/LayerVectorscope.h"
#include "platform/GpuView.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace lumenoid;
using bench::ensureGui;
using Clock = std::chrono::steady_clock;

constexpr int kFirstFrameLimitMs = 120000; // however loaded the machine: a limit, not a goal
constexpr int kRssCycles = 200;

double msSince (Clock::time_point t) { return std::chrono::duration<double, std::milli> (Clock::now() - t).count(); }

/** One window as a user opens, hides and closes it. `view` is null for the Vectorscope (no GL). */
struct BenchWindow
{
    const char* name;
    std::function<void()> click;
    std::function<GpuView*()> view;
    std::function<bool()> open;
    std::function<void()> release;
};

const std::vector<BenchWindow>& windows()
{
    static const std::vector<BenchWindow> all {
        { "Aggregator", [] { LayerAggregator::get().toggleVisibility(); },
          [] { auto* c = LayerAggregator::get().controller.get(); return c != nullptr ? c->getGpuView() : nullptr; },
          [] { return LayerAggregator::get().isVisible(); }, [] { LayerAggregator::get().releaseWindow(); } },
        { "Spectrum", [] { LayerSpectrum::get().toggleVisibility(); },
          [] { auto* c = LayerSpectrum::get().controller.get(); return c != nullptr ? c->getGpuView() : nullptr; },
          [] { return LayerSpectrum::get().isVisible(); }, [] { LayerSpectrum::get().releaseWindow(); } },
        { "Cube", [] { LayerCube::get().toggleVisibility(); },
          [] { auto* c = LayerCube::get().getController(); return c != nullptr ? c->getGpuView() : nullptr; },
          [] { return LayerCube::get().isVisible(); }, [] { LayerCube::get().releaseWindow(); } },
        { "Vectorscope", [] { LayerVectorscope::get().toggleVisibility (nullptr); }, [] { return (GpuView*) nullptr; },
          [] { return LayerVectorscope::get().isVisible(); }, [] { LayerVectorscope::get().releaseWindow(); } },
        { "Gate", [] { GateLauncher::get().toggle (nullptr); }, [] { return GateLauncher::get().getController().getView(); },
          [] { return GateLauncher::get().getController().hasWindow(); }, [] { GateLauncher::get().releaseNow(); } },
    };
    return all;
}

/** Runs the message loop until `done` or the limit; returns the longest turn of the loop in ms
    (each turn waits at most 1 ms for a message, so a turn much longer than that is a stall). */
double pumpUntil (const std::function<bool()>& done, int limitMs, bool& arrived)
{
    double longest = 0.0;
    const auto start = Clock::now();
    while (! (arrived = done()) && msSince (start) < limitMs)
    {
        const auto turn = Clock::now();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        longest = std::max (longest, msSince (turn));
    }
    return longest;
}

/** Until the window drew its first frame (GPU windows) or shows (the Vectorscope). */
bool waitForFirstFrame (const BenchWindow& w, double& longestTurnMs, double& firstFrameMs)
{
    const auto start = Clock::now();
    bool arrived = false;
    longestTurnMs = pumpUntil ([&w] {
        auto* v = w.view();
        return w.view() == nullptr ? w.open() : (v->getFramesDrawn() > 0 || v->hasFailed());
    },
                               kFirstFrameLimitMs, arrived);
    firstFrameMs = msSince (start);
    return arrived && (w.view() == nullptr || ! w.view()->hasFailed());
}

void BM_WindowOpenStall (benchmark::State& state)
{
    if (! ensureGui())
    {
        state.SkipWithError ("no X display");
        return;
    }
    const auto& w = windows()[(size_t) state.range (0)];
    state.SetLabel (w.name);
    w.release();

    double openMs = 0, openTurnMs = 0, firstFrameMs = 0, steadyTurnMs = 0, hideMs = 0, goneMs = 0, goneTurnMs = 0, releaseMs = 0;
    for (auto _ : state)
    {
        auto t = Clock::now();
        w.click();
        openMs = std::max (openMs, msSince (t));

        double turn = 0, first = 0;
        if (! waitForFirstFrame (w, turn, first))
        {
            state.SkipWithError ((std::string (w.name) + ": no first frame").c_str());
            w.release();
            return;
        }
        openTurnMs = std::max (openTurnMs, turn);
        firstFrameMs = std::max (firstFrameMs, first);

        // The same measure while the window just draws, for comparison: what the machine and the
        // X server cost every turn, opening or not.
        bool never = false;
        steadyTurnMs = std::max (steadyTurnMs, pumpUntil ([] { return false; }, 500, never));

        // The click that takes the window away: a hide for the layer windows, the fade-out's start
        // for The Gate.
        t = Clock::now();
        w.click();
        hideMs = std::max (hideMs, msSince (t));
        bool gone = false;
        goneTurnMs = std::max (goneTurnMs, pumpUntil ([&w] { return ! w.open(); }, kFirstFrameLimitMs, gone));
        goneMs = std::max (goneMs, msSince (t));
        if (! gone)
        {
            state.SkipWithError ((std::string (w.name) + ": still on screen after the click that closes it").c_str());
            w.release();
            return;
        }
        bench::pumpMessages (50);

        t = Clock::now();
        w.release();
        releaseMs = std::max (releaseMs, msSince (t));
        bench::pumpMessages (20);
    }
    state.counters["open_ms"] = openMs;
    state.counters["open_turn_ms"] = openTurnMs;
    state.counters["first_frame_ms"] = firstFrameMs;
    state.counters["steady_turn_ms"] = steadyTurnMs;
    state.counters["hide_ms"] = hideMs;
    state.counters["gone_ms"] = goneMs;
    state.counters["gone_turn_ms"] = goneTurnMs;
    state.counters["release_ms"] = releaseMs;
}
BENCHMARK (BM_WindowOpenStall)->DenseRange (0, 4)->Iterations (5)->Unit (benchmark::kMillisecond);

double residentMb()
{
    long pages = 0, resident = 0;
    if (auto* f = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (f);
    }
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / (1024.0 * 1024.0);
}

/** Opens the five windows, each GPU window to its first frame, then releases them all. */
bool openAndReleaseAll()
{
    bool ok = true;
    for (const auto& w : windows())
    {
        w.click();
        double turn = 0, first = 0;
        ok = waitForFirstFrame (w, turn, first) && ok;
    }
    bench::pumpMessages (30);
    for (const auto& w : windows())
        w.release();
    bench::pumpMessages (10);
    return ok;
}

void BM_WindowCyclesRss (benchmark::State& state)
{
    if (! ensureGui())
    {
        state.SkipWithError ("no X display");
        return;
    }
    for (const auto& w : windows())
        w.release();
    const int cycles = (int) state.range (0);
    double before = 0, after = 0, peak = 0;
    for (auto _ : state)
    {
        // One cycle first: fonts, shaders' caches and the like that any first opening loads once.
        if (! openAndReleaseAll())
        {
            state.SkipWithError ("a window drew no frame");
            return;
        }
        before = residentMb();
        for (int i = 0; i < cycles; ++i)
        {
            if (! openAndReleaseAll())
            {
                state.SkipWithError ("a window drew no frame");
                return;
            }
            peak = std::max (peak, residentMb());
        }
        after = residentMb();
    }
    state.counters["rss_before_mb"] = before;
    state.counters["rss_after_mb"] = after;
    state.counters["rss_peak_mb"] = peak;
    state.counters["rss_growth_mb"] = after - before;
}
BENCHMARK (BM_WindowCyclesRss)->Arg (20)->Arg (kRssCycles)->Iterations (1)->Unit (benchmark::kSecond);
} // namespace
