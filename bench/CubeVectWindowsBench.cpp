// The Cube and Vectorscope windows at work:
//   - Cube frame: the window's frame thread drawing a loud history at 1100 x 720 (median of the
//     frame times GpuView reports, sampled every 20 ms), and the window's frame rate;
//   - Vectorscope tick and paint: one animation tick from a hub of 4 tone tracks and a paint of
//     the whole panel into an image, at 560 x 640 and at 1100 x 1000 (no display needed), and the
//     open window's paints per second;
//   - the editors' 33 ms timer with the Cube, the Vectorscope and the Aggregator open together,
//     and those windows' own rates.
// Needs an X display for the windows: xvfb-run -a -s "-screen 0 1920x1080x24" lumenoid_bench --benchmark_filter=CubeVect
//
// Goals: Cube frame <= 8 ms median, window >= 55 fps; Vectorscope tick + paint <= 8 ms at
// 560 x 640 (window >= 55 paints/s), <= 16 ms at 1100 x 1000; the 33 ms timer >= 29 per second
// with all three open.
// Measured on the 8-core build VM while other builds ran (load average 27-49; the Aggregator's
// own frame took 48-68 ms there, 13-26 fps):
//   Cube frame, loud history, 1100 x 720: 110-160 ms median, 6-8.5 fps (tessellation 1.7-2.2 ms
//   CPU, 48,744 vertices);
//   Vectorscope tick + paint: 7.2-7.5 ms CPU (19-24 ms real) at 560 x 640, 14.7-15.7 ms CPU
//   (40-48 ms real) at 1100 x 1000;
//   33 ms timer with all three open: 15-22 per second; Vectorscope paints 15-30 per second.
// Cube frame after the fills became wide triangles, the programs lost the perspective divide and
// the buffers were kept, back to back with the frame before on cores 2-7 of the same VM (load
// 16-34, so wall times are the machine's, CPU per frame the steadier figure):
//   window: raster CPU 46-63 -> 35-54 ms per frame, frame thread 5.9-8.7 -> 5.5-8.0 ms;
//   one frame drawn into its own target (GlDrawLoudHistory): 14,976 -> 13,700 triangles, process
//   CPU 64-73 -> 52-59 ms, drawing thread 7.9-8.5 -> 6.8-7.8 ms.
// Cube frame after the background came from a cache, the rows went to the rasteriser in four
// parts and the strokes took fewer chords and a narrower fringe, the two builds run by turns on
// the otherwise idle VM (four runs each): median 12.7-13.0 -> 8.7-9.9 ms, window 59.9-60.4 fps
// both; the frame thread's CPU 5.5-5.8 -> 5.7-6.0 ms (it now works while the rasteriser does).
// llvmpipe's threads shade whole 4 x 4 blocks for every triangle that touches them: the fills'
// triangles touch 2.65 M pixels' worth of blocks for 1.48 M pixels of area, the strokes' 1.18 M
// for 0.24 M; at about 8 ns per pixel of a block that is most of the frame's raster CPU.
// Cube frame after a software renderer began to show its kept picture again until the picture
// has moved (a row arrives about every other frame), the two builds by turns, four runs each, at
// a load average of 41-47 (the window made 33-46 fps there): pictures drawn 19-28 a second;
// frame thread + rasteriser CPU per frame 24.3-28.1 -> 14.8-18.4 ms (medians 26.1 -> 17.2), per second 0.81-1.23 -> 0.56-0.78 cores;
// frame median 18.0-24.5 -> 6.0-14.2 ms.
// Where a frame's CPU goes on llvmpipe at 1100 x 686 (load average 25-41, so figures +-20%):
//   - a kept picture shown again (GlKeptPictureShown): 4.3 ms process CPU, 7.7 ms wall into the
//     window, 0.3 ms into an off-screen target. Every way into the window's buffer (a framebuffer
//     blit, a texel-for-texel textured rectangle; RGBA, BGRA or BGRX textures; the origin turned
//     to the window's row order; sRGB on or off) is drawn through llvmpipe's general pipeline, as
//     is a textured rectangle into an off-screen target; only a blit between two off-screen
//     targets of one format is a block copy. A window that only showed its kept picture again
//     spent 6.1 ms of process CPU per frame (rasteriser 4.2), the same without the copy 2.4 (0):
//     the copy is most of a kept frame and a sixth of a picture frame.
//   - a new picture (GlDrawLoudHistory, one frame into its own target): 19-22 ms process CPU, of
//     which the fills about 10 ms, the strokes, lines and dots about 7, all else 1.5.

