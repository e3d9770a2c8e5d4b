// The Gate's Lines engine: one frame's geometry for the largest style output (28 contour rings),
// the preset scan a Gate opening runs on the message thread (the shipped 8 presets and 100), and
// whole Lines frames at 1280 x 720 on the GL driver, per style, canvas and direct, with the chrome
// composited over them.
// The GL frames need an X display: xvfb-run -a -s "-screen 0 1920x1080x24" lumenoid_bench --benchmark_filter=Lines
//
// Last, The Gate on a contour preset beside the Aggregator, both drawing from their frame threads.
//
// Goals: a Lines frame at 1280 x 720 on llvmpipe within 10 ms, overlay included; the Aggregator
// keeps 55 frames per second or more beside a Lines Gate.
// Measured on the 8-core build VM beside other builds (load average about 30, so the GL figures
// are upper bounds; medians):
//   contour geometry, 28 rings (10,192 vertices):   0.29 ms
//   preset scan, 8 / 100 presets:                    1.3 / 16.5 ms
//   Lines frame with the chrome, direct (trail 0):   ribbon 20, contour 30, burst 27, triad 18 ms
//   Lines frame with the chrome, canvas (trail 0.8): ribbon 50, contour 75, burst 59, triad 32 ms
//   a bare clear without / with the chrome:          4.2 / 6.5 ms
//   the Aggregator beside a contour Gate:            57 fps (The Gate 21 fps)
// With a glow and its core in one strip, all strips in one draw, the fade from a constant-colour
// program and the canvas copied out, against the drawing before, the same minutes (load average
// 15 to 25; best of three runs each):
//   direct, chrome:  ribbon 11.4 -> 7.4, contour 16.4 -> 8.7, burst 13.1 -> 7.8, triad 8.2 -> 7.1 ms
//   canvas, chrome:  ribbon 16.2 -> 11.1, contour 19.1 -> 11.6, burst 17.7 -> 10.9, triad 13.2 -> 10.7 ms
//   contour without the chrome, direct / canvas:     11.7 -> 7.9 / 18.5 -> 10.9 ms

#include "layers/gate/GateLauncher.h"
#include "layers/gate/logic/GatePresetManager.h"
#include "layers/gate/view/GateWindowController.h"
#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "layers/gate/logic/LineGeometry.h"
#include "layers/gate/view/GateChromeComponent.h"
#include "layers/gate/view/LineEngine.h"
#include "platform/GpuView.h"
#include "platform/LayerWindow.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if LUMENOID_BENCH_DESKTOP_ATOMS
 #include "support/StrictXErrors.h"
#endif

#include <atomic>
#include <chrono>

namespace
{
using namespace lumenoid;

void gateLinesContourGeometry (benchmark::State& state)
{
    LineGeometry geometry;
    LinePatch patch;
    patch.style = 1;
    patch.count = 28;
    LineFrameInput in;
    for (auto _ : state)
    {
        in.time += 1.0f / 60.0f;
        geometry.buildFrame (in, patch, 1280, 720);
        benchmark::DoNotOptimize (geometry.getVertices().data());
    }
    state.counters["vertices"] = geometry.vertexCount();
}
BENCHMARK (gateLinesContourGeometry)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);

/** A presets folder of n presets: the shipped ones, then copies of the ribbon preset. */
juce::File presetsFolderOf (int n, const juce::File& root)
{
    const auto shipped = juce::File (LUMENOID_PRESETS_SOURCE_DIR);
    root.deleteRecursively();
    shipped.copyDirectoryTo (root);
    const auto ribbon = shipped.getChildFile ("ribbon/ribbon.params.json").loadFileAsString();
    for (int i = 8; i < n; ++i)
    {
        const auto id = "ribbon" + juce::String (i);
        root.getChildFile (id).createDirectory();
        root.getChildFile (id + "/" + id + ".params.json").replaceWithText (ribbon.replace ("\"ribbon\"", "\"" + id + "\"", false));
    }
    return root;
}

void gatePresetScan (benchmark::State& state)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("lumenoid_bench_presets");
    const auto folder = presetsFolderOf ((int) state.range (0), root);
    GatePresetManager m;
    for (auto _ : state)
    {
        m.scanPresetsFolder (folder, false);
        benchmark::DoNotOptimize (m.presets.data());
    }
    state.counters["listed"] = (double) m.presets.size();
    root.deleteRecursively();
}
BENCHMARK (gatePresetScan)->Arg (8)->Arg (100)->Unit (benchmark::kMillisecond)->Repetitions (3)->ReportAggregatesOnly (true);

