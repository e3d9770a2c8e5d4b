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
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
 #include <immintrin.h>
 #define LUMENOID_METER_AVX 1
#else
 #define LUMENOID_METER_AVX 0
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

    /** The plain (unweighted) sum of x * x per channel, in double, added in sample order. */
    struct SumsOfSquares
    {
        double left = 0, right = 0;
    };

    /** As addSamples(), also adding the samples' squares to `sums` and calling alongside (i) for
        every index i in the same pass, before sample i is measured. A caller's own per-sample work
        (block RMS, a detector) then overlaps with the filters' recursions instead of costing a
        second pass. `alongside` must not touch this meter. [render thread] */
    template <typename Alongside>
    void addSamples (const float* left, const float* right, int n, SumsOfSquares& sums, Alongside&& alongside) noexcept LUMENOID_NONBLOCKING
    {
        run<true> (left, right, n, &sums, alongside);
    }

#if LUMENOID_METER_AVX
    /** As the addSamples above, the same results bit for bit, with all four filter stages in the
        four lanes of one AVX register. Only for code that has checked the processor has AVX (a
        build of it with AVX enabled inlines the loop). [render thread] */
    template <typename Alongside>
    void addSamplesWithAvx (const float* left, const float* right, int n, SumsOfSquares& sums, Alongside&& alongside) noexcept LUMENOID_NONBLOCKING
    {
        runWith<QuadFilter, true> (left, right, n, &sums, alongside);
    }
