// One Flux frame of The Gate at 1280 x 720 on the GPU (llvmpipe here), finished: the fade,
// ribbon, inject and composite passes into an off-screen target, per built-in row (row 0 "flux"
// draws the 28-row waveform ribbon, the others do not), with the fast passes the window uses and,
// for rows 0 and 3 (kaleidoscope), the full passes over every pixel.
// Needs an X display: xvfb-run -a -s "-screen 0 1920x1080x24" lumenoid_bench --benchmark_filter=GateFlux
// Goal: at most 33 ms a frame. The label gives LP_NUM_THREADS (llvmpipe's thread count).

#include "gate/view/FluxGlEngine.h"
#include "platform/GlRenderTarget.h"
#include "platform/GpuView.h"
#include "platform/LayerWindow.h"
#include "platform/linux/GlHeaders.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace
{
using namespace lumenoid;

constexpr int kWidth = 1280, kHeight = 720;

/** A bare X server lacks the atoms a desktop session has, and JUCE then names atom 0 in its
    requests (BadAtom): intern them first, as a window manager would (libX11 loaded at run time). */
void provideDesktopAtoms()
{
    using OpenFn = void* (*) (const char*);
    using InternFn = unsigned long (*) (void*, const char*, int);
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    auto open = x11 != nullptr ? reinterpret_cast<OpenFn> (dlsym (x11, "XOpenDisplay")) : nullptr;
    auto intern = x11 != nullptr ? reinterpret_cast<InternFn> (dlsym (x11, "XInternAtom")) : nullptr;
    if (open == nullptr || intern == nullptr)
        return;
    if (auto* display = open (nullptr)) // stays open: the server keeps the atoms
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_PING",
                                  "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS",
                                  "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" })
            intern (display, name, 0);
}

bool ensureGateGui()
{
    static const bool atoms = (provideDesktopAtoms(), true);
    (void) atoms;
    static auto* init = new juce::ScopedJuceInitialiser_GUI();
    (void) init;
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

/** Runs Flux frames into its own 1280 x 720 target on request, each finished on the GPU. */
struct FluxBenchRenderer : GpuViewRenderer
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

    void drawFrame (int, int, float) override
    {
        std::unique_lock<std::mutex> lock (mutex);
        if (done >= requested)
            return;
        const auto started = std::chrono::steady_clock::now();
        uniforms.time += 1.0f / 60.0f;
        const auto plan = state.planFrame (kWidth, kHeight, fieldsExist, uniforms, patch, waveform, ribbon);
        fieldsExist = true;
        target.bind();
        glClearColor (2.0f / 255.0f, 2.0f / 255.0f, 6.0f / 255.0f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
        engine.render (plan, state.getHistory(), target.getFramebuffer(), kWidth, kHeight);
        glFinish();
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        lastSeconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
        ++done;
        condition.notify_all();
    }

    void gpuStopping() override
    {
        engine.release();
        target.release();
    }

    /** Asks for one frame and waits for it; its seconds, or a negative value after a timeout. */
    double runOne()
    {
        std::unique_lock<std::mutex> lock (mutex);
        const int wanted = ++requested;
        if (! condition.wait_for (lock, std::chrono::seconds (10), [&] { return done >= wanted; }))
            return -1.0;
        return lastSeconds;
    }

    FluxGlEngine engine;
    FluxEngineState state;
    GateUniforms uniforms;
    GateWaveform waveform {};
    FluxPatch patch;
    bool ribbon, fast, ok = false, fieldsExist = false;
    GlRenderTarget target;

    std::mutex mutex;
    std::condition_variable condition;
    int requested = 0, done = 0;
    double lastSeconds = 0.0;
};

void BM_GateFluxFrame (benchmark::State& state)
{
    if (! ensureGateGui())
    {
        state.SkipWithError ("no X display");
        return;
    }
    const int row = (int) state.range (0);
    FluxBenchRenderer renderer (row, state.range (1) != 0);
    LayerWindow window ("Gate bench", juce::Colours::black, 64, 64);
    juce::Component content;
    content.setSize (64, 64);
    GpuView view (renderer, nullptr);
    content.addAndMakeVisible (view.getArea());
    view.getArea().setBounds (0, 0, 64, 64);
    window.setContent (&content);
    window.open ({ 10, 10, 64, 64 }, {});
    if (! view.start (window.getNativeWindowId()) || ! renderer.ok)
    {
        view.stop();
        window.setContent (nullptr);
        state.SkipWithError ("no GL 3.2 core context or the Flux programs did not compile");
        return;
    }
    view.setActive (true);
    for (int i = 0; i < 30; ++i) // past the first frames (fields made, history filled)
        renderer.runOne();

    for (auto _ : state)
    {
        const double s = renderer.runOne();
        if (s < 0.0)
        {
            state.SkipWithError ("no frame");
            break;
        }
        state.SetIterationTime (s);
    }
    view.stop();
    window.setContent (nullptr);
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
