// The Aggregator's trace drawing alone on the GPU (llvmpipe here): the draw list of 16 tracks of
// sines (55 to 220 Hz, 0.7 peak, one bar at 120 bpm) at 1100 x 720, executed into an off-screen
// target and finished, overlay and lanes. Counters: the frame's wall time and the CPU time the
// whole process spent on it (llvmpipe's threads included), which holds up when other programs
// load the machine; list_ms, the time the CPU takes to build the list.
// Needs an X display: xvfb-run -a -s "-screen 0 1920x1080x24" lumenoid_bench --benchmark_filter=ScopeGlDraw

#include "BenchGui.h"
#include "BenchGpuWindow.h"
#include "BenchSineHub.h"
#include "layers/aggregator/logic/LayerScopeRenderer.h"
#include "layers/aggregator/logic/ScopeFrame.h"
#include "layers/aggregator/view/ScopeGlRenderer.h"
#include "platform/GlRenderTarget.h"
#include "platform/linux/GlHeaders.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace
{
using namespace lumenoid;

constexpr int kWidth = 1100, kHeight = 720, kTracks = 16;

/** Draws one prepared list into its own target on request. */
struct ScopeDrawRenderer : bench::OnDemandRenderer
{
    bool gpuStarted() override
    {
        ok = gl.create() && target.create (kWidth, kHeight);
        return ok;
    }

    void renderOne() override
    {
        target.bind();
        glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
        gl.execute (list, kWidth, kHeight);
        gl.frameSubmitted();
    }

    void gpuStopping() override
    {
        gl.release();
        target.release();
    }

    LayerScopeRenderer list;
    ScopeGlRenderer gl;
    GlRenderTarget target;
    bool ok = false;
};

void BM_ScopeGlDraw16 (benchmark::State& state)
{
    if (! bench::ensureGui())
    {
        state.SkipWithError ("no X display");
        return;
    }
    ScopeDrawRenderer renderer;
    double listMs = 0;
    {
        auto hub = bench::sineHub (kTracks);
        ScopeFrameInputs in;
        in.hasSidebar = true;
        in.mode = (std::int32_t) state.range (0);
        in.bars = 1;
        ScopeFrame frame;
        frame.compute (*hub, in);
        const auto area = frame.placeScope (kWidth, kHeight, 1.0f);
        // The list itself is built on the frame thread's CPU: its time per frame, the best of a few.
        listMs = 1.0e9;
        for (int i = 0; i < 20; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            renderer.list.buildDrawList (area.x, area.y, area.width, area.height, frame.getDrawTraces(), frame.getGridLines(), frame.getMode(), 1.0f);
            listMs = std::min (listMs, std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        }
    }
    if (! bench::timeOnDemandFrames (state, renderer, renderer.ok, 5, "no GL 3.2 core context"))
        return;
    state.counters["items"] = (double) renderer.list.getItems().size();
    state.counters["bands"] = (double) renderer.list.getBands().size();
    state.counters["columns"] = (double) renderer.list.getColumnCount();
    state.counters["list_ms"] = listMs;
    state.SetLabel (state.range (0) == 0 ? "overlay" : "lanes");
}
BENCHMARK (BM_ScopeGlDraw16)->Arg (0)->Arg (1)->UseManualTime()->Iterations (30)->Unit (benchmark::kMillisecond);
} // namespace
