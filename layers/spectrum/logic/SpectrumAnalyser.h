#pragma once

#include "layers/spectrum/logic/SpectrumColumns.h"
#include "platform/Fft.h"
#include "platform/Realtime.h"

#include <array>
#include <cstdint>

namespace lumenoid
{
//==============================================================================
/** One track's 4096-point spectrum on the Spectrum's 256 columns, and the three level rows that
    follow it from frame to frame.

    Scale: a Hann window (periodic, peak 1) and amplitudes 2|X(b)| / sum(window) for the bins
    b >= 1, so that a full-scale sine centred on a bin reads amplitude 1 (0 dB, level 0.95). Bin 0
    holds DC and Nyquist together: 2 sqrt(X(0)^2 + X(2048)^2) / sum(window).

    Construction plans the FFT (see RealFft: set-up thread only). analyse() does not allocate or
    lock; one thread at a time. */
class SpectrumAnalyser
{
public:
    static constexpr int kFftSize = SpectrumColumnTable::kFftSize;
    static constexpr int kColumns = SpectrumColumns::kColumns;
    static constexpr int kRows = 3; ///< 0 live (ballistic), 1 average, 2 peak hold

    using Levels = float[kColumns];
    using Rows = float[kRows][kColumns];

    SpectrumAnalyser();

    /** False when the FFT could not be planned or allocated: nothing can be analysed. */
    bool isReady() const noexcept { return fft.isReady(); }

    /** The 4096 input samples of the next analyse(): fill them with the mono mix, zero-padded at
        the end. analyse() windows them in place. Null when not ready. */
    float* getInput() noexcept { return fft.getInput(); }

    /** Windows and transforms the input and folds it into 256 column levels (0..1). A sample rate
        not above 0 counts as 48000. Column tables are kept for the last few rates. Does nothing
        when not ready. [frame thread] */
    void analyse (double sampleRate, Levels& levelsOut) noexcept LUMENOID_NONBLOCKING;

    /** The way in from shared rings: mixes `count` stereo samples to mono, (sign * L + sign * R) / 2,
        windows them and stores them at input positions offset..offset + count - 1, in one pass.
        The writer may be appending beside the ring samples: each is read whole, with relaxed
        atomic loads, or (outside ThreadSanitizer, on x86) with aligned 16-byte loads, the way the
        hub's writer stores them. Requires offset + count <= 4096 and a ready analyser. [frame thread] */
    void loadWindowedMix (const float* sharedLeft, const float* sharedRight, int offset, int count, float sign) noexcept LUMENOID_NONBLOCKING;

    /** Silences the input from position `from` to its end (zero padding after a short read). */
    void clearInputFrom (int from) noexcept LUMENOID_NONBLOCKING;

    /** analyse() for an input that loadWindowedMix() has already windowed. [frame thread] */
    void analyseWindowed (double sampleRate, Levels& levelsOut) noexcept LUMENOID_NONBLOCKING;

    /** For each column, the frequency in Hz of the spectral peak the column shows in the last
        analysis: from the loudest bin the column reads, uphill to the local maximum of the bins,
        then between that bin and its louder neighbour (refinedPeakBin). 0 where it is not known
        (silence, a non-finite bin, a peak at the spectrum's edge). [frame thread] */
    void columnPeakFrequencies (Levels& hzOut) const noexcept LUMENOID_NONBLOCKING;

    /** Where between bins a Hann-windowed sine lies whose spectrum has a local maximum at bin m of
        `power` (squared magnitudes, `bins` of them): with k the lower of m and its louder
        neighbour and r = |X(k + 1)| / |X(k)|, the sine sits at k + (2r - 1) / (r + 1), exactly for
        the periodic Hann window (its main lobe's magnitudes fall as sin (pi d) / (pi d (1 - d^2))).
        Negative when it cannot be told: m at the edge (0 or bins - 1), or a power that is zero or
        not finite. */
    static float refinedPeakBin (const float* power, int bins, int m) noexcept LUMENOID_NONBLOCKING;

    /** Advances a trace's three rows by one frame from this frame's column levels v:
        row 0 rises half way and falls 12 % of the way to v; row 1 is the mean in dB of
        v(l - 3) .. v(l + 3), the edge columns repeated; row 2 holds v and falls 1/300 per frame. */
    static void advanceRows (const Levels& v, Rows& rows) noexcept LUMENOID_NONBLOCKING;

    /** The last analysis's squared bin magnitudes (SpectrumColumnTable::kBins of them; bin 0 DC
        and Nyquist together, non-finite ones made infinite). */
    const float* getBinPower() const noexcept { return binPower.data(); }

    /** The window sum the amplitude scale divides by (2048 for the periodic Hann window). */
    float getWindowSum() const noexcept { return windowSum; }

private:
    const SpectrumColumnTable& tableFor (double rate) noexcept;

    RealFft fft;
    std::array<float, kFftSize> window {};
    std::array<float, SpectrumColumnTable::kBins> binPower {};
    std::array<std::int32_t, kColumns> loudestBins {}; // per column, of the last analysis (-1 none)
    float windowSum = 0;
    float amplitudeScale = 0;
    const SpectrumColumnTable* lastTable = nullptr; // the table of the last analysis

    static constexpr int kTables = 4;
    std::array<SpectrumColumnTable, kTables> tables {};
    int nextTable = 0;
};
} // namespace lumenoid