#endif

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
    template <bool withSums, typename Alongside>
    void run (const float* left, const float* right, int n, SumsOfSquares* sums, Alongside& alongside) noexcept LUMENOID_NONBLOCKING
    {
        // The high-pass that prepare() designs has outer taps of exactly 1: x * 1 is x in IEEE
        // arithmetic, so its filter leaves those two products out and computes the same bits.
        if (hasUnitHighPassTaps())
            runWith<StereoFilter<true>, withSums> (left, right, n, sums, alongside);
        else
            runWith<StereoFilter<false>, withSums> (left, right, n, sums, alongside);
    }

    bool hasUnitHighPassTaps() const noexcept
    {
        return stages[1].b0 == 1.0 && stages[1].b2 == 1.0 && stages[3].b0 == 1.0 && stages[3].b2 == 1.0;
    }

    template <typename StereoFilterType, bool withSums, typename Alongside>
    void runWith (const float* left, const float* right, int n, SumsOfSquares* sums, Alongside& alongside) noexcept LUMENOID_NONBLOCKING
    {
        // The filter, hop and sum state stay in locals for the loop, so the recursions run in
        // registers instead of through stores and reloads of the members. The hop test leaves the
        // inner loop: it runs up to the next hop boundary (at least one sample, so a hop that a
        // smaller hopSize left overfull completes on the next sample, as it always did).
        StereoFilterType filter (stages);
        if constexpr (withSums)
            filter.loadSums (*sums);
        double sum = hopSum;
        std::int32_t fill = hopFill;
        const std::int32_t hop = hopSize;

        for (int i = 0; i < n;)
        {
            const int end = i + (int) std::max<std::int64_t> (1, std::min<std::int64_t> (n - i, (std::int64_t) hop - fill));
            fill += end - i;
            sum = filter.template runPipelined<withSums> (left, right, i, end, sum, alongside);
            i = end;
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
        if constexpr (withSums)
            filter.storeSums (*sums);
        hopSum = sum;
        hopFill = fill;
    }

    /** Both channels' shelf, high-pass and energy over samples [from, end) (at least one), added
        to `sum` in sample order, and returned.

        Software-pipelined: one step filters sample k through the shelf, sample k - 1 through the
        high-pass and adds the energy of sample k - 2. The three recursions stay in sample order each,
        so every value is the one of the plain per-sample loop, bit for bit; but no step waits on
        its own shelf output, so the out-of-order core overlaps the three recursions and a caller's
        `alongside` instead of stalling on one long chain per sample. */
    template <typename Filter, bool withSums, typename Alongside>
    static double pipelined (Filter& f, const float* left, const float* right, int from, int end, double sum,
                             Alongside& alongside) noexcept
    {
        alongside (from);
        auto shelved = f.shelfStep (f.template input<withSums> (left[from], right[from]));
        if (end - from == 1)
            return sum + Filter::energy (f.highPassStep (shelved));

        alongside (from + 1);
        auto filtered = f.highPassStep (shelved);
        shelved = f.shelfStep (f.template input<withSums> (left[from + 1], right[from + 1]));
        for (int k = from + 2; k < end; ++k)
        {
            alongside (k);
            sum += Filter::energy (filtered);
            filtered = f.highPassStep (shelved);
            shelved = f.shelfStep (f.template input<withSums> (left[k], right[k]));
        }
        sum += Filter::energy (filtered);
        return sum + Filter::energy (f.highPassStep (shelved));
    }

#if defined(__SSE2__)
    /** Both channels' shelf and high-pass in the two lanes of SSE2 registers: left in the low
        lane, right in the high one. Each lane runs exactly the operations of the scalar form
        (IEEE double multiply, add and subtract, rounding to single precision between the stages),
        so the results are the same bit for bit, at half the instructions. With `unitHighPass` the
        high-pass's b0 and b2 are 1 and their exact products x * 1 are left out. */
    template <bool unitHighPass>
    struct StereoFilter
    {
        using Pair = __m128d;

        explicit StereoFilter (const std::array<Biquad, 4>& s) noexcept
            : shelf (s[0], s[2]), highPass (s[1], s[3])
        {
        }

        template <bool withSums, typename Alongside>
        double runPipelined (const float* left, const float* right, int from, int end, double sum, Alongside& alongside) noexcept
        {
            return pipelined<StereoFilter, withSums> (*this, left, right, from, end, sum, alongside);
        }

        /** The sample pair in double; with sums, its squares are added to them (exact products). */
        template <bool withSums>
        Pair input (float left, float right) noexcept
        {
            const Pair x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right)));
            if constexpr (withSums)
                squares = _mm_add_pd (squares, _mm_mul_pd (x, x));
            return x;
        }

        Pair shelfStep (Pair x) noexcept { return shelf.template run<false> (x); }
        Pair highPassStep (Pair x) noexcept { return highPass.template run<unitHighPass> (x); }

        /** yL * yL + yR * yR */
        static double energy (Pair y) noexcept
        {
            const Pair sq = _mm_mul_pd (y, y);
            return _mm_cvtsd_f64 (_mm_add_sd (sq, _mm_unpackhi_pd (sq, sq)));
        }

        void store (std::array<Biquad, 4>& s) const noexcept
        {
            shelf.store (s[0], s[2]);
            highPass.store (s[1], s[3]);
        }

        void loadSums (const SumsOfSquares& s) noexcept { squares = _mm_set_pd (s.right, s.left); }

        void storeSums (SumsOfSquares& s) const noexcept
        {
            _mm_storel_pd (&s.left, squares);
            _mm_storeh_pd (&s.right, squares);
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
            // With unitOuterTaps, b0 = b2 = 1 and b0 x, b2 x are x itself.
            template <bool unitOuterTaps>
            Pair run (Pair x) noexcept
            {
                const Pair y = _mm_add_pd (unitOuterTaps ? x : _mm_mul_pd (b0, x), z1);
                z1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), z2);
                z2 = _mm_sub_pd (unitOuterTaps ? x : _mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
                return _mm_cvtps_pd (_mm_cvtpd_ps (y));
            }

            void store (Biquad& l, Biquad& r) const noexcept
            {
                _mm_storel_pd (&l.z1, z1);
                _mm_storeh_pd (&r.z1, z1);
                _mm_storel_pd (&l.z2, z2);
                _mm_storeh_pd (&r.z2, z2);
            }

            Pair b0, b1, b2, a1, a2, z1, z2;
        };

        Stage shelf, highPass;
        Pair squares = _mm_setzero_pd();
    };
