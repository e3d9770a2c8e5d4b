#pragma once

#include "layers/aggregator/logic/LowEndEnvelopeFilter.h"
#include "layers/aggregator/logic/PeakEnvelopeColumns.h"
#include "platform/Realtime.h"

#include <cstdint>
#include <vector>

namespace lumenoid
{
/** The column work of one scope lane, done once per sample instead of once per frame.

    Samples are appended as they arrive (each identified by its absolute index: the number of
    samples the stream had produced before it). Every sample's value and its low-end envelope
    (a LowEndEnvelopeFilter run continuously over the stream) are kept for the newest kWindow
    samples, together with per-block summaries of 16 samples. computeColumns then reduces any
    stretch of those samples to display columns with the layout and tie rules of decimatePeakInto,
    visiting whole blocks instead of samples: a frame costs one pass over the new samples plus
    about (stretch / 16) steps per column.

    Columns narrower than kExactColumnWidth samples equal decimatePeakInto's exactly. Wider
    columns move their inner boundaries to the nearest multiple of 16 (absolute sample index),
    at most 8 samples (under 7 % of a column) from the exact layout, so that a frame reads the
    samples themselves only at the two ends of the stretch: reading them at every column boundary
    costs a cache and TLB miss per column, which dominated a 16-lane, 8-bar frame.

    The envelope columns differ from lowEndEnvelopeInto in the filter's history: here it runs on
    from earlier samples instead of starting from silence at the first sample of the stretch (so
    the left edge shows the true envelope rather than a settling ramp), and a sample shared by
    two columns is not fed twice.

    [frame thread] Allocates only in the first reset (about 6.3 MB); appending and computing never do. */
class ScopeLaneColumnCache
{
public:
    /** The longest stretch that can be reduced: the length of a hub freeze ring. */
    static constexpr int kWindow = 768000;
    static constexpr int kBlockSize = 16;
    /** Columns of at least this many samples take their inner boundaries from the block grid. */
    static constexpr int kExactColumnWidth = 128;
    /** Storage in samples: the window plus room so that no block of the window is being reused. */
    static constexpr int kCapacity = kWindow + 64 * kBlockSize;
    static_assert (kCapacity % kBlockSize == 0 && kWindow % kBlockSize == 0);

    ScopeLaneColumnCache() = default;

    /** Forgets every sample; the next appended sample gets absolute index `nextIndex`.
        `sampleRate` (Hz) sets the envelope filter. Allocates the storage the first time. */
    void reset (std::uint64_t nextIndex, double sampleRate);

    /** Appends n samples of value (left[i] + right[i]) * 0.5, or left[i] alone when right is null. */
    void appendStereo (const float* left, const float* right, int n) noexcept LUMENOID_NONBLOCKING;

    /** Appends n mono sample values as they are. */
    void appendMono (const float* values, int n) noexcept LUMENOID_NONBLOCKING;

    /** Becomes a copy of `source` holding only its samples from absolute index `from` on (at least
        its firstIndex()), with every value negated when `negate` is set (the envelope does not
        change sign). Costs two memory copies instead of filtering the samples again. Allocates the
        storage the first time, like reset. Does nothing when `source` has never been reset. */
    void copyFrom (const ScopeLaneColumnCache& source, std::uint64_t from, bool negate);

    /** Absolute index one past the newest sample. */
    std::uint64_t endIndex() const noexcept { return nextIndex; }

    /** Absolute index of the oldest sample that can still be reduced. */
    std::uint64_t firstIndex() const noexcept;

    /** Samples available for reduction: min(samples appended since reset, kWindow). */
    int available() const noexcept { return (int) (nextIndex - firstIndex()); }

    /** The sample rate the envelope runs at. */
    double getSampleRate() const noexcept { return filter.getSampleRate(); }

    /** True once reset has run. */
    bool isReady() const noexcept { return samples != nullptr; }

    /** Reduces absolute samples [firstSample, firstSample + sampleCount) to columnCount columns and
        writes columns [0, columnCount) to peaksOut and envelopeOut (each may be null): peaks
        are the signed sample of largest magnitude times gain, envelopes the largest envelope value
        times |gain|. Returns false and writes nothing when the stretch is not wholly available, or
        columnCount is not above 0, or sampleCount is negative; sampleCount 0 writes zeros. */
    bool computeColumns (std::uint64_t firstSample, int sampleCount, float gain,
                         float* peaksOut, float* envelopeOut, int columnCount) const noexcept LUMENOID_NONBLOCKING;

    /** The value and envelope of one available sample. */
    float valueAt (std::uint64_t index) const noexcept { return valueSlot ((size_t) (index % kCapacity))[0]; }
    float envelopeAt (std::uint64_t index) const noexcept { return valueSlot ((size_t) (index % kCapacity))[kBlockSize]; }

private:
    // Per block: its 16 values, then its 16 envelopes (two 64-byte lines, one block per 128 bytes).
    struct BlockSummary
    {
        float value = 0;      // the earliest sample of largest magnitude
        float magnitude = -1; // its magnitude; -1 while the block is empty
        float envelope = 0;   // the largest envelope value
        float unused = 0;
    };

    float* valueSlot (size_t pos) noexcept { return samples + (pos / kBlockSize) * (2 * kBlockSize) + pos % kBlockSize; }
    const float* valueSlot (size_t pos) const noexcept { return samples + (pos / kBlockSize) * (2 * kBlockSize) + pos % kBlockSize; }
    void push (float v) noexcept;
    void reduceSpan (std::uint64_t begin, std::uint64_t end, float& value, float& magnitude, float& envelope) const noexcept;

    std::vector<float> sampleStorage;     // kCapacity values and envelopes, plus room to align
    float* samples = nullptr;             // 64-byte aligned start inside sampleStorage
    std::vector<BlockSummary> blocks;     // per block of kBlockSize, ring by absolute block index
    std::uint64_t nextIndex = 0, resetIndex = 0;
    LowEndEnvelopeFilter filter;
};
} // namespace lumenoid
