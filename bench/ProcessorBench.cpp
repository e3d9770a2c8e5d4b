// Render-thread cost of one instance: one 512-frame stereo block at 48 kHz through processBlock
// (analysis, loudness, publication, freeze-ring append) against plainly copying the same block.
// The ratio of the two is printed at the end; the partial benchmarks show where the time goes.
// On a shared machine, run with --benchmark_repetitions=9: every benchmark also reports its
// fastest repetition ("_min"), the figure least disturbed by other load.

#include "platform/Realtime.h"
#include "plugin/BlockScan.h"
#include "plugin/LoudnessMeter.h"
#include "plugin/LumenoidAudioProcessor.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/HubFeed.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr const char* kProcessName = "BM_ProcessBlock512Stereo";
constexpr const char* kCopyName = "BM_CopyBlock512Stereo";

double fastest (const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element (v.begin(), v.end()); }

/** Registers a benchmark that also reports its fastest repetition. */
#define LUMENOID_BENCHMARK(fn) BENCHMARK (fn)->ComputeStatistics ("min", fastest)

/** A host's play head: playing at 120 bpm in 4/4, every field given. */
class HostPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setPpqPosition (16.5);
        info.setPpqPositionOfLastBarStart (16.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setIsPlaying (true);
        info.setTimeInSamples (396000);
        info.setTimeInSeconds (8.25);
        return info;
    }
};

juce::AudioBuffer<float> testBlock()
{
    juce::AudioBuffer<float> buffer (2, kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
        const auto phase = 2.0 * M_PI * 440.0 * i / kRate;
        buffer.setSample (0, i, (float) (0.5 * std::sin (phase)));
        buffer.setSample (1, i, (float) (0.4 * std::cos (phase)));
    }
    return buffer;
}

/** How a processBlock benchmark runs its instance. */
struct ProcessSetup
{
    double rate = kRate;   ///< 0: nothing is measured
    bool hubSlot = true;   ///< false: analysis only, nothing published
    bool playHead = false; ///< a host's play head to query
};

void runProcessBlock (benchmark::State& state, ProcessSetup setup)
{
    LumenoidAudioProcessor processor;
    HostPlayHead head;
    if (setup.playHead)
        processor.setPlayHead (&head);
    processor.prepareToPlay (setup.rate, kBlock);
    const int slot = processor.hubSlot;
    if (! setup.hubSlot)
        processor.hubSlot = -1;
    auto buffer = testBlock();
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }
    processor.hubSlot = slot;
    processor.setPlayHead (nullptr);
    state.SetItemsProcessed (state.iterations() * kBlock);
}

void BM_ProcessBlock512Stereo (benchmark::State& state) { runProcessBlock (state, {}); }
LUMENOID_BENCHMARK (BM_ProcessBlock512Stereo);

// The same with a host's play head, as every real host has one: adds the transport query.
void BM_ProcessBlockWithPlayHead (benchmark::State& state) { runProcessBlock (state, { kRate, true, true }); }
LUMENOID_BENCHMARK (BM_ProcessBlockWithPlayHead);

void BM_CopyBlock512Stereo (benchmark::State& state)
{
    const auto source = testBlock();
    juce::AudioBuffer<float> destination (2, kBlock);
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            std::memcpy (destination.getWritePointer (ch), source.getReadPointer (ch), sizeof (float) * kBlock);
        benchmark::DoNotOptimize (destination.getWritePointer (0));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}
LUMENOID_BENCHMARK (BM_CopyBlock512Stereo);

