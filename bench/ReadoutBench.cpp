// The measurement readout's message-thread work without a display: the snapshot copy taken under
// the snapshot mutex, the input assembly with the manual pick and the PHASE correlation, the
// readout engine, and the ALIGN decoration the overlay rebuilds on every hover paint. 16 traces of
// 2,048 columns, two of them marked.
//
// Goals: the whole refresh at most 0.25 ms median (it runs at every pointer move over the scope,
// about 125 a second, plus the strip's 10); the snapshot mutex held at most 0.1 ms per copy.
//
// Measured on the 8-core build VM under a load average of about 20 (median of 5 repetitions):
//   refresh, ALIGN with two marks / PHASE:     5.8 / 6.9 us
//   buildScenarioReadout alone (FL offset):    6.9 us
//   snapshot copy, whole / PHASE columns only: 14 / 1.3 us
//   ALIGN decoration, build and draw steps:    3.8 us

#include "layers/aggregator/logic/AlignScopeDecor.h"
#include "layers/aggregator/logic/ReadoutInputAssembly.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
using namespace lumenoid;

constexpr int kColumns = 2048;

AlignTraceSnapshot sixteenTraces()
{
    AlignTraceSnapshot s;
    s.valid = true;
    s.traceCount = AlignTraceSnapshot::kMaxTraces;
    s.visibleSamples = 96000;
    for (int i = 0; i < s.traceCount; ++i)
    {
        s.slots[(size_t) i] = i;
        s.colours[(size_t) i] = 0xff000000u | (std::uint32_t) (i * 0x0f0f0f);
        s.gains[(size_t) i] = 1.0f;
        auto& peaks = s.peaks[(size_t) i];
        auto& env = s.lowEnvelope[(size_t) i];
        peaks.resize ((size_t) kColumns);
        env.resize ((size_t) kColumns);
        for (int c = 0; c < kColumns; ++c)
        {
            peaks[(size_t) c] = (float) std::sin (c * 0.07 + i);
            env[(size_t) c] = (float) std::fabs (std::sin (c * 0.01 + i));
        }
    }
    for (size_t k = 0; k < (size_t) AlignTraceSnapshot::kLowPassTraces; ++k)
        s.lowPassPeaks[k].assign (s.peaks[k].begin(), s.peaks[k].end());
    return s;
}

// Marks a quarter of the way across the plot, 0.25 % of it apart (samples on the capture axis).
const AlignMarkerMap kTwoMarks { { 0, { true, true, 0.25 * 95999.0 } }, { 1, { true, true, 0.2525 * 95999.0 } } };

ReadoutSources sourcesFor (MeasurementScenario scenario)
{
    ReadoutSources src;
    src.scenario = scenario;
    src.daw = MeasurementDaw::Logic;
    src.frozen = true;
    static const juce::String names[] = { "Kick", "Bass", "Track 3" };
    src.hubName = [] (int slot) { return names[slot % 3]; };
    src.polarityInverted = [] (int slot) { return slot == 1; };
    return src;
}

/** One readout refresh without the strip: light copy, assembly, engine, completion. */
void refresh (benchmark::State& state, MeasurementScenario scenario)
{
    const auto published = sixteenTraces();
    AlignTraceSnapshot copy;
    PhaseCorrelationSmoother smoother;
    const auto src = sourcesFor (scenario);
    const AlignSnapshotParts parts { false, false, scenario == MeasurementScenario::Phase };
    std::uint32_t now = 1;
    for (auto _ : state)
    {
        copyAlignSnapshot (published, copy, parts);
        const auto in = assembleScenarioReadoutInput (src, copy, kTwoMarks, smoother, now += 100);
        auto model = buildScenarioReadout (in);
        completeReadoutModel (model, 0, true, 1);
        benchmark::DoNotOptimize (model);
    }
}

void BM_ReadoutRefreshAlign (benchmark::State& state) { refresh (state, MeasurementScenario::Align); }
void BM_ReadoutRefreshPhase (benchmark::State& state) { refresh (state, MeasurementScenario::Phase); }

void BM_BuildScenarioReadout (benchmark::State& state)
{
    ScenarioReadoutInput in;
    in.scenario = MeasurementScenario::Align;
    in.daw = MeasurementDaw::FL;
    in.frozen = in.tracesReady = true;
    in.pick.status = 2;
    in.pick.offsetSamples = 240;
    in.pick.offsetMs = 5.0;
    in.earlierName = "Kick";
    in.laterName = "Bass";
    in.laneCount = 2;
    for (auto _ : state)
        benchmark::DoNotOptimize (buildScenarioReadout (in));
}

/** The snapshot copy under the mutex: whole (every vector) against the parts a reader needs. */
void BM_SnapshotCopy (benchmark::State& state)
{
    const auto published = sixteenTraces();
    AlignTraceSnapshot copy;
    const bool whole = state.range (0) != 0;
    for (auto _ : state)
    {
        if (whole)
            copy = published;
        else
            copyAlignSnapshot (published, copy, { false, false, true });
        benchmark::DoNotOptimize (copy);
    }
    state.SetLabel (whole ? "whole" : "phase columns only");
}

void BM_AlignDecor (benchmark::State& state)
{
    const auto published = sixteenTraces();
    ScopeTimebaseView tb;
    tb.frozen = true;
    tb.mode = 1;
    fillScopePlotLayout (tb, 840, 600);
    AlignTraceSnapshot copy;
    const auto plot = alignDecorPlot (tb, 840, 600);
    const juce::String name ("Kick");
    for (auto _ : state)
    {
        copyAlignSnapshot (published, copy, {});
        const auto d = buildAlignScopeDecor (
            copy, tb, kTwoMarks, [&] (int) { return name; }, 0.5f);
        const auto items = paintAlignScopeDecor (d, plot, 1, 16, [] (const juce::String& s) { return 6.0f * (float) s.length(); });
        benchmark::DoNotOptimize (items);
    }
}
} // namespace

BENCHMARK (BM_ReadoutRefreshAlign)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_ReadoutRefreshPhase)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_BuildScenarioReadout)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_SnapshotCopy)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (BM_AlignDecor)->Unit (benchmark::kMicrosecond)->Repetitions (5)->ReportAggregatesOnly (true);
