#include "layers/aggregator/logic/ScopeFrameLaneTime.h"

#include "layers/aggregator/logic/PeakEnvelopeColumns.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace lumenoid
{
std::uint64_t ScopeFrameLaneTime::endIndexAt (const AudioDataSnapshot& lane, double nowPpq, double samplesPerBeat,
                                              double rate, std::uint64_t newest) noexcept
{
    if (lane.timedRingEnd == 0)
        return newest;
    const double offset = (nowPpq - lane.timedPpq) * samplesPerBeat;
    if (! (std::fabs (offset) <= kMaxSkewSeconds * rate)) // NaN too
        return newest;
    const auto end = (std::int64_t) lane.timedRingEnd + std::llround (offset);
    return end > 0 ? (std::uint64_t) end : 0;
}

ColumnRun ScopeFrameLaneTime::reduceAvailable (const ScopeLaneColumnCache& cache, const ScopeLaneColumnCache::SampleSource& source,
                                               std::uint64_t availableBegin,
                                               std::uint64_t availableEnd, std::int64_t first, std::int64_t count, float gain,
                                               float* peaks, float* envelope, int columns, bool exactNarrowEnvelopes,
                                               float* lowPass) noexcept
{
    if (columns <= 0 || count <= 0)
        return {};
    const auto begin = (std::int64_t) std::max (availableBegin, cache.firstIndex());
    const auto end = (std::int64_t) std::min (availableEnd, cache.endIndex());
    // Low-pass summaries may be known from a later sample than the others (a cache that has just
    // started keeping them again): their columns count as held only from there.
    const auto lowPassBegin = std::max (begin, (std::int64_t) cache.lowPassFirstIndex());
    if (first >= begin && first + count <= end)
    {
        const bool lowPassWhole = lowPass == nullptr || first >= lowPassBegin;
        cache.computeColumns (source, (std::uint64_t) first, (int) count, gain, peaks, envelope, columns, exactNarrowEnvelopes,
                              lowPassWhole ? lowPass : nullptr);
        if (lowPassWhole)
            return { 0, columns };
        return reduceAvailable (cache, source, (std::uint64_t) lowPassBegin, availableEnd, first, count, gain, nullptr, nullptr,
                                columns, exactNarrowEnvelopes, lowPass);
    }

    // Column by column over the part that exists, with the column layout of the whole stretch:
    // wide columns take their inner boundaries from the cache's block grid, as computeColumns does
    // (peak and envelope columns from kExactColumnWidth samples, low-pass columns from one block).
    constexpr std::int64_t kBlock = ScopeLaneColumnCache::kBlockSize;
    const bool peaksOnGrid = count >= (std::int64_t) columns * ScopeLaneColumnCache::kExactColumnWidth;
    const bool lowPassOnGrid = count >= (std::int64_t) columns * kBlock;
    auto snap = [] (std::int64_t index) { return index >= 0 ? (index + kBlock / 2) / kBlock * kBlock : index; };
    auto stretchOf = [&] (int i, bool onGrid) {
        const auto span = columnSpanOf (i, count, columns);
        std::pair<std::int64_t, std::int64_t> r { first + span.begin, first + span.end };
        if (onGrid && i > 0)
            r.first = snap (r.first);
        if (onGrid && i < columns - 1)
            r.second = snap (r.second);
        return r;
    };
    // What exists is one stretch, so the columns that get all their samples are one run too.
    ColumnRun whole { columns, 0 };
    for (int i = 0; i < columns; ++i)
    {
        const auto [lowFrom, lowTo] = stretchOf (i, lowPassOnGrid);
        if (lowFrom >= lowPassBegin && lowTo <= end && lowFrom < lowTo)
            whole = { std::min (whole.begin, i), i + 1 };

        auto [from, to] = stretchOf (i, peaksOnGrid);
        from = std::max (from, begin);
        to = std::min (to, end);
        if (from < to && (peaks != nullptr || envelope != nullptr))
            cache.computeColumns (source, (std::uint64_t) from, (int) (to - from), gain,
                                  peaks != nullptr ? peaks + i : nullptr, envelope != nullptr ? envelope + i : nullptr, 1,
                                  exactNarrowEnvelopes);

        const auto lowBegin = std::max (lowFrom, lowPassBegin), lowEnd = std::min (lowTo, end);
        if (lowPass != nullptr && lowBegin < lowEnd)
            cache.computeColumns (source, (std::uint64_t) lowBegin, (int) (lowEnd - lowBegin), gain, nullptr, nullptr, 1,
                                  exactNarrowEnvelopes, lowPass + i);
    }
    return whole.isEmpty() ? ColumnRun {} : whole;
}
} // namespace lumenoid