#else
    /** The four stages in double, each output rounded to single precision. The scalar form
        multiplies every tap, whatever `unitHighPass` says. */
    template <bool unitHighPass>
    struct StereoFilter
    {
        struct Pair
        {
            double left, right;
        };

        explicit StereoFilter (const std::array<Biquad, 4>& s) noexcept : stages (s) {}

        template <bool withSums, typename Alongside>
        double runPipelined (const float* left, const float* right, int from, int end, double sum, Alongside& alongside) noexcept
        {
            return pipelined<StereoFilter, withSums> (*this, left, right, from, end, sum, alongside);
        }

        template <bool withSums>
        Pair input (float left, float right) noexcept
        {
            if constexpr (withSums)
            {
                sums.left += (double) left * left;
                sums.right += (double) right * right;
            }
            return { left, right };
        }

        Pair shelfStep (Pair x) noexcept { return { run (stages[0], x.left), run (stages[2], x.right) }; }
        Pair highPassStep (Pair x) noexcept { return { run (stages[1], x.left), run (stages[3], x.right) }; }
        static double energy (Pair y) noexcept { return y.left * y.left + y.right * y.right; }

        void store (std::array<Biquad, 4>& s) const noexcept { s = stages; }
        void loadSums (const SumsOfSquares& s) noexcept { sums = s; }
        void storeSums (SumsOfSquares& s) const noexcept { s = sums; }

    private:
        static double run (Biquad& s, double x) noexcept
        {
            const double y = s.b0 * x + s.z1;
            s.z1 = s.b1 * x - s.a1 * y + s.z2;
            s.z2 = s.b2 * x - s.a2 * y;
            return (double) (float) y;
        }

        std::array<Biquad, 4> stages;
        SumsOfSquares sums;
    };
#endif

