// The Aggregator scope frame's CPU work (no drawing): lanes x bars, live while the host plays,
// and frozen. Each iteration first plays one display refresh of audio (800 samples at 48 kHz,
// untimed) into every lane's slot, then times one frame.
//
// Measured on the 8-core build VM under a load average of about 26 (median of 5 repetitions):
//   live, 1 / 4 / 16 lanes at 1 bar:   0.41 / 2.2 / 6.3 ms
//   live, 1 / 4 / 16 lanes at 8 bars:  0.66 / 3.0 / 7.1 ms   (goal: 16 lanes, 8 bars, under 8 ms)
//   frozen, zooming every frame:       0.38 ms (1 lane), 6.3 ms (16 lanes, 8 bars)
//   freezing 16 live lanes:            about 37 ms once;  first frame on 16 full rings: about 375 ms once
//   straightforward pass (read and reduce every lane's whole window each frame, 16 lanes): about 253 ms,
//   so the 16-lane frame is about 35x cheaper (goal: at least 15x)
//   heap held with 16 live lanes at 8 bars and a 16-track 8-bar capture: 58.9 MiB (goal: 64 MB),
//   of which the capture's samples are 46.9 MiB and the 16 lanes' column summaries 9.7 MiB
// With the signed low-pass summaries (16-sample blocks) in every cache, under a load average of about 30:
//   PHASE, 2 / 16 lanes overlaid at 1 bar, publishing the trace snapshot: 1.2 / 9.2 ms
//   (live 4 / 16 lanes at 1 bar measured beside it: 3.2 / 14.1 ms); heap held as above: 62.0 MiB
// With the traces composited on the frame thread, under a load average of 43 to 50 (median of three
// runs, each the median of 5 repetitions): live, 16 lanes at 8 bars: 8.1 ms (CPU 7.3 ms);
// heap held 65.9 MiB: the capture's samples 46.9 MiB, the 16 lanes' summaries 12.7 MiB, the draw
// list's band pixels, ribbon stretches and column rows about 5.5 MiB.
// With low-pass summaries only in the first two lanes' caches, beside the build before it (three
// alternating runs each, load average 29 to 32): heap held 62.5 MiB (was 65.0), peak 66.0 MiB (was
// 68.6); live, 16 lanes at 8 bars: median 7.0 ms against 6.9 ms, the same within the noise.

#include "AllocationCounter.h"

#include "layers/aggregator/logic/LayerScopeRenderer.h"
#include "layers/aggregator/logic/PeakEnvelopeColumns.h"
#include "layers/aggregator/logic/ScopeFrame.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/HubFeed.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace lumenoid;

constexpr double kRate = 48000.0, kBpm = 120.0;
constexpr int kSamplesPerRefresh = 800; // 48 kHz at 60 Hz
constexpr double kSamplesPerBeat = kRate * 60.0 / kBpm;

/** A hub whose first `lanes` slots play a kick-and-bass-like signal at 120 bpm in 4/4. */
class PlayingHub
{
public:
    explicit PlayingHub (int lanes) : hub (std::make_unique<LumenoidInstanceHub>()), numLanes (lanes)
    {
        block.left.assign (4096, 0.0f);
        block.right.assign (4096, 0.0f);
        for (int i = 0; i < lanes; ++i)
            hub->claimSlot ("Track");
        // Fill every ring once, so that 8 bars are available from the first frame.
        play (InstanceSlot::kFreezeSamples + 4096, 4096);
    }

    void play (int samples, int blockSize)
    {
        for (int done = 0; done < samples;)
        {
            const int n = std::min ({ blockSize, samples - done, 4096 });
            for (int lane = 0; lane < numLanes; ++lane)
            {
                for (int i = 0; i < n; ++i)
                {
                    const double t = (double) (position + (std::uint64_t) i) / kRate;
                    const double beatPhase = std::fmod (t * kBpm / 60.0, 1.0);
                    const float kick = (float) (std::exp (-beatPhase * 20.0) * std::sin (2.0 * M_PI * 55.0 * t));
                    const float hat = (float) (0.1 * std::sin (2.0 * M_PI * (3000.0 + 100.0 * lane) * t));
                    block.left[(size_t) i] = kick + hat;
                    block.right[(size_t) i] = kick - hat;
                }
                block.numSamples = n;
                const double ppq = (double) (position + (std::uint64_t) n) / kSamplesPerBeat;
                block.sampleRate = kRate;
                block.bpm = kBpm;
                block.ppqPosition = ppq;
                block.ppqOfLastBarStart = std::floor (ppq / 4.0) * 4.0;
                block.isPlaying = playing;
                test::feedBlock (*hub, lane, block);
            }
            position += (std::uint64_t) n;
            done += n;
        }
    }

