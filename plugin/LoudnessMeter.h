#pragma once

#include "platform/Realtime.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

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
        // The filter and hop state stay in locals for the loop, so the recursions run in registers
        // instead of through stores and reloads of the members. The hop test leaves the inner loop:
        // it runs up to the next hop boundary (at least one sample, so a hop that a smaller
        // hopSize left overfull completes on the next sample, as it always did).
        StereoFilter filter (stages);
        double sum = hopSum;
        std::int32_t fill = hopFill;
        const std::int32_t hop = hopSize;

        for (int i = 0; i < n;)
        {
            const int end = i + (int) std::max<std::int64_t> (1, std::min<std::int64_t> (n - i, (std::int64_t) hop - fill));
            fill += end - i;
            for (; i < end; ++i)
            {
                alongside (i);
                sum += filter.sumOfSquares (left[i], right[i]);
            }
            if (fill >= hop)
            {
                hopSum = sum;
                hopFill = fill;
                completeHop();
                fill = 0;
                sum = 0;
            }
        }

        filter.store (stages);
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
#if defined(__SSE2__)
    /** Both channels' shelf and high-pass in the two lanes of SSE2 registers: left in the low
        lane, right in the high one. Each lane runs exactly the operations of the scalar form
        (IEEE double multiply, add and subtract, rounding to single precision between the stages),
        so the results are the same bit for bit, at half the instructions. */
    struct StereoFilter
    {
        explicit StereoFilter (const std::array<Biquad, 4>& s) noexcept
            : shelf (s[0], s[2]), highPass (s[1], s[3])
        {
        }

        /** Filters one sample pair and returns yL * yL + yR * yR of the rounded outputs. */
        double sumOfSquares (float left, float right) noexcept
        {
            const __m128d x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right)));
            const __m128d y = highPass.run (shelf.run (x));
            const __m128d sq = _mm_mul_pd (y, y);
            return _mm_cvtsd_f64 (_mm_add_sd (sq, _mm_unpackhi_pd (sq, sq)));
        }

        void store (std::array<Biquad, 4>& s) const noexcept
        {
            shelf.store (s[0], s[2]);
            highPass.store (s[1], s[3]);
        }

    private:
        struct Stage
        {
            Stage (const Biquad& l, const Biquad& r) noexcept
                : b0 (_mm_set_pd (r.b0, l.b0)), b1 (_mm_set_pd (r.b1, l.b1)), b2 (_mm_set_pd (r.b2, l.b2)),
                  a1 (_mm_set_pd (r.a1, l.a1)), a2 (_mm_set_pd (r.a2, l.a2)), z1 (_mm_set_pd (r.z1, l.z1)),
                  z2 (_mm_set_pd (r.z2, l.z2))
            {
            }

            // y = b0 x + z1; z1 = b1 x - a1 y + z2; z2 = b2 x - a2 y; y rounded to float.
            __m128d run (__m128d x) noexcept
            {
                const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), z1);
                z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), z2);
                z2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
                return _mm_cvtps_pd (_mm_cvtpd_ps (y));
            }

            void store (Biquad& l, Biquad& r) const noexcept
            {
                _mm_storel_pd (&l.z1, z1);
                _mm_storeh_pd (&r.z1, z1);
                _mm_storel_pd (&l.z2, z2);
                _mm_storeh_pd (&r.z2, z2);
            }

            __m128d b0, b1, b2, a1, a2, z1, z2;
        };

        Stage shelf, highPass;
    };
#else
    /** The four stages one after the other, in double, each output rounded to single precision. */
    struct StereoFilter
    {
        explicit StereoFilter (const std::array<Biquad, 4>& s) noexcept : stages (s) {}

        double sumOfSquares (float left, float right) noexcept
        {
            const double yL = run (stages[1], run (stages[0], left));
            const double yR = run (stages[3], run (stages[2], right));
            return yL * yL + yR * yR;
        }

        void store (std::array<Biquad, 4>& s) const noexcept { s = stages; }

    private:
        static double run (Biquad& s, double x) noexcept
        {
            const double y = s.b0 * x + s.z1;
            s.z1 = s.b1 * x - s.a1 * y + s.z2;
            s.z2 = s.b2 * x - s.a2 * y;
            return (double) (float) y;
        }

        std::array<Biquad, 4> stages;
    };
#endif

    void designFilters() noexcept;
    void completeHop() noexcept;
};
} // namespace lumenoid
