// Render-thread cost of one instance: one 512-frame stereo block at 48 kHz through processBlock
// (analysis, loudness, publication, freeze-ring append) against plainly copying the same block.
// The ratio of the two is printed at the end; the partial benchmarks show where the time goes.

#include "plugin/LoudnessMeter.h"
#include "plugin/LumenoidAudioProcessor.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#include <benchmark/benchmark.h>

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

void BM_ProcessBlock512Stereo (benchmark::State& state)
{
    LumenoidAudioProcessor processor;
    processor.prepareToPlay (kRate, kBlock);
    auto buffer = testBlock();
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}
BENCHMARK (BM_ProcessBlock512Stereo);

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
BENCHMARK (BM_CopyBlock512Stereo);

//==============================================================================
// The parts.
void BM_LoudnessMeter512Stereo (benchmark::State& state)
{
    lumenoid::LoudnessMeter meter;
    meter.prepare (kRate);
    meter.reset();
    const auto buffer = testBlock();
    const float* l = buffer.getReadPointer (0);
    const float* r = buffer.getReadPointer (1);
    for (auto _ : state)
    {
        meter.addSamples (l, r, kBlock);
        benchmark::DoNotOptimize (meter.momentaryLufs);
    }
    state.SetItemsProcessed (state.iterations() * kBlock);
}
BENCHMARK (BM_LoudnessMeter512Stereo);

void BM_ProcessBlockWithoutSlot (benchmark::State& state)
{
    LumenoidAudioProcessor processor;
    processor.prepareToPlay (kRate, kBlock);
    const int slot = processor.hubSlot;
    processor.hubSlot = -1; // analysis and loudness only
    auto buffer = testBlock();
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::ClobberMemory();
    }
    processor.hubSlot = slot;
}
BENCHMARK (BM_ProcessBlockWithoutSlot);

void BM_HubPublishAndAppend512 (benchmark::State& state)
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
        hub->publishSnapshot (slot, block);
        hub->appendFreeze (slot, block);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_HubPublishAndAppend512);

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
