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

/** The largest magnitude among the n values at x (NaNs never are), or -1 when there is none. */
float largestMagnitude (const float* x, int n) noexcept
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
    return largest;
}

/** Takes the n values at x, in order, into a running peak: the earliest value of largest
    magnitude replaces it when that magnitude is strictly greater than the running one (as a scan
    comparing each value in turn does). */
inline void mergeLargest (const float* x, int n, float& value, float& magnitude) noexcept
{
    const float largest = largestMagnitude (x, n);
    if (! (largest > magnitude))
        return;
    int j = 0;
#if defined(__SSE2__)
    const __m128 sign = _mm_set1_ps (-0.0f), wanted = _mm_set1_ps (largest);
    for (; j + 4 <= n; j += 4)
        if (const int found = _mm_movemask_ps (_mm_cmpeq_ps (_mm_andnot_ps (sign, _mm_loadu_ps (x + j)), wanted)); found != 0)
        {
            j += __builtin_ctz ((unsigned) found);
            break;
        }
#endif
    for (; j < n; ++j)
        if (std::fabs (x[j]) == largest)
        {
            value = x[j];
            magnitude = largest;
            return;
        }
}

/** The first of the n samples at x whose magnitude is the largest (NaNs never are), or 0 when
    every one is NaN. */
float firstLargest (const float* x, int n) noexcept
{
    float value = 0.0f, magnitude = -1.0f;
    mergeLargest (x, n, value, magnitude);
    return value;
}

/** The largest of `running` and the n values at x (NaNs never are; as std::max taken in turn). */
inline float mergeMax (const float* x, int n, float running) noexcept
{
    int j = 0;
#if defined(__SSE2__)
    // (max (a, b) keeps b when a is NaN, as std::max (b, a) does.)
    __m128 m = _mm_set1_ps (running);
    for (; j + 4 <= n; j += 4)
        m = _mm_max_ps (_mm_loadu_ps (x + j), m);
    m = _mm_max_ps (m, _mm_shuffle_ps (m, m, _MM_SHUFFLE (1, 0, 3, 2)));
    m = _mm_max_ps (m, _mm_shuffle_ps (m, m, _MM_SHUFFLE (2, 3, 0, 1)));
    running = _mm_cvtss_f32 (m);
#endif
    for (; j < n; ++j)
        running = std::max (running, x[j]);
    return running;
}

/** Runs fn (pointer, count) over the summaries [first, end) of a ring of `size` summaries, in
    order, as at most two contiguous pieces. */
