#include "layers/aggregator/logic/ScopeLaneColumnCache.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
constexpr int kNumBlocks = ScopeLaneColumnCache::kCapacity / ScopeLaneColumnCache::kBlockSize;
constexpr size_t kLineFloats = 16; // 64-byte cache lines
} // namespace

void ScopeLaneColumnCache::reset (std::uint64_t newNextIndex, double sampleRate)
{
    if (samples == nullptr)
    {
        sampleStorage.assign ((size_t) kCapacity * 2 + kLineFloats, 0.0f);
        const auto address = reinterpret_cast<std::uintptr_t> (sampleStorage.data());
        const auto misalignment = (size_t) (address % (kLineFloats * sizeof (float))) / sizeof (float);
        samples = sampleStorage.data() + (misalignment == 0 ? 0 : kLineFloats - misalignment);
        blocks.assign ((size_t) kNumBlocks, BlockSummary {});
    }
    nextIndex = resetIndex = newNextIndex;
    filter.setSampleRate (sampleRate);

    // The block the next sample falls into may start mid-block: give it a clean summary.
    blocks[(size_t) ((nextIndex % kCapacity) / kBlockSize)] = BlockSummary {};
}

void ScopeLaneColumnCache::copyFrom (const ScopeLaneColumnCache& source, std::uint64_t from, bool negate)
{
    if (source.samples == nullptr)
        return;
    if (samples == nullptr)
        reset (0, source.getSampleRate());

    std::copy (source.samples, source.samples + (size_t) kCapacity * 2, samples);
    blocks = source.blocks;
    filter = source.filter;
    nextIndex = source.nextIndex;
    resetIndex = std::min (std::max (from, source.firstIndex()), nextIndex);

    if (negate)
    {
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            blocks[b].value = -blocks[b].value;
            float* v = samples + b * (2 * kBlockSize);
            for (int k = 0; k < kBlockSize; ++k)
                v[k] = -v[k];
        }
    }
}

std::uint64_t ScopeLaneColumnCache::firstIndex() const noexcept
{
    const auto windowStart = nextIndex > (std::uint64_t) kWindow ? nextIndex - (std::uint64_t) kWindow : 0;
    return std::max (resetIndex, windowStart);
}

inline void ScopeLaneColumnCache::push (float v) noexcept
{
    const auto pos = (size_t) (nextIndex % kCapacity);
    auto& block = blocks[pos / kBlockSize];
    if (pos % kBlockSize == 0)
        block = BlockSummary {};
    const float e = filter.process (v);
    float* slot = valueSlot (pos);
    slot[0] = v;
    slot[kBlockSize] = e;
    // Strictly greater: among equal magnitudes the earliest sample keeps the block. NaN never wins.
    const float magnitude = std::fabs (v);
    if (magnitude > block.magnitude)
    {
        block.magnitude = magnitude;
        block.value = v;
    }
    block.envelope = std::max (block.envelope, e);
    ++nextIndex;
}

void ScopeLaneColumnCache::appendStereo (const float* left, const float* right, int n) noexcept
{
    if (samples == nullptr || left == nullptr)
        return;
    if (right == nullptr)
        appendMono (left, n);
    else
        for (int i = 0; i < n; ++i)
            push ((left[i] + right[i]) * 0.5f);
}

void ScopeLaneColumnCache::appendMono (const float* v, int n) noexcept
{
    if (samples == nullptr || v == nullptr)
        return;
    for (int i = 0; i < n; ++i)
        push (v[i]);
}

void ScopeLaneColumnCache::reduceSpan (std::uint64_t begin, std::uint64_t end,
                                       float& valueOut, float& magnitudeOut, float& envelopeOut) const noexcept
{
    float value = valueOut, magnitude = magnitudeOut, envelope = envelopeOut;

    // Samples within one block (a block never wraps: the capacity is a whole number of blocks).
    auto samplesOfBlock = [&] (std::uint64_t from, std::uint64_t to)
    {
        if (from >= to)
            return;
        const float* v = valueSlot ((size_t) (from % kCapacity));
        for (std::uint64_t k = 0; k < to - from; ++k)
        {
            if (std::fabs (v[k]) > magnitude)
            {
                value = v[k];
                magnitude = std::fabs (v[k]);
            }
            envelope = std::max (envelope, v[k + kBlockSize]);
        }
    };

    const auto firstFull = (begin + kBlockSize - 1) / kBlockSize * kBlockSize;
    const auto lastFull = end / kBlockSize * kBlockSize;
    if (firstFull > lastFull)
    {
        samplesOfBlock (begin, end); // inside one block
    }
    else
    {
        samplesOfBlock (begin, firstFull);
        auto b = (size_t) ((firstFull / kBlockSize) % kNumBlocks);
        for (auto k = firstFull; k < lastFull; k += kBlockSize)
        {
            const auto& block = blocks[b];
            if (block.magnitude > magnitude)
            {
                value = block.value;
                magnitude = block.magnitude;
            }
            envelope = std::max (envelope, block.envelope);
            if (++b == (size_t) kNumBlocks)
                b = 0;
        }
        samplesOfBlock (lastFull, end);
    }

    valueOut = value;
    magnitudeOut = magnitude;
    envelopeOut = envelope;
}

bool ScopeLaneColumnCache::computeColumns (std::uint64_t firstSample, int sampleCount, float gain,
                                           float* peaksOut, float* envelopeOut, int columnCount) const noexcept
{
    if (samples == nullptr || columnCount <= 0 || sampleCount < 0)
        return false;
    if (firstSample < firstIndex() || firstSample + (std::uint64_t) sampleCount > nextIndex)
        return false;

    // Wide columns take their inner boundaries from the block grid: their samples are then read
    // only at the two ends of the stretch, and a frame touches little more than the summaries.
    const bool snapToBlocks = (std::uint64_t) sampleCount >= (std::uint64_t) columnCount * kExactColumnWidth;
    const float envelopeGain = std::fabs (gain);
    for (int i = 0; i < columnCount; ++i)
    {
        const auto span = columnSpanOf (i, sampleCount, columnCount);
        auto begin = firstSample + (std::uint64_t) span.begin, end = firstSample + (std::uint64_t) span.end;
        if (snapToBlocks)
        {
            // Inner boundaries move to the nearest block boundary; both neighbours round alike.
            if (i > 0)
                begin = (begin + kBlockSize / 2) / kBlockSize * kBlockSize;
            if (i < columnCount - 1)
                end = (end + kBlockSize / 2) / kBlockSize * kBlockSize;
        }
        float value = 0.0f, magnitude = -1.0f, envelope = 0.0f;
        if (begin < end)
            reduceSpan (begin, end, value, magnitude, envelope);
        if (peaksOut != nullptr)
            peaksOut[i] = value * gain;
        if (envelopeOut != nullptr)
            envelopeOut[i] = envelope * envelopeGain;
    }
    return true;
}
} // namespace lumenoid