#if LUMENOID_METER_AVX
    /** The four stages in the four double lanes of AVX registers: left shelf, right shelf, left
        high-pass, right high-pass. One step runs the shelves on sample k and the high-passes on
        sample k - 2, whose shelf outputs came out two steps before, so the step does not wait on
        the rounding and lane move of the one before it; the energy of sample k - 2 is added to
        the sum then, in sample order. Every lane runs the operations of the scalar form in its
        order (b0 x and b2 x included: the high-pass's taps of 1 give x * 1 = x exactly), and no
        FMA contracts them, so the results are those of StereoFilter bit for bit. */
    struct QuadFilter
    {
        explicit QuadFilter (const std::array<Biquad, 4>& s) noexcept
        {
            constexpr int lane[4] = { 0, 2, 1, 3 }; // stage index of each lane
            for (int i = 0; i < 4; ++i)
            {
                const auto& b = s[(size_t) lane[i]];
                b0[i] = b.b0;
                b1[i] = b.b1;
                b2[i] = b.b2;
                a1[i] = b.a1;
                a2[i] = b.a2;
                z1[i] = b.z1;
                z2[i] = b.z2;
            }
        }

        void store (std::array<Biquad, 4>& s) const noexcept
        {
            constexpr int lane[4] = { 0, 2, 1, 3 };
            for (int i = 0; i < 4; ++i)
            {
                s[(size_t) lane[i]].z1 = z1[i];
                s[(size_t) lane[i]].z2 = z2[i];
            }
        }

        void loadSums (const SumsOfSquares& s) noexcept { squares = s; }
        void storeSums (SumsOfSquares& s) const noexcept { s = squares; }

        template <bool withSums, typename Alongside>
        [[gnu::target ("avx")]] double runPipelined (const float* left, const float* right, int from, int end, double sum,
                                                     Alongside& alongside) noexcept
        {
            Lanes l { _mm256_load_pd (b0), _mm256_load_pd (b1), _mm256_load_pd (b2), _mm256_load_pd (a1), _mm256_load_pd (a2),
                      _mm256_load_pd (z1), _mm256_load_pd (z2), _mm_set_pd (squares.right, squares.left) };
            const __m128d none = _mm_setzero_pd();

            // `older` and `newer`: the shelves' outputs of the two samples before k.
            alongside (from);
            __m128d older = _mm256_castpd256_pd128 (step<kShelves> (l, l.input<withSums> (left[from], right[from]), none));
            __m128d newer = none;
            if (end - from >= 2)
            {
                alongside (from + 1);
                newer = _mm256_castpd256_pd128 (step<kShelves> (l, l.input<withSums> (left[from + 1], right[from + 1]), none));
            }
            for (int k = from + 2; k < end; ++k)
            {
                alongside (k);
                const __m256d r = step<kAllLanes> (l, l.input<withSums> (left[k], right[k]), older);
                sum += energy (r);
                older = newer;
                newer = _mm256_castpd256_pd128 (r);
            }
            sum += energy (step<kHighPasses> (l, none, older));
            if (end - from >= 2)
                sum += energy (step<kHighPasses> (l, none, newer));

            _mm256_store_pd (z1, l.z1);
            _mm256_store_pd (z2, l.z2);
            _mm_storel_pd (&squares.left, l.squares);
            _mm_storeh_pd (&squares.right, l.squares);
            return sum;
        }

    private:
        static constexpr int kShelves = 3, kHighPasses = 12, kAllLanes = 15; // bit i: lane i

        /** The coefficients and state in registers for the loop. */
        struct Lanes
        {
            __m256d b0, b1, b2, a1, a2, z1, z2;
            __m128d squares;

            /** The sample pair in double; with sums, its squares are added to them. */
            template <bool withSums>
            [[gnu::target ("avx"), gnu::always_inline]] inline __m128d input (float left, float right) noexcept
            {
                const __m128d x = _mm_cvtps_pd (_mm_unpacklo_ps (_mm_set_ss (left), _mm_set_ss (right)));
                if constexpr (withSums)
                    squares = _mm_add_pd (squares, _mm_mul_pd (x, x));
                return x;
            }
        };

        /** One step of the lanes in `active`, the others keeping their state: y = b0 x + z1,
            z1 = b1 x - a1 y + z2, z2 = b2 x - a2 y; returns y rounded to single precision. */
        template <int active>
        [[gnu::target ("avx"), gnu::always_inline]] static inline __m256d step (Lanes& l, __m128d shelfIn, __m128d highPassIn) noexcept
        {
            const __m256d x = _mm256_insertf128_pd (_mm256_castpd128_pd256 (shelfIn), highPassIn, 1);
            const __m256d y = _mm256_add_pd (_mm256_mul_pd (l.b0, x), l.z1);
            const __m256d z1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (l.b1, x), _mm256_mul_pd (l.a1, y)), l.z2);
            const __m256d z2 = _mm256_sub_pd (_mm256_mul_pd (l.b2, x), _mm256_mul_pd (l.a2, y));
            if constexpr (active == kAllLanes)
            {
                l.z1 = z1;
                l.z2 = z2;
            }
            else
            {
                l.z1 = _mm256_blend_pd (l.z1, z1, active);
                l.z2 = _mm256_blend_pd (l.z2, z2, active);
            }
            return _mm256_cvtps_pd (_mm256_cvtpd_ps (y));
        }

        /** yL * yL + yR * yR of the high-passes' lanes. */
        [[gnu::target ("avx"), gnu::always_inline]] static inline double energy (__m256d r) noexcept
        {
            const __m128d h = _mm256_extractf128_pd (r, 1);
            const __m128d e = _mm_mul_pd (h, h);
            return _mm_cvtsd_f64 (_mm_add_sd (e, _mm_unpackhi_pd (e, e)));
        }

        alignas (32) double b0[4], b1[4], b2[4], a1[4], a2[4], z1[4], z2[4];
        SumsOfSquares squares;
    };
#endif

    void designFilters() noexcept;
    void completeHop() noexcept;

    int lowestBin = kNumBins, highestBin = -1; ///< the occupied range of the histogram
};
} // namespace lumenoid
