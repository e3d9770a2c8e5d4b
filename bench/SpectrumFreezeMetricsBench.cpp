// The freeze analysis of a full slot (16 traces of three rows), as a capture or a rebuild of the
// frozen list runs it on the frame thread. Goal: at most 167 us, 1 % of a 60 Hz frame.
//
// Measured on the 8-core build VM under a load average of 19 (5 repetitions): median 46.6 us,
// mean 48.9 us; under a load average of 25, median 88.7 us.

#include "layers/spectrum/logic/SpectrumFreezeMetrics.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
using namespace lumenoid;

/** 16 entries, each a harmonic series on its own fundamental over a sloping noise floor. */
std::unique_ptr<SpectrumFrozenSnapshot> makeSlot()
{
    auto slot = std::make_unique<SpectrumFrozenSnapshot>();
    for (int t = 0; t < SpectrumFrozenSnapshot::kMaxEntries; ++t)
    {
        auto& e = slot->entries[t];
        for (int i = 0; i < SpectrumColumns::kColumns; ++i)
        {
            float level = 0.35f - 0.0006f * (float) i + 0.01f * (float) std::sin (i * 0.37 + t);
            for (int h = 1; h <= 6; ++h)
            {
                const int column = 40 + 3 * t + (int) (55.4 * std::log2 ((double) h)); // 55.4 columns per octave
                level = std::max (level, 0.85f - 0.05f * (float) h - 0.02f * (float) std::abs (i - column));
            }
            for (int r = 0; r < 3; ++r)
                e.levels[r][i] = level;
        }
        e.red = 0.1f * (float) (t % 10);
        e.green = 0.5f;
        e.blue = 0.9f;
        std::snprintf (e.name, sizeof (e.name), "Track %d", t + 1);
        e.hubSlot = t;
        e.used = true;
    }
    slot->count = SpectrumFrozenSnapshot::kMaxEntries;
    slot->valid = true;
    return slot;
}

void BM_SpectrumFreezeMetrics16 (benchmark::State& state)
{
    const auto slot = makeSlot();
    for (auto _ : state)
    {
        auto metrics = SpectrumFreezeMetrics::computeFromSnapshot (*slot);
        benchmark::DoNotOptimize (metrics);
    }
}
BENCHMARK (BM_SpectrumFreezeMetrics16)->Unit (benchmark::kMicrosecond);
} // namespace