    LumenoidInstanceHub& get() { return *hub; }
    bool playing = true;

private:
    std::unique_ptr<LumenoidInstanceHub> hub;
    int numLanes;
    AudioDataSnapshot block;
    std::uint64_t position = 0;
};

ScopeFrameInputs inputsFor (int bars, bool freeze)
{
    ScopeFrameInputs in;
    in.hasSidebar = true;
    in.mode = 1;
    in.sum = false;
    in.freeze = freeze;
    in.bars = bars;
    in.compareMode = false;
    in.publishAlignSnapshot = true;
    return in;
}

void BM_ScopeFrameLive (benchmark::State& state)
{
    const int lanes = (int) state.range (0), bars = (int) state.range (1);
    PlayingHub hub (lanes);
    ScopeFrame frame;
    LayerScopeRenderer renderer;
    const auto in = inputsFor (bars, false);
    frame.compute (hub.get(), in); // first sight of every lane: fills the caches

    for (auto _ : state)
    {
        hub.play (kSamplesPerRefresh, 512);

        const auto start = std::chrono::steady_clock::now();
        frame.compute (hub.get(), in);
        const auto area = frame.placeScope (2200, 1440, 2.0f);
        renderer.buildDrawList (area.x, area.y, area.width, area.height, frame.getDrawTraces(), frame.getGridLines(),
                                frame.getMode(), 2.0f);
        benchmark::DoNotOptimize (renderer.getColumnRows().data());
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    state.counters["lanes"] = lanes;
    state.counters["bars"] = bars;
}
BENCHMARK (BM_ScopeFrameLive)
    ->ArgsProduct ({ { 1, 4, 16 }, { 1, 8 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);

void BM_ScopeFramePhase (benchmark::State& state)
{
    // PHASE: the lanes overlaid, and each frame publishes the trace snapshot with the signed
    // low-pass columns of the first two traces (the controller swaps it out under its mutex).
    const int lanes = (int) state.range (0);
    PlayingHub hub (lanes);
    ScopeFrame frame;
    auto in = inputsFor (1, false);
    in.mode = 0;
    frame.compute (hub.get(), in);
    AlignTraceSnapshot published;

    for (auto _ : state)
    {
        hub.play (kSamplesPerRefresh, 512);

        const auto start = std::chrono::steady_clock::now();
        frame.compute (hub.get(), in);
        if (frame.hasAlignSnapshot())
            std::swap (published, frame.getAlignSnapshot());
        benchmark::DoNotOptimize (published.lowPassPeaks[0].data());
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    state.counters["lanes"] = lanes;
}
BENCHMARK (BM_ScopeFramePhase)
    ->Arg (2)
    ->Arg (16)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);

void BM_ScopeFrameFrozen (benchmark::State& state)
{
    const int lanes = (int) state.range (0), bars = (int) state.range (1);
    PlayingHub hub (lanes);
    ScopeFrame frame;
    auto in = inputsFor (bars, true);
    frame.compute (hub.get(), in); // the capture
    float zoom = 1.0f;
    for (auto _ : state)
    {
        // A zoom gesture: every frame sees another view of the capture.
        zoom = zoom > 64.0f ? 1.0f : zoom * 1.05f;
        in.viewZoom = zoom;
        in.viewCentre = 0.7;
        frame.compute (hub.get(), in);
        benchmark::DoNotOptimize (frame.getDrawTraces().data());
    }
}
BENCHMARK (BM_ScopeFrameFrozen)
    ->ArgsProduct ({ { 1, 16 }, { 8 } })
    ->Unit (benchmark::kMillisecond)
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);

void BM_ScopeFrozenCapture (benchmark::State& state)
{
    const int lanes = (int) state.range (0);
    PlayingHub hub (lanes);
    ScopeFrame frame;
    auto live = inputsFor (8, false), frozen = inputsFor (8, true);
    frame.compute (hub.get(), live);
    frame.compute (hub.get(), frozen); // the first capture allocates the capture's storage
    for (auto _ : state)
    {
        state.PauseTiming();
        frame.compute (hub.get(), live);
        state.ResumeTiming();
        frame.compute (hub.get(), frozen); // live -> frozen: captures eight bars of every lane
    }
}
BENCHMARK (BM_ScopeFrozenCapture)->Arg (16)->Unit (benchmark::kMillisecond)->Iterations (10);

/** The first frame after the window opens on 16 lanes with full rings: every lane's cache is
    allocated and filled from its ring (a one-off cost per lane). */
void BM_ScopeFrameFirstSight (benchmark::State& state)
{
    const int lanes = (int) state.range (0);
    PlayingHub hub (lanes);
    const auto in = inputsFor (8, false);
    for (auto _ : state)
    {
        ScopeFrame frame;
        frame.compute (hub.get(), in);
        benchmark::DoNotOptimize (frame.getDrawTraces().data());
    }
}
BENCHMARK (BM_ScopeFrameFirstSight)->Arg (16)->Unit (benchmark::kMillisecond)->Iterations (3);

/** Heap held by the Aggregator's frame work (frame, draw list and the published align snapshot)
    with 16 live lanes at 8 bars, after a 16-track capture of 8 bars, and live again with the
    capture kept: "MB_held" at the end and "MB_peak" over the whole run (goal: at most 64 MB).
    The hub and its rings are the plug-in core's and are built before counting starts. */
void BM_AggregatorMemory (benchmark::State& state)
{
    constexpr double kMB = 1024.0 * 1024.0;
    PlayingHub hub (16);
    const auto live = inputsFor (8, false), frozen = inputsFor (8, true);
    for (auto _ : state)
    {
        const auto before = lumenoid::bench::heapBytesHeld();
        lumenoid::bench::resetHeapPeak();
        std::int64_t held = 0;
        {
            auto frame = std::make_unique<ScopeFrame>();
            auto renderer = std::make_unique<LayerScopeRenderer>();
            auto published = std::make_unique<AlignTraceSnapshot>();
            auto frameOnce = [&] (const ScopeFrameInputs& in) {
                frame->compute (hub.get(), in);
                std::swap (*published, frame->getAlignSnapshot());
                const auto area = frame->placeScope (2200, 1440, 2.0f);
                renderer->buildDrawList (area.x, area.y, area.width, area.height, frame->getDrawTraces(),
                                         frame->getGridLines(), frame->getMode(), 2.0f);
            };
            frameOnce (live);
            frameOnce (live);
            frameOnce (frozen); // the capture
            frameOnce (frozen);
            hub.play (kSamplesPerRefresh, 512);
            frameOnce (live); // live again; the capture stays
            frameOnce (live);
            held = lumenoid::bench::heapBytesHeld() - before;
        }
        state.counters["MB_held"] = (double) held / kMB;
        state.counters["MB_peak"] = (double) (lumenoid::bench::heapBytesPeak() - before) / kMB;
    }
}
BENCHMARK (BM_AggregatorMemory)->Unit (benchmark::kMillisecond)->Iterations (1);

/** The straightforward frame for comparison: read every lane's whole window and reduce all of it. */
void BM_StraightforwardColumnPass (benchmark::State& state)
{
    const int lanes = (int) state.range (0), window = InstanceSlot::kFreezeSamples;
    PlayingHub hub (lanes);
    std::vector<float> left, right, peaks (2048), envelope (2048);
    for (auto _ : state)
    {
        for (int lane = 0; lane < lanes; ++lane)
        {
            const int n = hub.get().readFreezeBuffer (lane, left, right, window);
            decimatePeakInto (left, right, n, 1.0f, peaks, 0, 2048, 0);
            lowEndEnvelopeInto (left, right, n, 1.0f, envelope, 0, 2048, 0, kRate);
        }
        benchmark::DoNotOptimize (envelope.data());
    }
}
BENCHMARK (BM_StraightforwardColumnPass)->Arg (16)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
