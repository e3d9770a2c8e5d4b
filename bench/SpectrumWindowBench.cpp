// The Spectrum window's picture: the geometry of a frame with 16 traces and peak hold (the CPU
// side of drawing, no GL), and the frames per second of the whole window with 16 traces under
// Xvfb's software GL. The fps bench needs an X display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" lumenoid_bench --benchmark_filter=SpectrumWindow
// Goals: geometry at most 2 ms at the default window size (1100 x 640: drawable 840 x 640);
// at least 55 frames per second (the counter `cores` records the machine's core count).
//
// Measured on the 8-core build VM under a load average of 24 to 35 (llvmpipe), medians:
//   geometry, 16 traces with peak hold: 1.65-2.0 ms (23,900 shapes);
//   window, 16 traces with peak hold: 8-10 fps (an empty plot 41-57 fps, one trace 24-36 fps).
// Most of a frame is llvmpipe's (40 % its C code, 33 % its shader code, the rest the frame's own
// work); on that loaded machine the goal of 55 fps was not reached.
// Since each kind of shape has its own program, straight stretches are one shape and the fill is
// drawn in runs (same run, pinned to 6 cores, load average 29, before -> after):
//   geometry 1.05-1.1 ms -> 1.3-1.4 ms (23,852 -> 5,254 shapes);
//   16 traces 10.7 -> 23-24 fps; llvmpipe's threads 52 -> 22-26 ms of CPU a frame, the frame
//   thread 21.5-22 -> 11-13 ms; an empty plot 41-43 -> 54-55 fps, one trace 21-23 -> 38-48 fps.
// Xvfb's pointer starts at the screen's centre, over the plot: the hover readout is part of the
// picture measured.

#include "BenchGui.h"
#include "BenchToneHub.h"
#include "layers/spectrum/logic/SpectrumDrawList.h"
#include "layers/spectrum/logic/SpectrumFrame.h"
#include "layers/spectrum/view/SpectrumWindowController.h"
#include "platform/GpuView.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using namespace lumenoid;

constexpr int kTracks = 16;

void BM_SpectrumGeometry16PeakHold (benchmark::State& state)
{
    const auto hub = bench::toneHub (kTracks);
    SpectrumFrame frame;
    SpectrumViewState view;
    view.settings.peakHold = true;
    for (int i = 0; i < 20; ++i)
        frame.compute (*hub, view);

    SpectrumDrawList picture;
    SpectrumDrawList::Inputs in;
    in.width = 1100 - SpectrumWindowController::kPanelWidth;
    in.height = 640;
    in.traces = &frame.getRenderList();
    in.clashes = &frame.getClashes();
    in.settings = frame.getSettings();
    picture.build (in);
    for (auto _ : state)
    {
        picture.build (in);
        benchmark::DoNotOptimize (picture.getInstances().data());
    }
    state.counters["instances"] = (double) picture.getInstances().size();
}
BENCHMARK (BM_SpectrumGeometry16PeakHold)->Unit (benchmark::kMicrosecond);

void BM_SpectrumWindowFps16 (benchmark::State& state)
{
    if (! bench::ensureGui())
    {
        state.SkipWithError ("no X display");
        return;
    }
    const auto hub = bench::toneHub ((int) state.range (0));
    auto controller = std::make_unique<SpectrumWindowController> (*hub);
    controller->open();
    if (! controller->hasWindow())
    {
        state.SkipWithError ("no GL 3.2 core context");
        return;
    }
    SpectrumV11Settings settings;
    settings.peakHold = true;
    controller->panelSettingsChanged (settings, false);
    auto* view = controller->getGpuView();
    bench::pumpMessages (1500); // past the first frames

    // The frame time is sampled every 20 ms; its median rides out a busy machine's stalls.
    std::vector<double> frameMs;
    double frames = 0, seconds = 0;
    for (auto _ : state)
    {
        const auto f0 = view->getFramesDrawn();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 100; ++i)
        {
            bench::pumpMessages (20);
            frameMs.push_back (view->getLastFrameMs());
        }
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        frames += (double) (view->getFramesDrawn() - f0);
    }
    std::sort (frameMs.begin(), frameMs.end());
    state.counters["fps"] = frames / seconds;
    state.counters["frame_ms"] = frameMs.empty() ? 0.0 : frameMs[frameMs.size() / 2];
    state.counters["traces"] = (double) controller->getHoverSnapshot().count;
    state.counters["cores"] = (double) std::thread::hardware_concurrency();
    controller.reset();
}
BENCHMARK (BM_SpectrumWindowFps16)->Arg (0)->Arg (1)->Arg (16)->Iterations (2)->UseRealTime()->Unit (benchmark::kMillisecond);
} // namespace