template <typename Fn>
inline void forEachRingPiece (const float* ring, std::uint64_t size, std::uint64_t first, std::uint64_t end, Fn&& fn) noexcept
{
    if (first >= end)
        return;
    const auto begin = first % size;
    const auto n = end - first;
    const auto head = std::min (n, size - begin);
    fn (ring + begin, (int) head);
    if (head < n)
        fn (ring, (int) (n - head));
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
ColumnRange columnRange (std::uint64_t firstSample, ColumnSpan span, int columnCount, int i, std::uint64_t grid) noexcept
{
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

/** The spans of columnSpanOf for columns 0, 1, 2... in turn, stepping the quotient and remainder
    of i * N / M instead of dividing for every column. */
class ColumnWalk
{
public:
    ColumnWalk (int sampleCount, int columnCount) noexcept
        : n ((std::uint64_t) sampleCount), m ((std::uint64_t) columnCount), quotient (n / m), remainder (n % m) {}

    ColumnSpan next() noexcept
    {
        auto end = start + quotient;
        startRemainder += remainder;
        if (startRemainder >= m)
        {
            startRemainder -= m;
            ++end;
        }
        const ColumnSpan span { (std::int64_t) start, (std::int64_t) std::min (std::max (start + 1, end), n) };
        start = end;
        return span;
    }

private:
    std::uint64_t n, m, quotient, remainder;
    std::uint64_t start = 0, startRemainder = 0; // floor (i * N / M) and its remainder, for the next column i
};
} // namespace

void ScopeLaneColumnCache::reset (std::uint64_t newNextIndex, double sampleRate)
{
    if (peakBlocks.empty())
    {
        peakBlocks.assign ((size_t) kPeakBlocks, 0.0f);
        envelopeBlocks.assign ((size_t) kEnvelopeBlocks, 0.0f);
        envelopeSpans.assign ((size_t) kEnvelopeSpans, 0.0f);
        checkpoints.assign ((size_t) (kCapacity / kCheckpointInterval), LowEndEnvelopeFilter::State {});
    }
    if (lowPassKept && lowPassBlocks.empty())
        lowPassBlocks.assign ((size_t) kPeakBlocks, 0.0f);
    nextIndex = resetIndex = lowPassKnownFrom = newNextIndex;
    filter.setSampleRate (sampleRate);

    // The blocks the next sample falls into may start mid-block: give them clean summaries.
    const auto pos = (size_t) (nextIndex % kCapacity);
    peakBlocks[pos / kBlockSize] = 0.0f;
    if (lowPassKept)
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

std::uint64_t ScopeLaneColumnCache::lowPassFirstIndex() const noexcept
{
    return lowPassKept ? std::max (firstIndex(), lowPassKnownFrom) : nextIndex;
}

void ScopeLaneColumnCache::dropLowPass() noexcept
{
    lowPassKept = false;
    std::vector<float>().swap (lowPassBlocks);
}

void ScopeLaneColumnCache::keepLowPass (const SampleSource& source) noexcept
{
    if (lowPassKept)
        return;
    lowPassKept = true;
    if (! isReady())
        return; // the first reset allocates them
    lowPassBlocks.assign ((size_t) kPeakBlocks, 0.0f);

    // Where the filter can be run again exactly: from rest at the reset, or from the first saved
    // state from which the source holds every sample (a saved state older than the reset belongs
    // to another stream).
    const auto held = source.firstReadable();
    auto start = resetIndex;
    LowEndEnvelopeFilter run = filter;
    run.reset();
    if (start < held || start < firstIndex())
    {
        const auto from = std::max (held, firstIndex());
        start = (from + kCheckpointInterval - 1) / kCheckpointInterval * kCheckpointInterval;
        if (start < nextIndex)
            run.setState (checkpoints[(size_t) ((start % kCapacity) / kCheckpointInterval)]);
    }
    if (start >= nextIndex)
    {
        // Nothing can be rebuilt: the summaries start with the next whole block.
        lowPassKnownFrom = (nextIndex + kPeakBlock - 1) / kPeakBlock * kPeakBlock;
        lowPassBlocks[(size_t) ((nextIndex % kCapacity) / kBlockSize)] = 0.0f;
        lowPassMagnitude = -1.0f;
        return;
    }

    // The low-pass values as the running filter had them, into their blocks; each block starts
    // where a block starts or where the run starts (both are block starts, or the reset).
    float chunk[SampleSource::kMaxRead];
    float magnitude = -1.0f;
    for (auto k = start; k < nextIndex;)
    {
        const int n = (int) std::min<std::uint64_t> (nextIndex - k, (std::uint64_t) SampleSource::kMaxRead);
        source.read (k, n, chunk);
        for (int j = 0; j < n; ++j)
        {
            const auto pos = (size_t) ((k + (std::uint64_t) j) % kCapacity);
            float& block = lowPassBlocks[pos / kBlockSize];
            if (pos % kBlockSize == 0)
            {
                block = 0.0f;
                magnitude = -1.0f;
            }
            float lp = 0.0f;
            run.process (chunk[j], lp);
            if (std::fabs (lp) > magnitude)
            {
                magnitude = std::fabs (lp);
                block = lp;
            }
        }
        k += (std::uint64_t) n;
    }
    lowPassMagnitude = magnitude;
    lowPassKnownFrom = start;
}

template <bool keepLowPassBlocks, typename ValueAt>
inline void ScopeLaneColumnCache::pushAll (ValueAt&& valueAt, int n) noexcept
{
    if (n <= 0)
        return;
    // The running state in locals for the loop (the stores into the summaries could otherwise
    // alias it and force it through memory at every sample).
    auto run = filter;
    float blockMag = blockMagnitude, lowPassMag = lowPassMagnitude;
    auto pos = (size_t) (nextIndex % kCapacity);
    float* const peaks = peakBlocks.data();
    float* const lowPasses = lowPassBlocks.data();
    float* const envelopes = envelopeBlocks.data();
    float* const spans = envelopeSpans.data();
    auto* const states = checkpoints.data();

    for (int i = 0; i < n; ++i)
    {
        const float v = valueAt (i);
        float& peak = peaks[pos / kBlockSize];
        if (pos % kBlockSize == 0)
        {
            peak = 0.0f;
            blockMag = -1.0f;
            if constexpr (keepLowPassBlocks)
            {
                lowPasses[pos / kBlockSize] = 0.0f;
                lowPassMag = -1.0f;
            }
        }
        // Strictly greater: among equal magnitudes the earliest sample keeps the block. NaN never wins.
        const float magnitude = std::fabs (v);
        if (magnitude > blockMag)
        {
            blockMag = magnitude;
            peak = v;
        }

        if (pos % kCheckpointInterval == 0)
            states[pos / kCheckpointInterval] = run.getState();
        float lp = 0.0f;
        const float e = run.process (v, lp);
        if constexpr (keepLowPassBlocks)
        {
            if (std::fabs (lp) > lowPassMag)
            {
                lowPassMag = std::fabs (lp);
                lowPasses[pos / kBlockSize] = lp;
            }
        }
        float& envelope = envelopes[pos / kEnvelopeBlockSize];
        envelope = pos % kEnvelopeBlockSize == 0 ? e : std::max (envelope, e);
        float& span = spans[pos / kEnvelopeSpanSize];
        span = pos % kEnvelopeSpanSize == 0 ? e : std::max (span, e);
        if (++pos == (size_t) kCapacity)
            pos = 0;
    }

    filter = run;
    blockMagnitude = blockMag;
    lowPassMagnitude = lowPassMag;
    nextIndex += (std::uint64_t) n;
}

template <typename ValueAt>
inline void ScopeLaneColumnCache::push (ValueAt&& valueAt, int n) noexcept
{
    if (lowPassKept)
        pushAll<true> (valueAt, n);
    else
        pushAll<false> (valueAt, n);
}

void ScopeLaneColumnCache::appendStereo (const float* left, const float* right, int n) noexcept
{
    if (! isReady() || left == nullptr)
        return;
    if (right == nullptr)
        appendMono (left, n);
    else
        push ([left, right] (int i) { return (left[i] + right[i]) * 0.5f; }, n);
}

void ScopeLaneColumnCache::appendMono (const float* v, int n) noexcept
{
    if (! isReady() || v == nullptr)
        return;
    push ([v] (int i) { return v[i]; }, n);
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
    forEachRingPiece (peakBlocks.data(), (std::uint64_t) kPeakBlocks, firstFull / kPeakBlock, lastFull / kPeakBlock,
                      [&] (const float* blocks, int n) { mergeLargest (blocks, n, value, magnitude); });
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
        forEachRingPiece (envelopeBlocks.data(), (std::uint64_t) kEnvelopeBlocks, k, stop,
                          [&] (const float* blocks, int n) { envelope = mergeMax (blocks, n, envelope); });
        k = std::max (k, stop);
    };
    const auto firstSpan = (k + kBlocksPerSpan - 1) / kBlocksPerSpan, endSpan = endBlock / kBlocksPerSpan;
    if (firstSpan < endSpan)
    {
        blocksUpTo (firstSpan * kBlocksPerSpan);
        forEachRingPiece (envelopeSpans.data(), (std::uint64_t) kEnvelopeSpans, firstSpan, endSpan,
                          [&] (const float* spans, int n) { envelope = mergeMax (spans, n, envelope); });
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
    ColumnWalk walk (sampleCount, columnCount);
    for (int i = 0; i < columnCount; ++i)
    {
        const auto [begin, end] = columnRange (firstSample, walk.next(), columnCount, i, onGrid ? kPeakBlock : 0);
        float value = 0.0f, magnitude = -1.0f;
        if (begin < end)
            forEachRingPiece (lowPassBlocks.data(), (std::uint64_t) kPeakBlocks, begin / kPeakBlock, (end + kPeakBlock - 1) / kPeakBlock,
                              [&] (const float* blocks, int n) { mergeLargest (blocks, n, value, magnitude); });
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

    if (lowPassOut != nullptr && lowPassKept)
        lowPassColumns (firstSample, sampleCount, gain, lowPassOut, columnCount);
    else if (lowPassOut != nullptr)
        std::fill (lowPassOut, lowPassOut + columnCount, 0.0f);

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
            ColumnWalk walk (sampleCount, columnCount);
            for (int i = 0; i < columnCount; ++i)
            {
                const auto [begin, end] = columnRange (firstSample, walk.next(), columnCount, i, kPeakBlock);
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
        ColumnWalk walk (sampleCount, columnCount);
        for (int i = 0; i < columnCount; ++i)
        {
            const auto [begin, end] = columnRange (firstSample, walk.next(), columnCount, i, onGrid ? kEnvelopeBlock : 0);
            envelopeOut[i] = begin < end ? envelopeOfSpan (begin, end) * envelopeGain : 0.0f;
        }
    }
    return true;
}
} // namespace lumenoid
