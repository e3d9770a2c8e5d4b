/*
 * Keeps recent samples and their filtered envelope in a ring, with a peak and envelope summary per
 * block, so that wide plot columns can be reduced without visiting every sample. Samples carry
 * absolute indices that keep counting up; the ring slot is the index modulo kCapacity. reset
 * allocates and sets the starting index, the append methods feed push, and computeColumns reads
 * back any range still inside the window.
 */
#include "layers/aggregator/ScopeLaneColumnCache.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
// kCapacity has to be a multiple of kBlockSize, or absolute block boundaries would stop matching
// ring slots.
constexpr int kNumBlocks = ScopeLaneColumnCache::kCapacity / ScopeLaneColumnCache::kBlockSize;
} // namespace

void ScopeLaneColumnCache::reset (std::uint64_t newNextIndex, double sampleRate)
{
    // Allocates once. Later resets leave old samples in place, but resetIndex puts them out of
    // reach of readers.
    if (values.empty())
    {
        values.assign ((size_t) kCapacity, 0.0f);
        envelopes.assign ((size_t) kCapacity, 0.0f);
        blockValue.assign ((size_t) kNumBlocks, 0.0f);
        blockMagnitude.assign ((size_t) kNumBlocks, -1.0f);
        blockEnvelope.assign ((size_t) kNumBlocks, 0.0f);
    }
    nextIndex = resetIndex = newNextIndex;
    filter.setSampleRate (sampleRate);

    // The block the next sample falls into may start mid-block: give it a clean summary.
    const auto b = (size_t) ((nextIndex % kCapacity) / kBlockSize);
    blockValue[b] = 0.0f;
    // -1 lies below every real magnitude, so even a sample of 0 can claim an empty block.
    blockMagnitude[b] = -1.0f;
    blockEnvelope[b] = 0.0f;
}

std::uint64_t ScopeLaneColumnCache::firstIndex() const noexcept
{
    // The comparison keeps the unsigned subtraction from wrapping while fewer than kWindow indices
    // have passed.
    const auto windowStart = nextIndex > (std::uint64_t) kWindow ? nextIndex - (std::uint64_t) kWindow : 0;
    return std::max (resetIndex, windowStart);
}

inline void ScopeLaneColumnCache::push (float v) noexcept
{
    const auto pos = (size_t) (nextIndex % kCapacity);
    const auto b = pos / kBlockSize;
    // Entering a block drops the summary from the previous lap; otherwise an overwritten louder
    // peak would keep winning.
    if (pos % kBlockSize == 0)
    {
        blockValue[b] = 0.0f;
        blockMagnitude[b] = -1.0f;
        blockEnvelope[b] = 0.0f;
    }
    const float e = filter.process (v);
    values[pos] = v;
    envelopes[pos] = e;
    // Strictly greater: among equal magnitudes the earliest sample keeps the block. NaN never wins.
    const float magnitude = std::fabs (v);
    if (magnitude > blockMagnitude[b])
    {
        blockMagnitude[b] = magnitude;
        blockValue[b] = v;
    }
    blockEnvelope[b] = std::max (blockEnvelope[b], e);
    ++nextIndex;
}

// Stores the mean of both channels, so 0.8 and 0.4 give 0.6. Without a right channel the left is
// taken as mono; without a left one nothing is added and the index stays put.
void ScopeLaneColumnCache::appendStereo (const float* left, const float* right, int n) noexcept
{
    if (values.empty() || left == nullptr)
        return;
    if (right == nullptr)
        appendMono (left, n);
    else
        for (int i = 0; i < n; ++i)
            push ((left[i] + right[i]) * 0.5f);
}

void ScopeLaneColumnCache::appendMono (const float* v, int n) noexcept
{
    if (values.empty() || v == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        push (v[i]);
}

// Accumulates into its three outputs, which the caller must seed. Only blocks wholly inside the
// span use summaries: if blocks held 64 samples, 100 to 300 would read 28 samples, two blocks,
// then 44 samples.
void ScopeLaneColumnCache::reduceSpan (std::uint64_t begin, std::uint64_t end,
                                       float& value, float& magnitude, float& envelope) const noexcept
{
    auto samples = [&] (std::uint64_t from, std::uint64_t to)
    {
        auto pos = (size_t) (from % kCapacity);
        for (auto k = from; k < to; ++k)
        {
            const float v = values[pos];
            if (std::fabs (v) > magnitude)
            {
                value = v;
                magnitude = std::fabs (v);
            }
            envelope = std::max (envelope, envelopes[pos]);
            if (++pos == (size_t) kCapacity)
                pos = 0;
        }
    };

    const auto firstFull = (begin + kBlockSize - 1) / kBlockSize * kBlockSize;
    const auto lastFull = end / kBlockSize * kBlockSize;
    if (firstFull >= lastFull)
    {
        samples (begin, end);
        return;
    }

    samples (begin, firstFull);
    auto b = (size_t) ((firstFull / kBlockSize) % kNumBlocks);
    for (auto k = firstFull; k < lastFull; k += kBlockSize)
    {
        // Walking in time order with a strict comparison keeps the earliest of equal peaks, just
        // as push does.
        if (blockMagnitude[b] > magnitude)
        {
            value = blockValue[b];
            magnitude = blockMagnitude[b];
        }
        envelope = std::max (envelope, blockEnvelope[b]);
        if (++b == (size_t) kNumBlocks)
            b = 0;
    }
    samples (lastFull, end);
}

bool ScopeLaneColumnCache::computeColumns (std::uint64_t firstSample, int sampleCount, float gain,
                                           float* peaksOut, float* envelopeOut, int columnCount) const noexcept
{
    if (values.empty() || columnCount <= 0 || sampleCount < 0)
        return false;
    // A range partly outside the window is refused whole, before any output is written.
    if (firstSample < firstIndex() || firstSample + (std::uint64_t) sampleCount > nextIndex)
        return false;

    // Peaks keep their sign while envelopes stay unsigned: at a gain of -2 a peak of -0.5 becomes
    // 1.0 and an envelope of 0.4 becomes 0.8.
    const float envelopeGain = std::fabs (gain);
    for (int i = 0; i < columnCount; ++i)
    {
        const auto span = columnSpanOf (i, sampleCount, columnCount);
        float value = 0.0f, magnitude = -1.0f, envelope = 0.0f;
        // A column without samples reads 0 in both outputs.
        if (span.begin < span.end)
            reduceSpan (firstSample + (std::uint64_t) span.begin, firstSample + (std::uint64_t) span.end,
                        value, magnitude, envelope);
        if (peaksOut != nullptr)
            peaksOut[i] = value * gain;
        if (envelopeOut != nullptr)
            envelopeOut[i] = envelope * envelopeGain;
    }
    return true;
}
} // namespace lumenoid
