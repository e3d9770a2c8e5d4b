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

    /** A pass-through meter at 48 kHz; its hop history is reserved already, so even a host that
        runs a block before prepare() causes no allocation on the render thread. */
    LoudnessMeter() { hopEnergies.reserve (34); }

    /** Designs the filters for the rate (at least 8000 Hz) and reserves the hop history.
        Leaves the measurement itself alone: call reset() after it. */
    void prepare (double rate);

    /** Forgets all audio: results back to -inf, histogram cleared, filter state zeroed. */
    void reset() noexcept;

    /** Feeds one sample pair. [render thread] */
    void addSample (float left, float right) noexcept LUMENOID_NONBLOCKING;

    /** Feeds n sample pairs; the same results as n calls of addSample(), only faster. [render thread] */
    void addSamples (const float* left, const float* right, int n) noexcept LUMENOID_NONBLOCKING;

    /** As addSamples(), calling alongside (i) for every index i in the same pass, before sample i
        is measured. A caller's own per-sample recursions (a detector, sums) then overlap with the
        filters instead of costing a second pass. `alongside` must not touch this meter. [render thread] */
    template <typename Alongside>
    void addSamples (const float* left, const float* right, int n, Alongside&& alongside) noexcept LUMENOID_NONBLOCKING
    {
        // The filter and hop state stay in locals for the loop, so the recursions run in
        // registers instead of through stores and reloads of the members.
        auto shelfL = stages[0], highPassL = stages[1], shelfR = stages[2], highPassR = stages[3];
        double sum = hopSum;
        std::int32_t fill = hopFill;
        const std::int32_t hop = hopSize;

        for (int i = 0; i < n; ++i)
        {
            alongside (i);
            const double yL = runStage (highPassL, runStage (shelfL, left[i]));
            const double yR = runStage (highPassR, runStage (shelfR, right[i]));
            sum += yL * yL + yR * yR;
            if (++fill >= hop)
            {
                hopSum = sum;
                hopFill = fill;
                completeHop();
                fill = 0;
                sum = 0;
            }
        }

        stages = { shelfL, highPassL, shelfR, highPassR };
        hopSum = sum;
        hopFill = fill;
    }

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
    /** One transposed direct form II step in double; the output is rounded to single precision. */
    static double runStage (Biquad& s, double x) noexcept
    {
        const double y = s.b0 * x + s.z1;
        s.z1 = s.b1 * x - s.a1 * y + s.z2;
        s.z2 = s.b2 * x - s.a2 * y;
        return (double) (float) y;
    }

    void designFilters() noexcept;
    void completeHop() noexcept;
};
} // namespace lumenoid
