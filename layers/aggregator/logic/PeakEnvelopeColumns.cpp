/*
 * Reduces a stretch of one or two channels to display columns, either as signed peaks or as a
 * low-end envelope. Both reductions start with the same preparation, which rejects unusable
 * arguments, moves the channel pointers to the start of the stretch and clips the column range to
 * the entries the output has. They then walk the columns, whose sample ranges come from
 * columnSpanOf. The output is never resized, and entries outside the clipped range keep their old
 * values.
 */
#include "layers/aggregator/logic/PeakEnvelopeColumns.h"

#include "layers/aggregator/logic/LowEndEnvelopeFilter.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
/** Shared checks of both reductions; reports the columns that exist in `out` and the sample source. */
struct StretchSource
{
    const float* left = nullptr;
    const float* right = nullptr; // null: the left sample alone
    int firstWritable = 0;        // columns [firstWritable, endWritable) exist in the output
    int endWritable = 0;

    float valueAt (std::int64_t index) const noexcept
    {
        return right != nullptr ? (left[index] + right[index]) * 0.5f : left[index];
    }
};

bool prepareStretch (const std::vector<float>& left, const std::vector<float>& right, int sampleCount,
                     const std::vector<float>& out, int firstColumn, int columnCount, int firstSample,
                     StretchSource& source) noexcept
{
    if (columnCount <= 0 || sampleCount < 0 || firstSample < 0)
        return false;
    const auto needed = (std::uint64_t) firstSample + (std::uint64_t) sampleCount;
    if ((std::uint64_t) left.size() < needed)
        return false;
    source.left = left.data() + firstSample;
    // The right channel is used for the whole stretch or not at all, so valueAt needs no bounds
    // check per sample.
    source.right = (std::uint64_t) right.size() < needed ? nullptr : right.data() + firstSample;
    const auto room = (std::int64_t) out.size() - (std::int64_t) firstColumn;
    // With firstColumn -3, 10 columns and 5 output entries, room is 8: columns 3 to 7 are writable
    // and land in out[0] to out[4].
    source.firstWritable = firstColumn < 0 ? (int) std::min ((std::int64_t) columnCount, -(std::int64_t) firstColumn) : 0;
    source.endWritable = (int) std::clamp (room, (std::int64_t) 0, (std::int64_t) columnCount);
    return true;
}
} // namespace

void decimatePeakInto (const std::vector<float>& left, const std::vector<float>& right,
                       int sampleCount, float gain, std::vector<float>& out,
                       int firstColumn, int columnCount, int firstSample) noexcept
{
    StretchSource source;
    if (! prepareStretch (left, right, sampleCount, out, firstColumn, columnCount, firstSample, source))
        return;

    for (int i = source.firstWritable; i < source.endWritable; ++i)
    {
        const auto span = columnSpanOf (i, sampleCount, columnCount);
        float value = 0.0f, magnitude = -1.0f;
        for (auto j = span.begin; j < span.end; ++j)
        {
            const float v = source.valueAt (j);
            // Strictly greater, so in a column holding 0.5 then -0.5 the first one stays and the
            // result is positive.
            if (std::fabs (v) > magnitude)
            {
                value = v;
                magnitude = std::fabs (v);
            }
        }
        out[(size_t) (firstColumn + i)] = value * gain;
    }
}

// Unlike the peak reduction, the gain goes in ahead of the filter, and the loop starts at column 0
// even when firstWritable is higher, so columns clipped off on the left still cost time.
void lowEndEnvelopeInto (const std::vector<float>& left, const std::vector<float>& right,
                         int sampleCount, float gain, std::vector<float>& out,
                         int firstColumn, int columnCount, int firstSample, double sampleRate) noexcept
{
    StretchSource source;
    if (! prepareStretch (left, right, sampleCount, out, firstColumn, columnCount, firstSample, source))
        return;

    // Columns before the output's first entry still run through the filter: they shape its state.
    lowEndEnvelopeColumns ([&source] (std::int64_t j) { return source.valueAt (j); }, sampleCount, gain, columnCount,
                           source.firstWritable, source.endWritable, sampleRate,
                           [&out, firstColumn] (int i, float v) { out[(size_t) ((std::int64_t) firstColumn + i)] = v; });
}
} // namespace lumenoid