//==============================================================================
bool haveDisplay()
{
#if LUMENOID_BENCH_DESKTOP_ATOMS
    static const bool atoms = lumenoid::testing::provideDesktopAtoms();
    (void) atoms;
#endif
    static auto* init = new juce::ScopedJuceInitialiser_GUI();
    (void) init;
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

struct LinesRenderer : GpuViewRenderer
{
    bool gpuStarted() override { return engine.gpuStarted(); }
    void drawFrame (int w, int h, float scale) override
    {
        if (patch.style < 0)
        {
            glViewport (0, 0, w, h);
            glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
            glClear (GL_COLOR_BUFFER_BIT);
            return;
        }
        GateUniforms u;
        u.time = (float) frame++ / 60.0f;
        u.bassEnergy = 0.5f;
        u.midsEnergy = 0.4f;
        u.highsEnergy = 0.3f;
        u.rmsOverall = 0.3f;
        engine.render (u, patch, w, h, scale);
    }
    void frameFinished() override { engine.frameSubmitted(); }
    void gpuStopping() override { engine.gpuStopping(); }

    LineEngine engine;
    LinePatch patch;
    int frame = 0;
};

struct StillWindow : GateChromeTarget
{
    void setActivePreset (int) override {}
    void toggleFullscreen() override {}
    void requestClose() override {}
    void setIntensity (float) override {}
    float getIntensity() const override { return 0.7f; }
    bool isOpen() const override { return true; }
    bool isFullscreen() const override { return false; }
};

/** Arguments: style 0..3 (-1: a bare clear, no strokes), trail in percent (0: direct, 80: canvas),
    chrome over the frame (1) or not (0). Counters: mean frame time, frames per second. */
void gateLinesGlFrame (benchmark::State& state)
{
    if (! haveDisplay())
    {
        state.SkipWithError ("no X display");
        return;
    }
    LinesRenderer renderer;
    renderer.patch.style = (int) state.range (0);
    renderer.patch.count = 40;
    renderer.patch.trail = (float) state.range (1) / 100.0f;

    std::vector<GatePresetManifest> presets;
    GatePresetManager::appendBuiltIns (presets);
    StillWindow still;
    LayerWindow window ("lines bench", juce::Colours::black, 200, 150);
    juce::Component content;
    GpuView view (renderer, nullptr);
    GateChromeComponent chrome (still, presets);
    content.setSize (1280, 720);
    content.addAndMakeVisible (view.getArea());
    view.getArea().setBounds (0, 0, 1280, 720);
    if (state.range (2) != 0)
    {
        view.getArea().addAndMakeVisible (chrome);
        chrome.setBounds (0, 0, 1280, 720);
    }
    window.setContent (&content);
    window.open ({ 20, 20, 1280, 720 }, {});
    if (! view.start (window.getNativeWindowId()) || ! view.waitForAttach (60000))
    {
        state.SkipWithError ("no GL 3.2 core context");
        return;
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    double sumMs = 0, samples = 0, frames = 0, seconds = 0;
    for (auto _ : state)
    {
        const auto f0 = view.getFramesDrawn();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            sumMs += view.getLastFrameMs();
            ++samples;
        }
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        frames += (double) (view.getFramesDrawn() - f0);
    }
    state.counters["frame_ms"] = sumMs / samples;
    state.counters["fps"] = frames / seconds;
    view.stop();
    window.setContent (nullptr);
}
BENCHMARK (gateLinesGlFrame)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 80 }, { 1 } })
    ->Args ({ -1, 0, 0 })
    ->Args ({ -1, 0, 1 })
    ->Args ({ 1, 0, 0 })
    ->Args ({ 1, 80, 0 })
    ->Iterations (2)
    ->UseRealTime()
    ->Unit (benchmark::kMillisecond);

/** The Gate (contour, the largest style output) and the Aggregator open together. Counters: both
    windows' frames per second. The shipped presets are put beside the benchmark program, which is
    the bundle folder of a bare executable, for the time of the run. */
void gateLinesBesideAggregator (benchmark::State& state)
{
    if (! haveDisplay())
    {
        state.SkipWithError ("no X display");
        return;
    }
    const auto resources = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Contents");
    juce::File (LUMENOID_PRESETS_SOURCE_DIR).copyDirectoryTo (resources.getChildFile ("Resources/presets"));

    auto& gate = GateLauncher::get();
    gate.open (nullptr);
    int contour = -1;
    const auto& list = gate.getPresets().presets;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == "contour")
            contour = (int) i;
    gate.getController().setActivePreset (contour);

    auto& aggregator = LayerAggregator::get();
    aggregator.releaseWindow();
    LayerAggregator::setWindowState ({ 20, 20, 1100, 720 });
    aggregator.toggleVisibility();
    if (contour < 0 || ! gate.isOpen() || aggregator.controller == nullptr || ! aggregator.controller->isOpen())
    {
        state.SkipWithError ("no GL 3.2 core context or no contour preset");
        gate.releaseNow();
        aggregator.releaseWindow();
        resources.deleteRecursively();
        return;
    }
    auto* aggregatorView = aggregator.controller->getGpuView();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);

    double aggregatorFrames = 0, gateFrames = 0, seconds = 0;
    for (auto _ : state)
    {
        const auto a0 = aggregatorView->getFramesDrawn();
        const auto g0 = gate.getController().getStats().framesDrawn;
        const auto start = std::chrono::steady_clock::now();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        aggregatorFrames += (double) (aggregatorView->getFramesDrawn() - a0);
        gateFrames += (double) (gate.getController().getStats().framesDrawn - g0);
    }
    state.counters["aggregator_fps"] = aggregatorFrames / seconds;
    state.counters["gate_fps"] = gateFrames / seconds;
    gate.releaseNow();
    aggregator.releaseWindow();
    resources.deleteRecursively();
}
BENCHMARK (gateLinesBesideAggregator)->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);
} // namespace