#include "BenchGpuWindow.h"
#include "BenchGui.h"
#include "BenchToneHub.h"
#include "layers/aggregator/view/AggregatorWindowController.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "layers/cube/LayerCube.h"
#include "layers/cube/logic/CubeTessellation.h"
#include "layers/cube/view/CubeGlRenderer.h"
#include "layers/cube/view/CubeWindowController.h"
#include "layers/vectorscope/LayerVectorscope.h"
#include "layers/vectorscope/view/VectorscopePanelComponent.h"
#include "layers/vectorscope/view/VectorscopeWindowController.h"
#include "platform/GlRenderTarget.h"
#include "platform/GpuView.h"
#include "platform/LayerWindow.h"
#include "plugin/hub/HubReader.h"
#include "plugin/hub/LayerProbeBoard.h"
#include "support/HubFeed.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <unistd.h>

namespace
{
using namespace lumenoid;

bool ensureGui (bool needDisplay)
{
    const bool display = bench::ensureGui();
    return ! needDisplay || display;
}

using bench::pumpMessages;

/** 16 loud shown tracks in the process hub (1 kHz and its neighbours at 0.5): a loud history. */
struct LoudTracks
{
    LoudTracks()
    {
        auto& hub = LumenoidInstanceHub::get();
        AudioDataSnapshot block;
        block.left.assign (4096, 0.0f);
        block.right.assign (4096, 0.0f);
        block.numSamples = 4096;
        block.sampleRate = 48000;
        for (int t = 0; t < 16; ++t)
        {
            const int slot = hub.claimSlot ("Bench");
            slots.push_back (slot);
            for (int i = 0; i < 4096; ++i)
            {
                double v = 0.0;
                for (double hz : { 60.0, 250.0, 1000.0 + 40.0 * t, 4000.0, 12000.0 })
                    v += 0.1 * std::sin (2.0 * M_PI * hz * i / 48000.0);
                block.left[(size_t) i] = (float) v;
                block.right[(size_t) i] = (float) (0.7 * v);
            }
            block.rmsL = block.rmsR = 0.25f;
            block.transientIndex = t == 0 ? 10 : -1;
            test::feedBlock (hub, slot, block);
        }
    }
    ~LoudTracks()
    {
        for (int slot : slots)
            LumenoidInstanceHub::get().releaseSlot (slot);
    }
    std::vector<int> slots;
};

struct TimerCounter : juce::Timer
{
    TimerCounter() { startTimer (33); }
    void timerCallback() override { ++ticks; }
    int ticks = 0;
};

/** CPU seconds so far of this process's threads whose name starts with `prefix` (llvmpipe's
    rasteriser threads, the frame threads): what a frame costs beside its wall time. */
double threadCpuSeconds (const char* prefix)
{
    double total = 0.0;
    const auto ticksPerSecond = (double) sysconf (_SC_CLK_TCK);
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (! task.getChildFile ("comm").loadFileAsString().startsWith (prefix))
            continue;
        // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
        const auto stat = task.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() > 12)
            total += (fields[11].getDoubleValue() + fields[12].getDoubleValue()) / ticksPerSecond;
    }
    return total;
}

/** CPU seconds so far of the whole process. */
double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

