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
    samples the stream had produced before it). The cache keeps summaries of the newest kWindow
    samples, not the samples themselves: per block of 16 samples the earliest sample of largest
    magnitude and the earliest signed low-pass value of largest magnitude (the envelope filter's
    low-pass before it is rectified), and per block of 8 the largest low-end envelope value (a
    LowEndEnvelopeFilter run continuously over the stream). The samples stay where they already are (a hub slot's rings, a
    frozen capture) and are read back through a SampleSource where a column needs them.

    computeColumns reduces any stretch to display columns with the layout and tie rules of
    decimatePeakInto:
    - peaks of columns narrower than kExactColumnWidth samples come from the samples themselves and
      equal decimatePeakInto's exactly; wider columns move their inner boundaries to the nearest
      multiple of 16 (absolute sample index), at most 8 samples (under 7 % of a column) from the
      exact layout, and read the samples only at the two ends of the stretch;
    - envelope columns at least 8 samples wide move their inner boundaries to the nearest multiple
      of 8 (at most 4 samples off) and take the largest value of the 8-sample blocks they cover;
      narrower columns take the largest value of the blocks they touch, or, when asked for exact
      narrow envelopes (a frozen capture, whose envelope markers snap to, reduces a view once),
      run the filter again over the stretch from the state it had at the last checkpoint (every
      1024 samples) before it and take the largest envelope value of their own samples, exactly as
      the running filter had it; where the source no longer holds the samples from that
      checkpoint on, they fall back to the blocks;
    - with exact narrow envelopes and fewer samples than columns, the envelope columns are
      lowEndEnvelopeInto's own (a fresh filter over the stretch, a sample shared by two columns fed
      twice): the running filter's envelope gives neighbouring columns that share a sample the
      same value, and every such repeat on a falling envelope would look like an onset;
    - low-pass columns take the 16-sample blocks they touch, with the inner boundaries of columns
      at least 16 samples wide moved to the nearest multiple of 16 (absolute sample index).
    A frame thus costs one pass over the new samples plus about (stretch / 16) steps per column.

    The envelope differs from lowEndEnvelopeInto in the filter's history: here it runs on from
    earlier samples instead of starting from silence at the first sample of the stretch (so the
    left edge shows the true envelope rather than a settling ramp), and a sample shared by two
    columns is not fed twice.

    [frame thread] Allocates only in the first reset (about 0.8 MB, of which the low-pass summaries
    are 0.2 MB) and when it starts keeping the low-pass summaries again; appending and computing
    never do. */
class ScopeLaneColumnCache
{
public:
    /** The longest stretch that can be reduced: the length of a hub freeze ring. */
    static constexpr int kWindow = 768000;
    /** Samples per peak summary. */
    static constexpr int kBlockSize = 16;
    /** Samples per envelope summary. */
    static constexpr int kEnvelopeBlockSize = 8;
    /** Samples per coarse envelope summary (16 envelope blocks), which wide columns read instead. */
    static constexpr int kEnvelopeSpanSize = 16 * kEnvelopeBlockSize;
    /** Samples between two saved states of the envelope filter. */
    static constexpr int kCheckpointInterval = 1024;
    /** Columns of at least this many samples take their inner peak boundaries from the block grid. */
    static constexpr int kExactColumnWidth = 128;
    /** Summaries kept, in samples: the window plus room so that no block of the window is being reused. */
    static constexpr int kCapacity = kWindow + 64 * kBlockSize;
    static_assert (kCapacity % kCheckpointInterval == 0 && kCapacity % kEnvelopeSpanSize == 0 && kWindow % kBlockSize == 0
                   && kBlockSize % kEnvelopeBlockSize == 0);

    //==============================================================================
    /** Reads a stream's samples back by absolute index: (left + right) * 0.5 for a stereo stream,
        exactly the values that were appended. [frame thread] */
    class SampleSource
    {
    public:
        virtual ~SampleSource() = default;

        /** Writes the values of the absolute samples [from, from + n) to out (n at most kMaxRead). */
        virtual void read (std::uint64_t from, int n, float* out) const noexcept LUMENOID_NONBLOCKING = 0;

        /** The oldest absolute sample the source holds. */
        virtual std::uint64_t firstReadable() const noexcept LUMENOID_NONBLOCKING = 0;

        static constexpr int kMaxRead = 512;
    };

    /** Mono values held in memory: values[i] is absolute sample origin + i, times `sign` (1 or -1). */
    class MonoSource final : public SampleSource
    {
    public:
        MonoSource (const float* valuesIn, std::uint64_t originIn, float signIn = 1.0f) noexcept
            : values (valuesIn), origin (originIn), sign (signIn) {}

        void read (std::uint64_t from, int n, float* out) const noexcept LUMENOID_NONBLOCKING override
        {
            const float* v = values + (from - origin);
            for (int i = 0; i < n; ++i)
                out[i] = v[i] * sign;
        }

        std::uint64_t firstReadable() const noexcept LUMENOID_NONBLOCKING override { return origin; }

    private:
        const float* values;
        std::uint64_t origin;
        float sign;
    };

    //==============================================================================
    ScopeLaneColumnCache() = default;

    /** Forgets every sample; the next appended sample gets absolute index `nextIndex`.
        `sampleRate` (Hz) sets the envelope filter. Allocates the storage the first time. */
    void reset (std::uint64_t nextIndex, double sampleRate);

    /** Appends n samples of value (left[i] + right[i]) * 0.5, or left[i] alone when right is null. */
    void appendStereo (const float* left, const float* right, int n) noexcept LUMENOID_NONBLOCKING;

    /** Appends n mono sample values as they are. */
    void appendMono (const float* values, int n) noexcept LUMENOID_NONBLOCKING;