//==============================================================================
// The parts.
/** Feeds the same 512-frame block to a prepared meter through `add` on every iteration. */
template <typename Add>
void runMeter (benchmark::State& state, Add&& add)
{
    lumenoid::LoudnessMeter meter;
    meter.prepare (kRate);
    meter.reset();
    const auto buffer = testBlock();
    const float* l = buffer.getReadPointer (0);
    const float* r = buffer.getReadPointer (1);
    for (auto _ : state)
    {
        add (meter, l, r);
        benchmark::DoNotOptimize (meter.momentaryLufs);
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}

void BM_LoudnessMeter512Stereo (benchmark::State& state)
{
    runMeter (state, [] (lumenoid::LoudnessMeter& m, const float* l, const float* r) { m.addSamples (l, r, kBlock); });
}
LUMENOID_BENCHMARK (BM_LoudnessMeter512Stereo);

#if LUMENOID_METER_AVX
// The meter with its four filter stages in one AVX register, as the render thread runs it, with
// the plain sums of squares and nothing alongside.
void BM_LoudnessMeterAvx512Stereo (benchmark::State& state)
{
    if (! __builtin_cpu_supports ("avx"))
    {
        state.SkipWithError ("this processor has no AVX");
        return;
    }
    lumenoid::LoudnessMeter::SumsOfSquares sums;
    runMeter (state, [&sums] (lumenoid::LoudnessMeter& m, const float* l, const float* r) {
        m.addSamplesWithAvx (l, r, kBlock, sums, [] (int) noexcept {});
        benchmark::DoNotOptimize (sums);
    });
}
LUMENOID_BENCHMARK (BM_LoudnessMeterAvx512Stereo);
#endif

// Analysis and loudness only.
void BM_ProcessBlockWithoutSlot (benchmark::State& state) { runProcessBlock (state, { kRate, false, false }); }
LUMENOID_BENCHMARK (BM_ProcessBlockWithoutSlot);

// Without a sample rate nothing is measured: what is left is the denormal guard, the copy of
// the block into staging and the low-end detector.
void BM_ProcessBlockDetectorOnly (benchmark::State& state) { runProcessBlock (state, { 0.0, false, false }); }
LUMENOID_BENCHMARK (BM_ProcessBlockDetectorOnly);

// The one pass over the block (copy into staging with the peaks, detector, sums of squares and
// meter), in the build this processor runs and in the build for any x86-64 processor.
void runBlockScan (benchmark::State& state, bool baseline)
{
    LumenoidAudioProcessor processor;
    processor.prepareToPlay (kRate, kBlock);
    const auto buffer = testBlock();
    const lumenoid::rt::ScopedFlushDenormals noDenormals;
    for (auto _ : state)
    {
        const auto levels = baseline ? lumenoid::scanBlockBaseline (processor, buffer.getReadPointer (0), buffer.getReadPointer (1), kBlock, true)
                                     : lumenoid::scanBlock (processor, buffer.getReadPointer (0), buffer.getReadPointer (1), kBlock, true);
        benchmark::DoNotOptimize (levels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}

void BM_BlockScan512Stereo (benchmark::State& state) { runBlockScan (state, false); }
LUMENOID_BENCHMARK (BM_BlockScan512Stereo);

void BM_BlockScanBaseline512Stereo (benchmark::State& state) { runBlockScan (state, true); }
LUMENOID_BENCHMARK (BM_BlockScanBaseline512Stereo);

void BM_FlushDenormalsScope (benchmark::State& state)
{
    for (auto _ : state)
    {
        const lumenoid::rt::ScopedFlushDenormals noDenormals;
        benchmark::ClobberMemory();
    }
}
LUMENOID_BENCHMARK (BM_FlushDenormalsScope);

void runHub (benchmark::State& state, bool append)
{
    auto hub = std::make_unique<lumenoid::LumenoidInstanceHub>();
    const int slot = hub->claimSlot ("Track 1");
    lumenoid::AudioDataSnapshot block;
    const auto buffer = testBlock();
    block.left.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
    block.right.assign (buffer.getReadPointer (1), buffer.getReadPointer (1) + kBlock);
    block.numSamples = kBlock;
    for (auto _ : state)
    {
        if (append)
            lumenoid::test::feedBlock (*hub, slot, block);
        else
            hub->publishSnapshot (slot, block);
        benchmark::ClobberMemory();
    }
}

void BM_HubPublishAndAppend512 (benchmark::State& state) { runHub (state, true); }
LUMENOID_BENCHMARK (BM_HubPublishAndAppend512);

void BM_HubPublish512 (benchmark::State& state) { runHub (state, false); }
LUMENOID_BENCHMARK (BM_HubPublish512);

//==============================================================================
/** The console report, followed by the processBlock / copy ratio. */
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        // With repetitions the median stands for a benchmark; without, its single run.
        for (const auto& run : runs)
        {
            if (run.error_occurred)
                continue;
            const auto& name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && medians.count (name) == 0))
                realTimeNs[name] = run.GetAdjustedRealTime() * multiplierToNs (run.time_unit);
            if (median)
                medians.insert (name);
        }
        ConsoleReporter::ReportRuns (runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto process = realTimeNs.find (kProcessName), copy = realTimeNs.find (kCopyName);
        if (process != realTimeNs.end() && copy != realTimeNs.end() && copy->second > 0)
            std::printf ("\nprocessBlock (512 frames, stereo, 48 kHz): %.0f ns = %.1f x copying the block (%.0f ns); "
                         "%.3f %% of the block's %.0f us of real time\n",
                         process->second, process->second / copy->second, copy->second,
                         100.0 * process->second / (kBlock / kRate * 1e9), kBlock / kRate * 1e6);
    }

private:
    static double multiplierToNs (benchmark::TimeUnit unit)
    {
        switch (unit)
        {
            case benchmark::kSecond: return 1e9;
            case benchmark::kMillisecond: return 1e6;
            case benchmark::kMicrosecond: return 1e3;
            case benchmark::kNanosecond: break;
        }
        return 1.0;
    }

    std::map<std::string, double> realTimeNs;
    std::set<std::string> medians;
};
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
