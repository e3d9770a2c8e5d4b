#pragma once

#include "platform/Realtime.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace lumenoid
{
/** K-weighted loudness of a stereo signal (ITU-R BS.1770 / EBU R128): momentary (400 ms),
    short-term (up to 3 s) and gated integrated loudness in LUFS.

    The integrated value is kept in a fixed histogram of 0.1 LU bins from -70 LUFS up, so its
    memory and its cost per 100 ms hop stay constant however long the meter runs.
    One render thread at a time; addSample() never allocates after prepare(). */
class LoudnessMeter
{
public:
    /** One filter stage, transposed direct form II, a0 normalised to 1. */
    struct Biquad
    {
        double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;
    };

    /** 400 ms blocks whose loudness fell into one 0.1 LU bin, and the sum of their mean squares. */
    struct HistogramBin
    {
        std::uint32_t count = 0;
        double energy = 0;
    };

    static constexpr int kNumBins = 1000;

    LoudnessMeter() = default;

    /** Designs the filters for the rate (at least 8000 Hz) and reserves the hop history.
        Leaves the measurement itself alone: call reset() after it. */
    void prepare (double rate);

    /** Forgets all audio: results back to -inf, histogram cleared, filter state zeroed. */
    void reset() noexcept;

    /** Feeds one sample pair. [render thread] */
    void addSample (float left, float right) noexcept LUMENOID_NONBLOCKING;

    /** Feeds n sample pairs; the same results as n calls of addSample(), only faster. [render thread] */
    void addSamples (const float* left, const float* right, int n) noexcept LUMENOID_NONBLOCKING;

    //==============================================================================
    std::array<Biquad, 4> stages {}; ///< left shelf, left high-pass, right shelf, right high-pass
    double sampleRate = 48000;
    std::int32_t hopSize = 4800;
    std::int32_t hopFill = 0;
    double hopSum = 0;
    std::vector<double> hopEnergies;
    size_t maxHops = 30;
    std::array<HistogramBin, kNumBins> histogram {};
    double integratedLufs = -std::numeric_limits<double>::infinity();
    double shortTermLufs = -std::numeric_limits<double>::infinity();
    double momentaryLufs = -std::numeric_limits<double>::infinity();

private:
    void designFilters() noexcept;
    void completeHop() noexcept;
};
} // namespace lumenoid