    /** Absolute index one past the newest sample. */
    std::uint64_t endIndex() const noexcept { return nextIndex; }

    /** Absolute index of the oldest sample that can still be reduced. */
    std::uint64_t firstIndex() const noexcept;

    /** Samples available for reduction: min(samples appended since reset, kWindow). */
    int available() const noexcept { return (int) (nextIndex - firstIndex()); }

    /** The sample rate the envelope runs at. */
    double getSampleRate() const noexcept { return filter.getSampleRate(); }

    /** True once reset has run. */
    bool isReady() const noexcept { return ! peakBlocks.empty(); }

    /** Whether the cache keeps the signed low-pass summaries (on by default). Only the lanes
        whose low-pass columns are read need them: a cache that stops keeping them frees them.

        A cache that starts keeping them again rebuilds them for what it holds, exactly as they
        would have been appended: the filter runs again from the last reset, or from the first
        saved state (every kCheckpointInterval samples) from which `source` still holds every
        sample, to the newest sample. The summaries before that point cannot be known (the hub's
        ring holds no more than the window, so at most the oldest kCheckpointInterval - 1 samples
        of a full window): lowPassFirstIndex() tells where they begin. Allocates when it starts
        keeping them; the rebuild costs one filter step per sample held. */
    void keepLowPass (const SampleSource& source) noexcept;

    /** Stops keeping the low-pass summaries and frees them. */
    void dropLowPass() noexcept;

    /** True while the low-pass summaries are kept. */
    bool keepsLowPass() const noexcept { return lowPassKept; }

    /** Absolute index of the oldest sample whose low-pass summary is known: firstIndex() unless
        the summaries were rebuilt from a later point; endIndex() while they are not kept. */
    std::uint64_t lowPassFirstIndex() const noexcept;

    /** Heap bytes the summaries hold. */
    std::size_t bytesHeld() const noexcept
    {
        return (peakBlocks.capacity() + lowPassBlocks.capacity() + envelopeBlocks.capacity() + envelopeSpans.capacity()) * sizeof (float)
               + checkpoints.capacity() * sizeof (LowEndEnvelopeFilter::State);
    }

    /** Reduces absolute samples [firstSample, firstSample + sampleCount) to columnCount columns and
        writes columns [0, columnCount) to peaksOut and envelopeOut (each may be null): peaks
        are the signed sample of largest magnitude times gain, envelopes the largest envelope value
        times |gain|. `source` must hold the stream's samples of the stretch. `exactNarrowEnvelopes`
        runs the filter again for columns narrower than an envelope block (up to 8 * columnCount
        + 1024 filter steps). lowPassOut (may be null) gets the signed low-pass columns times gain.
        Returns false and writes nothing when the stretch is not wholly
        available, or columnCount is not above 0, or sampleCount is negative; sampleCount 0 writes zeros. */
    bool computeColumns (const SampleSource& source, std::uint64_t firstSample, int sampleCount, float gain,
                         float* peaksOut, float* envelopeOut, int columnCount,
                         bool exactNarrowEnvelopes = false, float* lowPassOut = nullptr) const noexcept LUMENOID_NONBLOCKING;

    /** The longest stretch whose envelope columns are lowEndEnvelopeInto's own (fewer samples than
        the scope's 2,048 columns). */
    static constexpr int kMaxFreshEnvelopeSamples = 2047;

private:
    template <bool keepLowPassBlocks, typename ValueAt>
    void pushAll (ValueAt&& valueAt, int n) noexcept;
    template <typename ValueAt>
    void push (ValueAt&& valueAt, int n) noexcept;
    void peakOfSamples (const SampleSource& source, std::uint64_t begin, std::uint64_t end, float& value, float& magnitude) const noexcept;
    void peakOfSpan (const SampleSource& source, std::uint64_t begin, std::uint64_t end, float& value, float& magnitude) const noexcept;
    void exactPeaks (const SampleSource& source, std::uint64_t firstSample, int sampleCount, float gain,
                     float* peaksOut, int columnCount) const noexcept;
    float envelopeOfSpan (std::uint64_t begin, std::uint64_t end) const noexcept;
    bool exactEnvelopes (const SampleSource& source, std::uint64_t firstSample, int sampleCount, float gain,
                         float* envelopeOut, int columnCount) const noexcept;
    void freshEnvelopes (const SampleSource& source, std::uint64_t firstSample, int sampleCount, float gain,
                         float* envelopeOut, int columnCount) const noexcept;
    void lowPassColumns (std::uint64_t firstSample, int sampleCount, float gain, float* lowPassOut, int columnCount) const noexcept;

    std::vector<float> peakBlocks;                        // per block of kBlockSize: its earliest sample of largest magnitude
    std::vector<float> lowPassBlocks;                     // per block of kBlockSize: its earliest low-pass value of largest magnitude
    std::vector<float> envelopeBlocks;                    // per block of kEnvelopeBlockSize: its largest envelope value
    std::vector<float> envelopeSpans;                     // per kEnvelopeSpanSize samples: their largest envelope value
    std::vector<LowEndEnvelopeFilter::State> checkpoints; // the filter before every kCheckpointInterval-th sample
    float blockMagnitude = -1.0f;                         // magnitude of the newest peak block so far; -1 while it is empty
    float lowPassMagnitude = -1.0f;                       // the same for the newest low-pass block
    std::uint64_t nextIndex = 0, resetIndex = 0;
    bool lowPassKept = true;
    std::uint64_t lowPassKnownFrom = 0; // the first sample whose low-pass summary is known
    LowEndEnvelopeFilter filter;
};
} // namespace lumenoid