double median (std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort (v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_CubeVectGlCubeFrame (benchmark::State& state)
{
    if (! ensureGui (true))
    {
        state.SkipWithError ("no X display");
        return;
    }
    LoudTracks tracks;
    auto& cube = LayerCube::get();
    cube.releaseWindow();
    cube.toggleVisibility();
    auto* controller = cube.getController();
    if (controller == nullptr || controller->getGpuView() == nullptr)
    {
        state.SkipWithError ("no GL 3.2 core context");
        return;
    }
    controller->getWindow()->setContentRect ({ 20, 20, 1100, 720 });
    auto* view = controller->getGpuView();
    pumpMessages (2500); // a full history of loud rows

    std::vector<double> frameMs;
    double frames = 0, pictures = 0, seconds = 0, rasterSeconds = 0, frameThreadSeconds = 0, processSeconds = 0;
    for (auto _ : state)
    {
        const auto f0 = view->getFramesDrawn();
        const auto p0 = controller->getPicturesDrawn();
        const double raster0 = threadCpuSeconds ("llvmpipe"), thread0 = threadCpuSeconds ("lumenoid-frame");
        const double process0 = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 50; ++i)
        {
            pumpMessages (20);
            frameMs.push_back (view->getLastFrameMs());
        }
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        frames += (double) (view->getFramesDrawn() - f0);
        pictures += (double) (controller->getPicturesDrawn() - p0);
        rasterSeconds += threadCpuSeconds ("llvmpipe") - raster0;
        frameThreadSeconds += threadCpuSeconds ("lumenoid-frame") - thread0;
        processSeconds += processCpuSeconds() - process0;
    }
    state.counters["cube_frame_ms_median"] = median (frameMs);
    // CPU per frame drawn: the frame thread's own (draw list, triangles, GL calls, present) and
    // llvmpipe's rasteriser threads' (pixels), less sensitive to a busy machine than wall time.
    state.counters["frame_thread_cpu_ms"] = frames > 0 ? 1000.0 * frameThreadSeconds / frames : 0.0;
    state.counters["raster_cpu_ms"] = frames > 0 ? 1000.0 * rasterSeconds / frames : 0.0;
    state.counters["cube_fps"] = frames / seconds;
    // The whole process's CPU per frame shown and per second (the frame thread, llvmpipe's
    // threads and the message thread's tick), and the pictures drawn anew per second (on a
    // software renderer the others show the last picture again).
    state.counters["process_cpu_ms"] = frames > 0 ? 1000.0 * processSeconds / frames : 0.0;
    state.counters["process_cpu_per_s"] = processSeconds / seconds;
    state.counters["cube_pictures_per_s"] = pictures / seconds;
    cube.releaseWindow();
}
BENCHMARK (BM_CubeVectGlCubeFrame)->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);

void BM_CubeVectVectorscopeTickAndPaint (benchmark::State& state)
{
    ensureGui (false);
    auto hub = bench::toneHub (4);
    const HubReader reader (*hub);
    VectorscopePanelComponent panel;
    const int w = (int) state.range (0), h = (int) state.range (1);
    panel.setSize (w, h);
    juce::Image image (juce::Image::RGB, w, h, true);
    for (int i = 0; i < 5; ++i) // warm: the trail image and the guide cache exist
    {
        panel.tick (reader);
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
    }
    for (auto _ : state)
    {
        panel.tick (reader);
        juce::Graphics g (image);
        panel.paintEntireComponent (g, true);
    }
}
BENCHMARK (BM_CubeVectVectorscopeTickAndPaint)->Args ({ 560, 640 })->Args ({ 1100, 1000 })->UseRealTime()->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

