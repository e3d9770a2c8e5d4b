// One Flux frame of The Gate at 1280 x 720 on the GPU (llvmpipe here), finished: the fade,
// ribbon, inject and composite passes into an off-screen target, per built-in row (row 0 "flux"
// draws the 28-row waveform ribbon, the others do not), with the fast passes the window uses and,
// for rows 0 and 3 (kaleidoscope), the full passes over every pixel.
// Needs an X display: xvfb-run -a -s "-screen 0 1920x1080x24" lumenoid_bench --benchmark_filter=GateFlux
// Goal: at most 33 ms a frame. The label gives LP_NUM_THREADS (llvmpipe's thread count); cpu_ms is
// the CPU time the whole process spent on a frame, which holds up when other programs load the machine.
// The frame thread (and llvmpipe's threads with it) runs at the window's lowered priority.

#include "BenchGui.h"
#include "BenchGpuWindow.h"
#include "layers/gate/view/FluxGlEngine.h"
#include "layers/gate/view/GateWindowController.h"
#include "platform/GlRenderTarget.h"
#include "platform/linux/GlHeaders.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdlib>

namespace
{
using namespace lumenoid;

constexpr int kWidth = 1280, kHeight = 720;

/** Runs Flux frames into its own 1280 x 720 target on request, each finished on the GPU. */
struct FluxBenchRenderer : bench::OnDemandRenderer
{
    FluxBenchRenderer (int row, bool fastRibbon) : patch (kBuiltinFluxPatches[row]), ribbon (row == 0), fast (fastRibbon)
    {
        // Music-like drive: a waveform of two partials, bass and mids lit.
        for (int i = 0; i < 128; ++i)
            waveform[(size_t) i] = 0.6f * std::sin ((float) i * 0.2f) + 0.2f * std::sin ((float) i * 1.3f);
        uniforms.rmsOverall = 0.3f;
        uniforms.bassEnergy = 0.6f;
        uniforms.midsEnergy = 0.4f;
        uniforms.highsEnergy = 0.1f;
        uniforms.level = 0.7f;
    }

    bool gpuStarted() override
    {
        engine.setFastPasses (fast);
        ok = engine.create() && target.create (kWidth, kHeight);
        return ok;
    }

    void renderOne() override
    {
        uniforms.time += 1.0f / 60.0f;
        const auto plan = state.planFrame (kWidth, kHeight, fieldsExist, uniforms, patch, waveform, ribbon);
        fieldsExist = true;
        target.bind();
        glClearColor (2.0f / 255.0f, 2.0f / 255.0f, 6.0f / 255.0f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
        engine.render (plan, state.getHistory(), target.getFramebuffer(), kWidth, kHeight);
    }

    void gpuStopping() override
    {
        engine.release();
        target.release();
    }

    FluxGlEngine engine;
    FluxEngineState state;
    GateUniforms uniforms;
    GateWaveform waveform {};
    FluxPatch patch;
    bool ribbon, fast, ok = false, fieldsExist = false;
    GlRenderTarget target;
};

void BM_GateFluxFrame (benchmark::State& state)
{
    if (! bench::ensureGui())
    {
        state.SkipWithError ("no X display");
        return;
    }
    const int row = (int) state.range (0);
    FluxBenchRenderer renderer (row, state.range (1) != 0);
    // Past the first frames (fields made, history filled).
    if (! bench::timeOnDemandFrames (state, renderer, renderer.ok, 30, "no GL 3.2 core context or the Flux programs did not compile",
                                     GateWindowController::kFrameThreadNice))
        return;
    const char* threads = std::getenv ("LP_NUM_THREADS");
    const auto label = juce::String ("LP_NUM_THREADS=") + (threads != nullptr ? threads : "default (cores)") + " row " + juce::String (row)
                       + (row == 0 ? (state.range (1) != 0 ? " fast passes" : " full passes") : "");
    state.SetLabel (label.toStdString());
}
BENCHMARK (BM_GateFluxFrame)
    ->Args ({ 0, 1 })
    ->Args ({ 0, 0 })
    ->Args ({ 1, 1 })
    ->Args ({ 2, 1 })
    ->Args ({ 3, 1 })
    ->Args ({ 3, 0 })
    ->UseManualTime()
    ->Iterations (60)
    ->Unit (benchmark::kMillisecond);
} // namespace
