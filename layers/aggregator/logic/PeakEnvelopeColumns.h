#pragma once

#include "layers/aggregator/logic/LowEndEnvelopeFilter.h"
#include "platform/Realtime.h"

#include <cmath>

#include <cstdint>
#include <vector>

namespace lumenoid
{
/** The samples of one display column: [begin, end) relative to the first sample of the stretch.
    begin >= end means the column has no samples. */
struct ColumnSpan
{
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

/** Column i of `numSamples` samples spread over `numColumns` columns: begin = floor(i*N/M),
    end = min(max(begin + 1, floor((i+1)*N/M)), N). With fewer samples than columns a sample
    belongs to several neighbouring columns. Products are 64-bit unsigned; M must be above 0. */
inline ColumnSpan columnSpanOf (std::int64_t i, std::int64_t numSamples, std::int64_t numColumns) noexcept
{
    const auto n = (std::uint64_t) numSamples, m = (std::uint64_t) numColumns, u = (std::uint64_t) i;
    const auto a = (std::int64_t) (u * n / m);
    const auto b = (std::int64_t) ((u + 1) * n / m);
    auto e = b > a + 1 ? b : a + 1;
    if (e > numSamples)
        e = numSamples;
    return { a, e };
}

/** The column loop of lowEndEnvelopeInto over any sample accessor: valueAt(j) is sample j of the
    stretch. Every column below endWritable feeds the filter (shaping its state); columns from
    firstWritable get out(i, value). */
template <typename ValueAt, typename Out>
void lowEndEnvelopeColumns (ValueAt&& valueAt, int sampleCount, float gain, int columnCount, int firstWritable,
                            int endWritable, double sampleRate, Out&& out) noexcept
{
    LowEndEnvelopeFilter filter (sampleRate);
    for (int i = 0; i < endWritable; ++i)
    {
        const auto span = columnSpanOf (i, sampleCount, columnCount);
        float peak = 0.0f;
        for (auto j = span.begin; j < span.end; ++j)
            peak = std::fmax (peak, filter.process (valueAt (j) * gain));
        if (i >= firstWritable)
            out (i, peak);
    }
}

/** Reduces samples [firstSample, firstSample + sampleCount) to `columnCount` signed peak columns:
    per column the sample of largest magnitude (the earliest among equals, with its sign) times
    `gain`; 0 for a column without samples. A sample is (left + right) * 0.5, or the left sample
    alone when `right` holds fewer than firstSample + sampleCount samples. Column i goes to
    out[firstColumn + i], only when that entry exists. Writes nothing when columnCount is 0 or
    below, sampleCount or firstSample is negative, or `left` is too short. NaN samples never win.
    [any thread] Never allocates. */
void decimatePeakInto (const std::vector<float>& left, const std::vector<float>& right,
                       int sampleCount, float gain, std::vector<float>& out,
                       int firstColumn, int columnCount, int firstSample) noexcept LUMENOID_NONBLOCKING;

/** The low-end envelope columns of the same stretch, laid out as decimatePeakInto: each column's
    samples (times `gain`) run through a fresh LowEndEnvelopeFilter at `sampleRate` Hz, column after
    column (a sample shared by two columns passes the filter twice), and the column keeps the
    largest envelope value reached after any of its samples; 0 for a column without samples.
    Same preconditions as decimatePeakInto. [any thread] Never allocates. */
void lowEndEnvelopeInto (const std::vector<float>& left, const std::vector<float>& right,
                         int sampleCount, float gain, std::vector<float>& out,
                         int firstColumn, int columnCount, int firstSample,
                         double sampleRate) noexcept LUMENOID_NONBLOCKING;
} // namespace lumenoid
