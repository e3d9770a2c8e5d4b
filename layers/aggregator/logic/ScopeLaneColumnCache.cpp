#include "layers/aggregator/logic/ScopeLaneColumnCache.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace lumenoid
{
namespace
{
constexpr int kPeakBlocks = ScopeLaneColumnCache::kCapacity / ScopeLaneColumnCache::kBlockSize;
constexpr int kEnvelopeBlocks = ScopeLaneColumnCache::kCapacity / ScopeLaneColumnCache::kEnvelopeBlockSize;
constexpr std::uint64_t kPeakBlock = ScopeLaneColumnCache::kBlockSize;
constexpr std::uint64_t kEnvelopeBlock = ScopeLaneColumnCache::kEnvelopeBlockSize;
constexpr int kEnvelopeSpans = ScopeLaneColumnCache::kCapacity / ScopeLaneColumnCache::kEnvelopeSpanSize;
constexpr std::uint64_t kBlocksPerSpan = ScopeLaneColumnCache::kEnvelopeSpanSize / ScopeLaneColumnCache::kEnvelopeBlockSize;

/** The first of the n samples at x whose magnitude is the largest (NaNs never are), or 0 when
    every one is NaN. */
float firstLargest (const float* x, int n) noexcept
{
    float largest = -1.0f;
    int j = 0;
#if defined(__SSE2__)
    // (max (a, b) keeps b when a is NaN, as a > b does.)
    const __m128 sign = _mm_set1_ps (-0.0f);
    __m128 m = _mm_set1_ps (-1.0f);
    for (; j + 4 <= n; j += 4)
        m = _mm_max_ps (_mm_andnot_ps (sign, _mm_loadu_ps (x + j)), m);
    m = _mm_max_ps (m, _mm_shuffle_ps (m, m, _MM_SHUFFLE (1, 0, 3, 2)));
    m = _mm_max_ps (m, _mm_shuffle_ps (m, m, _MM_SHUFFLE (2, 3, 0, 1)));
    largest = _mm_cvtss_f32 (m);
#endif
    for (; j < n; ++j)
        if (std::fabs (x[j]) > largest)
            largest = std::fabs (x[j]);
    if (largest >= 0.0f)
        for (j = 0; j < n; ++j)
            if (std::fabs (x[j]) == largest)
                return x[j];
    return 0.0f;
}

/** An inner column boundary moved to the nearest multiple of `grid`; both neighbours round alike. */
constexpr std::uint64_t snapped (std::uint64_t index, std::uint64_t grid) noexcept
{
    return (index + grid / 2) / grid * grid;
}

/** Absolute samples [begin, end) of column i of the stretch; with a grid (not 0), the inner
    boundaries moved to its nearest multiple (the stretch's own edges stay). */
struct ColumnRange
{
    std::uint64_t begin = 0, end = 0;
};
ColumnRange columnRange (std::uint64_t firstSample, int sampleCount, int columnCount, int i, std::uint64_t grid) noexcept
{
    const auto span = columnSpanOf (i, sampleCount, columnCount);
    ColumnRange r { firstSample + (std::uint64_t) span.begin, firstSample + (std::uint64_t) span.end };
    if (grid != 0)
    {
        if (i > 0)
            r.begin = snapped (r.begin, grid);
        if (i < columnCount - 1)
            r.end = snapped (r.end, grid);
    }
    return r;
}
} // namespace

void ScopeLaneColumnCache::reset (std::uint64_t newNextIndex, double sampleRate)
{
    if (peakBlocks.empty())
    {
        peakBlocks.assign ((size_t) kPeakBlocks, 0.0f);
        lowPassBlocks.assign ((size_t) kPeakBlocks, 0.0f);
        envelopeBlocks.assign ((size_t) kEnvelopeBlocks, 0.0f);
        envelopeSpans.assign ((size_t) kEnvelopeSpans, 0.0f);
        checkpoints.assign ((size_t) (kCapacity / kCheckpointInterval), LowEndEnvelopeFilter::State {});
    }
    nextIndex = resetIndex = newNextIndex;
    filter.setSampleRate (sampleRate);

    // The blocks the next sample falls into may start mid-block: give them clean summaries.
    const auto pos = (size_t) (nextIndex % kCapacity);
    peakBlocks[pos / kBlockSize] = 0.0f;
    lowPassBlocks[pos / kBlockSize] = 0.0f;
    blockMagnitude = -1.0f;
    lowPassMagnitude = -1.0f;
    envelopeBlocks[pos / kEnvelopeBlockSize] = 0.0f;
    envelopeSpans[pos / kEnvelopeSpanSize] = 0.0f;
}

std::uint64_t ScopeLaneColumnCache::firstIndex() const noexcept
{
    const auto windowStart = nextIndex > (std::uint64_t) kWindow ? nextIndex - (std::uint64_t) kWindow : 0;
    return std::max (resetIndex, windowStart);
}

inline void ScopeLaneColumnCache::push (float v) noexcept
{
    const auto pos = (size_t) (nextIndex % kCapacity);
    float& peak = peakBlocks[pos / kBlockSize];
    float& lowPassPeak = lowPassBlocks[pos / kBlockSize];
    if (pos % kBlockSize == 0)
    {
        peak = 0.0f;
        blockMagnitude = -1.0f;
        lowPassPeak = 0.0f;
        lowPassMagnitude = -1.0f;
    }
    // Strictly greater: among equal magnitudes the earliest sample keeps the block. NaN never wins.
    const float magnitude = std::fabs (v);
    if (magnitude > blockMagnitude)
    {
        blockMagnitude = magnitude;
        peak = v;
    }

    if (pos % kCheckpointInterval == 0)
        checkpoints[pos / kCheckpointInterval] = filter.getState();
    float lp = 0.0f;
    const float e = filter.process (v, lp);
    if (std::fabs (lp) > lowPassMagnitude)
    {
        lowPassMagnitude = std::fabs (lp);
        lowPassPeak = lp;
    }
    float& envelope = envelopeBlocks[pos / kEnvelopeBlockSize];
    envelope = pos % kEnvelopeBlockSize == 0 ? e : std::max (envelope, e);
    float& span = envelopeSpans[pos / kEnvelopeSpanSize];
    span = pos % kEnvelopeSpanSize == 0 ? e : std::max (span, e);
    ++nextIndex;
}

void ScopeLaneColumnCache::appendStereo (const float* left, const float* right, int n) noexcept
{
    if (! isReady() || left == nullptr)
        return;
    if (right == nullptr)
        appendMono (left, n);
    else
        for (int i = 0; i < n; ++i)
            push ((left[i] + right[i]) * 0.5f);
}

void ScopeLaneColumnCache::appendMono (const float* v, int n) noexcept
{
    if (! isReady() || v == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        push (v[i]);
}

//==============================================================================
void ScopeLaneColumnCache::peakOfSamples (const SampleSource& source, std::uint64_t begin, std::uint64_t end,
                                          float& value, float& magnitude) const noexcept
{
    float chunk[SampleSource::kMaxRead];
    while (begin < end)
    {
        const int n = (int) std::min<std::uint64_t> (end - begin, (std::uint64_t) SampleSource::kMaxRead);
        source.read (begin, n, chunk);
        for (int k = 0; k < n; ++k)
        {
            if (std::fabs (chunk[k]) > magnitude)
            {
                value = chunk[k];
                magnitude = std::fabs (chunk[k]);
            }
        }
        begin += (std::uint64_t) n;
    }
}

void ScopeLaneColumnCache::peakOfSpan (const SampleSource& source, std::uint64_t begin, std::uint64_t end,
                                       float& value, float& magnitude) const noexcept
{
    const auto firstFull = (begin + kPeakBlock - 1) / kPeakBlock * kPeakBlock;
    const auto lastFull = end / kPeakBlock * kPeakBlock;
    if (firstFull >= lastFull)
    {
        peakOfSamples (source, begin, end, value, magnitude); // no whole block inside
        return;
    }

    // Partial blocks from the samples, whole ones from their summaries, in order so that the
    // earliest of equal magnitudes wins. Every whole block inside the stretch has been completed.
    peakOfSamples (source, begin, firstFull, value, magnitude);
    auto b = (size_t) ((firstFull / kPeakBlock) % (std::uint64_t) kPeakBlocks);
    for (auto k = firstFull; k < lastFull; k += kPeakBlock)
    {
        const float v = peakBlocks[b];
        if (std::fabs (v) > magnitude)
        {
            value = v;
            magnitude = std::fabs (v);
        }
        if (++b == (size_t) kPeakBlocks)
            b = 0;
    }
    peakOfSamples (source, lastFull, end, value, magnitude);
}

void ScopeLaneColumnCache::exactPeaks (const SampleSource& source, std::uint64_t firstSample, int sampleCount,
                                       float gain, float* peaksOut, int columnCount) const noexcept
{
    // Narrow columns read every sample: stream the stretch through a window that always holds a
    // whole column (columns are narrower than kExactColumnWidth, and their starts never go back).
    constexpr int kWindowSamples = 8 * SampleSource::kMaxRead;
    static_assert (kWindowSamples >= kExactColumnWidth);
    float window[kWindowSamples];
    std::int64_t windowStart = 0, windowEnd = 0; // relative to firstSample

    for (int i = 0; i < columnCount; ++i)
    {
        const auto span = columnSpanOf (i, sampleCount, columnCount);
        float value = 0.0f;
        if (span.begin < span.end)
        {
            if (span.begin < windowStart || span.end > windowEnd)
            {
                windowStart = span.begin;
                windowEnd = std::min<std::int64_t> (span.begin + kWindowSamples, sampleCount);
                for (auto k = windowStart; k < windowEnd; k += SampleSource::kMaxRead)
                    source.read (firstSample + (std::uint64_t) k,
                                 (int) std::min<std::int64_t> (windowEnd - k, SampleSource::kMaxRead),
                                 window + (k - windowStart));
            }
            value = firstLargest (window + (span.begin - windowStart), (int) (span.end - span.begin));
        }
        peaksOut[i] = value * gain;
    }
}

float ScopeLaneColumnCache::envelopeOfSpan (std::uint64_t begin, std::uint64_t end) const noexcept
{
    // The blocks the span touches; with snapped boundaries that is exactly the blocks it covers,
    // but at the two ends of a stretch, whose edges are not on the grid.
    // Whole coarse spans inside are read from their own summaries (the largest value is the same).
    auto k = begin / kEnvelopeBlock;
    const auto endBlock = (end + kEnvelopeBlock - 1) / kEnvelopeBlock;
    float envelope = 0.0f;
    auto blocksUpTo = [&] (std::uint64_t stop) {
        for (; k < stop; ++k)
            envelope = std::max (envelope, envelopeBlocks[(size_t) (k % (std::uint64_t) kEnvelopeBlocks)]);
    };
    const auto firstSpan = (k + kBlocksPerSpan - 1) / kBlocksPerSpan, endSpan = endBlock / kBlocksPerSpan;
    if (firstSpan < endSpan)
    {
        blocksUpTo (firstSpan * kBlocksPerSpan);
        for (auto sp = firstSpan; sp < endSpan; ++sp)
            envelope = std::max (envelope, envelopeSpans[(size_t) (sp % (std::uint64_t) kEnvelopeSpans)]);
        k = endSpan * kBlocksPerSpan;
    }
    blocksUpTo (endBlock);
    return envelope;
}

bool ScopeLaneColumnCache::exactEnvelopes (const SampleSource& source, std::uint64_t firstSample, int sampleCount,
                                           float gain, float* envelopeOut, int columnCount) const noexcept
{
    // Where the filter stood before the stretch: the last checkpoint before it, or at rest where
    // the cache was reset (a checkpoint older than the reset belongs to another stream).
    auto start = firstSample / (std::uint64_t) kCheckpointInterval * (std::uint64_t) kCheckpointInterval;
    LowEndEnvelopeFilter run = filter;
    if (start >= resetIndex)
        run.setState (checkpoints[(size_t) ((start % kCapacity) / kCheckpointInterval)]);
    else
    {
        start = resetIndex;
        run.reset();
    }
    if (start < source.firstReadable())
        return false;

    float chunk[SampleSource::kMaxRead];
    for (auto k = start; k < firstSample;)
    {
        const int n = (int) std::min<std::uint64_t> (firstSample - k, (std::uint64_t) SampleSource::kMaxRead);
        source.read (k, n, chunk);
        for (int j = 0; j < n; ++j)
            run.process (chunk[j]);
        k += (std::uint64_t) n;
    }

    // The stretch's envelopes in a window that always holds a whole column (columns are narrower
    // than kEnvelopeBlockSize here, and their starts never go back); each sample is fed once.
    constexpr int kWindowSamples = 8 * SampleSource::kMaxRead;
    float window[kWindowSamples];
    std::int64_t windowStart = 0, fed = 0; // relative to firstSample; envelopes [windowStart, fed) are held
    const float envelopeGain = std::fabs (gain);
    for (int i = 0; i < columnCount; ++i)
    {
        const auto span = columnSpanOf (i, sampleCount, columnCount);
        if (span.end > windowStart + kWindowSamples)
        {
            const auto keep = std::max<std::int64_t> (fed - span.begin, 0);
            std::copy (window + (fed - keep - windowStart), window + (fed - windowStart), window);
            windowStart = fed - keep;
        }
        while (fed < span.end)
        {
            const int n = (int) std::min<std::int64_t> ({ span.end - fed, (std::int64_t) SampleSource::kMaxRead,
                                                          windowStart + kWindowSamples - fed });
            source.read (firstSample + (std::uint64_t) fed, n, chunk);
            for (int j = 0; j < n; ++j)
                window[fed - windowStart + j] = run.process (chunk[j]);
            fed += n;
        }
        float envelope = 0.0f;
        for (auto j = span.begin; j < span.end; ++j)
            envelope = std::max (envelope, window[j - windowStart]);
        envelopeOut[i] = envelope * envelopeGain;
    }
    return true;
}

void ScopeLaneColumnCache::freshEnvelopes (const SampleSource& source, std::uint64_t firstSample, int sampleCount,
                                           float gain, float* envelopeOut, int columnCount) const noexcept
{
    float samples[kMaxFreshEnvelopeSamples];
    for (int k = 0; k < sampleCount; k += SampleSource::kMaxRead)
        source.read (firstSample + (std::uint64_t) k, std::min (sampleCount - k, SampleSource::kMaxRead), samples + k);
    lowEndEnvelopeColumns ([&samples] (std::int64_t j) { return samples[j]; }, sampleCount, gain, columnCount, 0,
                           columnCount, filter.getSampleRate(), [envelopeOut] (int i, float v) { envelopeOut[i] = v; });
}

void ScopeLaneColumnCache::lowPassColumns (std::uint64_t firstSample, int sampleCount, float gain, float* lowPassOut,
                                           int columnCount) const noexcept
{
    // The 16-sample blocks each column touches; columns of a block or more take their inner
    // boundaries from the block grid, so that neighbours do not share a block. In block order, the
    // earliest of equal magnitudes wins, as in the peak columns.
    const bool onGrid = (std::uint64_t) sampleCount >= (std::uint64_t) columnCount * kPeakBlock;
    for (int i = 0; i < columnCount; ++i)
    {
        const auto [begin, end] = columnRange (firstSample, sampleCount, columnCount, i, onGrid ? kPeakBlock : 0);
        float value = 0.0f, magnitude = -1.0f;
        const auto endBlock = (end + kPeakBlock - 1) / kPeakBlock;
        for (auto k = begin / kPeakBlock; begin < end && k < endBlock; ++k)
        {
            const float v = lowPassBlocks[(size_t) (k % (std::uint64_t) kPeakBlocks)];
            if (std::fabs (v) > magnitude)
            {
                value = v;
                magnitude = std::fabs (v);
            }
        }
        lowPassOut[i] = value * gain;
    }
}

bool ScopeLaneColumnCache::computeColumns (const SampleSource& source, std::uint64_t firstSample, int sampleCount,
                                           float gain, float* peaksOut, float* envelopeOut, int columnCount,
                                           bool exactNarrowEnvelopes, float* lowPassOut) const noexcept
{
    if (! isReady() || columnCount <= 0 || sampleCount < 0)
        return false;
    if (firstSample < firstIndex() || firstSample + (std::uint64_t) sampleCount > nextIndex)
        return false;

    if (lowPassOut != nullptr)
        lowPassColumns (firstSample, sampleCount, gain, lowPassOut, columnCount);

    const auto columns = (std::uint64_t) columnCount, count = (std::uint64_t) sampleCount;
    if (peaksOut != nullptr)
    {
        if (count < columns * (std::uint64_t) kExactColumnWidth)
        {
            exactPeaks (source, firstSample, sampleCount, gain, peaksOut, columnCount);
        }
        else
        {
            // Wide columns take their inner boundaries from the block grid: their samples are then
            // read only at the two ends of the stretch, and a frame touches little more than the summaries.
            for (int i = 0; i < columnCount; ++i)
            {
                const auto [begin, end] = columnRange (firstSample, sampleCount, columnCount, i, kPeakBlock);
                float value = 0.0f, magnitude = -1.0f;
                if (begin < end)
                    peakOfSpan (source, begin, end, value, magnitude);
                peaksOut[i] = value * gain;
            }
        }
    }

    if (envelopeOut != nullptr)
    {
        const bool onGrid = count >= columns * kEnvelopeBlock;
        if (exactNarrowEnvelopes && count < columns && sampleCount <= kMaxFreshEnvelopeSamples)
        {
            freshEnvelopes (source, firstSample, sampleCount, gain, envelopeOut, columnCount);
            return true;
        }
        if (! onGrid && exactNarrowEnvelopes && exactEnvelopes (source, firstSample, sampleCount, gain, envelopeOut, columnCount))
            return true;
        const float envelopeGain = std::fabs (gain);
        for (int i = 0; i < columnCount; ++i)
        {
            const auto [begin, end] = columnRange (firstSample, sampleCount, columnCount, i, onGrid ? kEnvelopeBlock : 0);
            envelopeOut[i] = begin < end ? envelopeOfSpan (begin, end) * envelopeGain : 0.0f;
        }
    }
    return true;
}
} // namespace lumenoid
