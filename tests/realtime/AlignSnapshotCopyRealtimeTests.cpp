#include "RenderThreadGuard.h"

#include "layers/aggregator/logic/AlignMarkers.h"

#include <gtest/gtest.h>

using lumenoid::test::RenderThreadGuard;

namespace lumenoid
{
namespace
{
AlignTraceSnapshot published (float level)
{
    AlignTraceSnapshot s;
    s.valid = true;
    s.traceCount = AlignTraceSnapshot::kMaxTraces;
    for (size_t i = 0; i < (size_t) s.traceCount; ++i)
    {
        s.peaks[i].assign (2048, level);
        s.lowEnvelope[i].assign (2048, level);
    }
    for (auto& v : s.lowPassPeaks)
        v.assign (2048, level);
    return s;
}

// The readers copy the snapshot under its mutex into storage kept between calls: once that storage
// has grown, a copy must not touch the heap, so the mutex is held for the copy alone.
TEST (AlignSnapshotCopyRealtime, WarmCopiesDoNotAllocate)
{
    if (! RenderThreadGuard::isAvailable())
        GTEST_SKIP() << "allocation counting is off in sanitizer builds";
    const auto a = published (0.5f), b = published (-0.25f);
    AlignTraceSnapshot kept;
    copyAlignSnapshot (a, kept, { true, true, true });

    RenderThreadGuard guard;
    copyAlignSnapshot (b, kept, { true, true, true });
    copyAlignSnapshot (a, kept, { false, false, true });
    copyAlignSnapshot (b, kept, { true, true, true });
    EXPECT_EQ (guard.newCalls() + guard.mallocCalls(), 0);
    EXPECT_EQ (kept.peaks[15][2047], -0.25f);
}
} // namespace
} // namespace lumenoid
