// The Cube's animation tick without drawing: the mix of 16 shown tracks of 4096 samples from the
// hub and one engine step with a spectrum row (every iteration appends a row: the worst case),
// then the viewport's draw list for a full history.
//
// Goal: tick with 16 shown tracks of 4096 samples at most 1 ms median.
// Measured on the 8-core build VM beside other builds (median of 5 repetitions):
//   tick, 1 / 16 shown tracks:  0.09 / 0.24 ms
//   draw list, 44 loud rows at 1100 x 686:  0.11 ms

#include "BenchToneHub.h"
#include "layers/cube/logic/CubeDrawList.h"
#include "layers/cube/logic/CubeWaterfallEngine.h"
#include "layers/common/logic/LayerMix.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
using namespace lumenoid;

using bench::toneHub;

void cubeTick (benchmark::State& state)
{
    auto hub = toneHub ((int) state.range (0));
    const HubReader reader (*hub);
    double now = 100.0;
    CubeWaterfallEngine engine ([&now] { return now; });
    LayerMixBuffers buffers;
    for (auto _ : state)
    {
        now += 0.05; // a row is due on every tick
        buffers.mixForCube (reader);
        engine.advance (buffers.mixed, 0.016f);
        benchmark::DoNotOptimize (engine.getNewestRow().data());
    }
}
BENCHMARK (cubeTick)->Arg (1)->Arg (16)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);

void cubeDrawList (benchmark::State& state)
{
    auto hub = toneHub (16);
    const HubReader reader (*hub);
    double now = 100.0;
    CubeWaterfallEngine engine ([&now] { return now; });
    LayerMixBuffers buffers;
    for (int i = 0; i < 44; ++i)
    {
        now += 0.05;
        buffers.mixForCube (reader);
        engine.advance (buffers.mixed, 0.016f);
    }
    CubeFrameInputs frame;
    frame.copyFrom (engine);
    CubeDrawList list;
    for (auto _ : state)
    {
        buildCubeDrawList (frame, 1100, 686, list);
        benchmark::DoNotOptimize (list.items.data());
    }
}
BENCHMARK (cubeDrawList)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
} // namespace
