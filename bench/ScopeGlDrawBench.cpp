// The Aggregator's trace drawing alone on the GPU (llvmpipe here): the draw list of 16 tracks of
// sines (55 to 220 Hz, 0.7 peak, one bar at 120 bpm) at 1100 x 720, executed into an off-screen
// target and finished, overlay and lanes. Counters: the frame's wall time and the CPU time the
// whole process spent on it (llvmpipe's threads included), which holds up when other programs
// load the machine.
// Needs an X display: xvfb-run -a -s "-screen 0 1920x1080x24" lumenoid_bench --benchmark_filter=ScopeGlDraw

#include "BenchGui.h"
#include "BenchGpuWindow.h"
#include "layers/aggregator/logic/LayerScopeRenderer.h"
#include "layers/aggregator/logic/ScopeFrame.h"
#include "layers/aggregator/view/ScopeGlRenderer.h"
#include "platform/GlRenderTarget.h"
#include "platform/linux/GlHeaders.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
using namespace lumenoid;

constexpr int kWidth = 1100, kHeight = 720, kTracks = 16;

/** A private hub holding a bar and a half of 16 sines, as SineFeeders would have published. */
std::unique_ptr<LumenoidInstanceHub> sineHub()
{
    auto hub = std::make_unique<LumenoidInstanceHub>();
    AudioDataSnapshot block;
    block.left.assign (512, 0.0f);
    block.right.assign (512, 0.0f);
    block.numSamples = 512;
    block.sampleRate = 48000;
    block.bpm = 120;
    block.isPlaying = true;
    for (int t = 0; t < kTracks; ++t)
        hub->claimSlot ("Bench");
    for (std::int64_t written = 0; written < 144000; written += 512)
        for (int t = 0; t < kTracks; ++t)
        {
            const double hz = 55.0 * (1 + t % 4);
            for (int i = 0; i < 512; ++i)
                block.left[(size_t) i] = block.right[(size_t) i] = (float) (0.7 * std::sin (2.0 * M_PI * hz * (double) (written + i) / 48000.0));
            block.ppqPosition = (double) (written + 512) / 24000.0;
            block.ppqOfLastBarStart = std::floor (block.ppqPosition / 4.0) * 4.0;
            hub->publishSnapshot (t, block);
            hub->appendFreeze (t, block);
        }
    return hub;
}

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
    {
        auto hub = sineHub();
        ScopeFrameInputs in;
        in.hasSidebar = true;
        in.mode = (std::int32_t) state.range (0);
        in.bars = 1;
        ScopeFrame frame;
        frame.compute (*hub, in);
        const auto area = frame.placeScope (kWidth, kHeight, 1.0f);
        renderer.list.buildDrawList (area.x, area.y, area.width, area.height, frame.getDrawTraces(), frame.getGridLines(), frame.getMode(), 1.0f);
    }
    if (! bench::timeOnDemandFrames (state, renderer, renderer.ok, 5, "no GL 3.2 core context"))
        return;
    state.counters["items"] = (double) renderer.list.getItems().size();
    state.counters["bands"] = (double) renderer.list.getBands().size();
    state.counters["columns"] = (double) renderer.list.getColumnCount();
    state.SetLabel (state.range (0) == 0 ? "overlay" : "lanes");
}
BENCHMARK (BM_ScopeGlDraw16)->Arg (0)->Arg (1)->UseManualTime()->Iterations (30)->Unit (benchmark::kMillisecond);
} // namespace
