// The Spectrum's live analysis of 16 tracks (hub reads included: sample rate under the sequence
// counter, the newest 4096 ring samples of each, colour and name under the hub mutex), against the
// floor it cannot beat: sixteen bare 4096-point FFTW real transforms planned with the same flags.
// Goal: the analysis within twice the bare transforms, in the same run.
//
// Measured on the 8-core build VM under a load average of 16 to 28 (medians of 5 repetitions):
//   alternating in one run (BM_SpectrumLiveOverRawRatio): 430-560 us against 209-253 us, ratio 2.05-2.5
//   apart: rebuildLiveTraces 16 tracks 400-830 us; whole frame 450-680 us; 16 bare transforms 200-290 us
// About half of what the analysis adds to the transforms is reading the rings with relaxed atomic
// loads (pairs of samples per 64-bit load); plain loads measured a ratio of 1.9-2.1.
// Mixing and windowing four samples at a time as one vector (same run, one core, load average
// 29, three alternating runs each): ratio 2.01-2.23 before, 1.75-1.79 after (live 442-481 us ->
// 375-389 us against 209-228 us of bare transforms).
// Each column's peak frequency found with one walk per slope and one refinement per peak instead
// of a walk from every column (the columns over a tone's skirt each walked down it), the two
// builds by turns, four runs each, load average 41-47: ratio 4.53-5.10 -> 3.05-3.38 (live
// 297-352 us -> 176-269 us against 58-86 us of bare transforms).
// Each column's loudest bin found once (with its level, four bins at a time, and reused by the
// peak walk), the levels and rows in batches of four columns, the rings read four samples per
// aligned load outside ThreadSanitizer: the two builds by turns, four runs each (medians of three
// repetitions), load average 33-40: ratio 2.68-3.02 -> 2.41-2.83, medians 2.91 -> 2.50 (live
// 190-273 us -> 161-224 us against 56-97 us of bare transforms). What the analysis adds is now
// spread over the column levels (the loudest bins, one square root and one logarithm a column),
// the peak walks, the ring reads and the rows, each about a third of a transform or less.

#include "layers/spectrum/logic/SpectrumFrame.h"
#include "platform/Fft.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/HubFeed.h"

#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

namespace
{
using namespace lumenoid;

constexpr int kTracks = 16;
constexpr int kSize = 4096;

/** A hub with 16 tracks, each holding 8192 samples of its own two-tone stereo signal. */
std::unique_ptr<LumenoidInstanceHub> makeHub()
{
    auto hub = std::make_unique<LumenoidInstanceHub>();
    AudioDataSnapshot block;
    block.left.assign (kSize, 0.0f);
    block.right.assign (kSize, 0.0f);
    block.sampleRate = 48000;
    for (int t = 0; t < kTracks; ++t)
    {
        const int slot = hub->claimSlot ("Track");
        hub->setName (slot, std::string (40, (char) ('a' + t)), true);
        for (int b = 0; b < 2; ++b)
        {
            for (int i = 0; i < kSize; ++i)
            {
                const double s = (double) (b * kSize + i) / 48000.0;
                block.left[(size_t) i] = (float) (0.5 * std::sin (2 * M_PI * (80.0 + 70.0 * t) * s));
                block.right[(size_t) i] = (float) (0.3 * std::sin (2 * M_PI * (900.0 + 310.0 * t) * s));
            }
            block.numSamples = kSize;
            test::feedBlock (*hub, slot, block);
        }
    }
    return hub;
}

void BM_SpectrumRebuildLiveTraces16 (benchmark::State& state)
{
    const auto hub = makeHub();
    SpectrumFrame frame;
    frame.rebuildLiveTraces (*hub);
    for (auto _ : state)
    {
        frame.rebuildLiveTraces (*hub);
        benchmark::DoNotOptimize (frame.getRenderList().data());
    }
}
BENCHMARK (BM_SpectrumRebuildLiveTraces16)->Unit (benchmark::kMicrosecond);

void BM_SpectrumFrame16 (benchmark::State& state)
{
    // The whole frame: analysis, clashes, hover and sub zone.
    const auto hub = makeHub();
    SpectrumFrame frame;
    SpectrumViewState view;
    frame.compute (*hub, view);
    for (auto _ : state)
    {
        frame.compute (*hub, view);
        benchmark::DoNotOptimize (frame.getClashes().data());
    }
}
BENCHMARK (BM_SpectrumFrame16)->Unit (benchmark::kMicrosecond);

/** Sixteen bare transforms on one plan made with RealFft's flags. */
class RawTransforms
{
public:
    RawTransforms()
    {
        in = fftwf_alloc_real (kSize);
        out = fftwf_alloc_complex (kSize / 2 + 1);
        withFftPlanningLock ([this] { plan = fftwf_plan_dft_r2c_1d (kSize, in, out, RealFft::getPlanFlags()); });
        for (int i = 0; i < kSize; ++i)
            in[i] = (float) std::sin (0.05 * i);
    }

    ~RawTransforms()
    {
        withFftPlanningLock ([this] { fftwf_destroy_plan (plan); });
        fftwf_free (in);
        fftwf_free (out);
    }

    void run()
    {
        for (int t = 0; t < kTracks; ++t)
            fftwf_execute (plan);
        benchmark::DoNotOptimize (out);
    }

private:
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
};

void BM_RawFftw4096R2cTimes16 (benchmark::State& state)
{
    RawTransforms raw;
    for (auto _ : state)
        raw.run();
}
BENCHMARK (BM_RawFftw4096R2cTimes16)->Unit (benchmark::kMicrosecond);

void BM_SpectrumLiveOverRawRatio (benchmark::State& state)
{
    // The two, alternating within each iteration, so that a busy machine slows both alike.
    // Counters: the mean time of each in microseconds and their ratio (goal: at most 2).
    const auto hub = makeHub();
    SpectrumFrame frame;
    RawTransforms raw;
    frame.rebuildLiveTraces (*hub);
    using Clock = std::chrono::steady_clock;
    double liveSeconds = 0, rawSeconds = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        frame.rebuildLiveTraces (*hub);
        const auto t1 = Clock::now();
        raw.run();
        const auto t2 = Clock::now();
        liveSeconds += std::chrono::duration<double> (t1 - t0).count();
        rawSeconds += std::chrono::duration<double> (t2 - t1).count();
    }
    const auto n = (double) state.iterations();
    state.counters["live_us"] = liveSeconds / n * 1e6;
    state.counters["raw_us"] = rawSeconds / n * 1e6;
    state.counters["ratio"] = rawSeconds > 0 ? liveSeconds / rawSeconds : 0;
}
BENCHMARK (BM_SpectrumLiveOverRawRatio)->Unit (benchmark::kMicrosecond);
} // namespace