void BM_CubeVectGlEditorTimerBesideAllWindows (benchmark::State& state)
{
    if (! ensureGui (true))
    {
        state.SkipWithError ("no X display");
        return;
    }
    LoudTracks tracks;
    auto& aggregator = LayerAggregator::get();
    auto& cube = LayerCube::get();
    auto& vect = LayerVectorscope::get();
    aggregator.releaseWindow();
    cube.releaseWindow();
    vect.releaseWindow();
    LayerAggregator::setWindowState ({ 20, 20, 1100, 720 });
    aggregator.toggleVisibility();
    cube.toggleVisibility();
    vect.toggleVisibility (nullptr);
    if (! aggregator.isVisible() || ! cube.isVisible() || ! vect.isVisible())
    {
        state.SkipWithError ("the windows did not open (no GL 3.2 core context?)");
        aggregator.releaseWindow();
        cube.releaseWindow();
        vect.releaseWindow();
        return;
    }
    TimerCounter timer;
    pumpMessages (2000);
    double ticks = 0, seconds = 0, paints = 0, cubeFrames = 0, aggregatorFrames = 0;
    auto* cubeView = cube.getController()->getGpuView();
    auto* aggregatorView = aggregator.controller->getGpuView();
    for (auto _ : state)
    {
        const int t0 = timer.ticks;
        const auto p0 = vect.getController()->getPanel().getPlot().getPaintCount();
        const auto c0 = cubeView->getFramesDrawn(), a0 = aggregatorView->getFramesDrawn();
        const auto start = std::chrono::steady_clock::now();
        pumpMessages (1000);
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        ticks += timer.ticks - t0;
        paints += (double) (vect.getController()->getPanel().getPlot().getPaintCount() - p0);
        cubeFrames += (double) (cubeView->getFramesDrawn() - c0);
        aggregatorFrames += (double) (aggregatorView->getFramesDrawn() - a0);
    }
    state.counters["timer_per_s"] = ticks / seconds;
    state.counters["vect_paints_per_s"] = paints / seconds;
    state.counters["cube_fps"] = cubeFrames / seconds;
    state.counters["aggregator_fps"] = aggregatorFrames / seconds;
    aggregator.releaseWindow();
    cube.releaseWindow();
    vect.releaseWindow();
}
BENCHMARK (BM_CubeVectGlEditorTimerBesideAllWindows)->Iterations (3)->UseRealTime()->Unit (benchmark::kMillisecond);
} // namespace

namespace
{
using namespace lumenoid;

/** A loud history seen at 0.4 rad. */
CubeFrameInputs loudHistory()
{
    CubeFrameInputs in;
    in.palette = CubePaletteCatalog::at (0);
    in.angle = 0.4f;
    for (int r = 0; r < CubeWaterfallEngine::kNumRows; ++r)
        for (int k = 0; k < CubeWaterfallEngine::kNumBands; ++k)
            in.history[(size_t) r][(size_t) k] = 0.5f + 0.45f * std::sin (0.37f * (float) k + 0.2f * (float) r);
    return in;
}

/** The CPU half of a Cube frame: the draw list of a loud history at 1100 x 686 and its triangles. */
void BM_CubeVectTessellateLoudHistory (benchmark::State& state)
{
    const auto in = loudHistory();
    CubeDrawList list;
    CubeMesh mesh;
    for (auto _ : state)
    {
        buildCubeDrawList (in, 1100.0f, 686.0f, list);
        tessellateCubeDrawList (list, 1100.0f, 686.0f, 1.0f, mesh);
        benchmark::DoNotOptimize (mesh.vertices.data());
    }
    state.counters["vertices"] = (double) mesh.vertices.size();
    state.counters["triangles"] = (double) mesh.triangleCount();
}
BENCHMARK (BM_CubeVectTessellateLoudHistory)->Unit (benchmark::kMillisecond);
} // namespace

namespace
{
using namespace lumenoid;

constexpr int kDrawWidth = 1100, kDrawHeight = 686; // the viewport of a 1100 x 720 window
constexpr int kWarmUpFrames = 5;

/** Builds, tessellates and draws the loud history into its own target on request. */
struct CubeDrawRenderer : bench::OnDemandRenderer
{
    bool gpuStarted() override
    {
        ok = gl.create() && target.create (kDrawWidth, kDrawHeight);
        // A label atlas of opaque cells, so that the texts cost what real ones do.
        std::vector<std::uint32_t> atlas ((size_t) (CubeLabelAtlasLayout::kWidth * CubeLabelAtlasLayout::kHeight), 0xffc0c0c0u);
        gl.uploadLabels (atlas.data(), CubeLabelAtlasLayout::kWidth, CubeLabelAtlasLayout::kHeight);
        return ok;
    }

    void renderOne() override
    {
        const double cpu0 = threadCpuSeconds();
        target.bind();
        buildCubeDrawList (in, (float) kDrawWidth, (float) kDrawHeight, list);
        gl.draw (list, in.palette.background, kDrawWidth, kDrawHeight, 1.0f);
        if (++calls > kWarmUpFrames) // the first frames compile llvmpipe's programs
        {
            drawingThreadSeconds += threadCpuSeconds() - cpu0;
            ++frames;
        }
    }

    void gpuStopping() override
    {
        gl.release();
        target.release();
    }

    /** CPU seconds of the calling thread so far. */
    static double threadCpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
    }

