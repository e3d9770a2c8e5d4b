// The Gate without a window: the hub pull of 16 shown tracks of 4096 samples (mix and hand-over
// into the frame's cache), and one frame's CPU work (hand-over, fades, features with the
// 512-point FFT, waveform, Flux plan with the 28-row history) for a 2560 x 1440 drawable.
//
// Goal: both well under a frame's budget; they run every 16 ms beside drawing.
// Measured on the 8-core build VM (median of 5 repetitions, wall time; beside other builds in
// brackets):
//   pull, 1 / 16 shown tracks:  0.025 / 0.17 ms  (0.037 / 0.46 ms)
//   frame:                      0.020 ms         (0.040 ms)

#include "BenchToneHub.h"
#include "layers/gate/logic/GateFrameCore.h"
#include "layers/gate/logic/GateHubMix.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace lumenoid;

using bench::toneHub;

void gatePull (benchmark::State& state)
{
    auto hub = toneHub ((int) state.range (0));
    const HubReader reader (*hub);
    GateHubMix mix;
    GateSnapshotCache cache;
    for (auto _ : state)
        benchmark::DoNotOptimize (mix.pull (reader, &cache));
}
BENCHMARK (gatePull)->Arg (1)->Arg (16)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);

void gateFrame (benchmark::State& state)
{
    auto hub = toneHub (16);
    const HubReader reader (*hub);
    double now = 10.0;
    GateWindowState window ([&now] { return now; });
    GateSnapshotCache cache;
    GateFrameCore core (window, cache);
    GatePresetManager presets;
    presets.appendBuiltIns (presets.presets);
    GateHubMix mix;
    mix.pull (reader, &cache);
    window.beginOpen();
    core.setActivePreset (&presets, 0, true);
    for (auto _ : state)
    {
        now += 1.0 / 60.0;
        const auto r = core.runFrame (0.7f, 2560, 1440);
        benchmark::DoNotOptimize (r.flux.uniforms.warp[0]);
    }
}
BENCHMARK (gateFrame)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
} // namespace
