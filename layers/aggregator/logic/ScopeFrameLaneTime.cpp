#include "layers/aggregator/logic/ScopeFrameLaneTime.h"

#include "layers/aggregator/logic/PeakEnvelopeColumns.h"

#include <algorithm>
#include <cmath>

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

void ScopeFrameLaneTime::reduceAvailable (const ScopeLaneColumnCache& cache, const ScopeLaneColumnCache::SampleSource& source,
                                          std::uint64_t availableBegin,
                                          std::uint64_t availableEnd, std::int64_t first, std::int64_t count, float gain,
                                          float* peaks, float* envelope, int columns, bool exactNarrowEnvelopes,
                                          float* lowPass) noexcept
{
    if (columns <= 0 || count <= 0)
        return;
    const auto begin = (std::int64_t) std::max (availableBegin, cache.firstIndex());
    const auto end = (std::int64_t) std::min (availableEnd, cache.endIndex());
    if (first >= begin && first + count <= end)
    {
        cache.computeColumns (source, (std::uint64_t) first, (int) count, gain, peaks, envelope, columns, exactNarrowEnvelopes, lowPass);
        return;
    }

    // Column by column over the part that exists, with the column layout of the whole stretch
    // (wide columns take their inner boundaries from the cache's block grid, as computeColumns does).
    constexpr std::int64_t kBlock = ScopeLaneColumnCache::kBlockSize;
    const bool snapToBlocks = count >= (std::int64_t) columns * ScopeLaneColumnCache::kExactColumnWidth;
    auto snap = [] (std::int64_t index) { return index >= 0 ? (index + kBlock / 2) / kBlock * kBlock : index; };
    for (int i = 0; i < columns; ++i)
    {
        const auto span = columnSpanOf (i, count, columns);
        auto from = first + span.begin, to = first + span.end;
        if (snapToBlocks)
        {
            if (i > 0)
                from = snap (from);
            if (i < columns - 1)
                to = snap (to);
        }
        from = std::max (from, begin);
        to = std::min (to, end);
        if (from < to)
            cache.computeColumns (source, (std::uint64_t) from, (int) (to - from), gain,
                                  peaks != nullptr ? peaks + i : nullptr, envelope != nullptr ? envelope + i : nullptr, 1,
                                  exactNarrowEnvelopes, lowPass != nullptr ? lowPass + i : nullptr);
    }
}
} // namespace lumenoid