    CubeFrameInputs in = loudHistory();
    double drawingThreadSeconds = 0.0; // the frame thread's own work: list, triangles, uploads, draw calls
    int calls = 0, frames = 0;
    CubeDrawList list;
    CubeGlRenderer gl;
    GlRenderTarget target;
    bool ok = false;
};

/** One Cube viewport frame of a loud history at 1100 x 686 (draw list, triangles, uploads, draws
    and llvmpipe's rasterisation, finished) without the window's present: wall time, the CPU time
    of the whole process per frame (cpu_ms) and of the drawing thread alone up to the finish
    (thread_cpu_ms: list, triangles, uploads, and the draw calls, in which llvmpipe transforms and
    bins the triangles; its rasteriser threads do the rest). */
void BM_CubeVectGlDrawLoudHistory (benchmark::State& state)
{
    if (! bench::ensureGui())
    {
        state.SkipWithError ("no X display");
        return;
    }
    CubeDrawRenderer renderer;
    if (! bench::timeOnDemandFrames (state, renderer, renderer.ok, kWarmUpFrames, "no GL 3.2 core context"))
        return;
    state.counters["thread_cpu_ms"] = renderer.frames > 0 ? 1000.0 * renderer.drawingThreadSeconds / renderer.frames : 0.0;
    const auto& mesh = renderer.gl.getLastMesh();
    state.counters["triangles"] = (double) mesh.triangleCount();
    state.counters["draws"] = (double) mesh.runs.size();
}
BENCHMARK (BM_CubeVectGlDrawLoudHistory)->UseManualTime()->Iterations (60)->Unit (benchmark::kMillisecond);
} // namespace

namespace
{
using namespace lumenoid;

/** Shows the kept picture of a loud history again, the work of a frame in which the Cube has not
    moved on a software renderer: into the window's own framebuffer (range 0) or into an
    off-screen target of the same size (range 1). */
struct KeptPictureRenderer : bench::OnDemandRenderer
{
    explicit KeptPictureRenderer (bool toWindow) : intoWindow (toWindow) {}

    bool gpuStarted() override
    {
        ok = gl.create() && target.create (kDrawWidth, kDrawHeight);
        gl.setKeepsPicture (true);
        return ok;
    }

    void renderOne() override
    {
        if (intoWindow)
            glBindFramebuffer (GL_FRAMEBUFFER, 0);
        else
            target.bind();
        if (! drawn)
        {
            buildCubeDrawList (in, (float) kDrawWidth, (float) kDrawHeight, list);
            gl.draw (list, in.palette.background, kDrawWidth, kDrawHeight, 1.0f);
            drawn = true;
            return;
        }
        if (! gl.showKeptPicture (kDrawWidth, kDrawHeight))
            ++notShown;
    }

    void gpuStopping() override
    {
        gl.release();
        target.release();
    }

    const bool intoWindow;
    CubeFrameInputs in = loudHistory();
    CubeDrawList list;
    CubeGlRenderer gl;
    GlRenderTarget target;
    bool ok = false, drawn = false;
    int notShown = 0; // frames in which there was no kept picture to show
};

/** A kept Cube picture of 1100 x 686 shown again (copied into the framebuffer and finished):
    wall time and the process CPU per frame (cpu_ms). Into a window the copy is a full-window draw
    for a software rasteriser; between two off-screen targets of one format it is a block copy. */
void BM_CubeVectGlKeptPictureShown (benchmark::State& state)
{
    if (! bench::ensureGui())
    {
        state.SkipWithError ("no X display");
        return;
    }
    KeptPictureRenderer renderer (state.range (0) == 0);
    if (! bench::timeOnDemandFrames (state, renderer, renderer.ok, kWarmUpFrames, "no GL 3.2 core context", 0, kDrawWidth, kDrawHeight))
        return;
    if (renderer.notShown > 0)
        state.SkipWithError ("no kept picture to show");
    state.counters["software"] = renderer.gl.isSoftware() ? 1.0 : 0.0;
}
BENCHMARK (BM_CubeVectGlKeptPictureShown)->Arg (0)->Arg (1)->UseManualTime()->Iterations (60)->Unit (benchmark::kMillisecond);
} // namespace
