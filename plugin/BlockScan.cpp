#include "plugin/BlockScan.h"

#include "plugin/LumenoidAudioProcessor.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace lumenoid
{
void copyFiniteTrackingPeak (float* dst, const float* src, int n, float& peak) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    const __m128i exponent = _mm_set1_epi32 (0x7f800000);
    const __m128 sign = _mm_set1_ps (-0.0f);
    __m128 peaks = _mm_set1_ps (peak);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 x = _mm_loadu_ps (src + i);
        // All exponent bits set: an infinity or a NaN.
        const __m128i bits = _mm_castps_si128 (x);
        const __m128 nonFinite = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (bits, exponent), exponent));
        const __m128 y = _mm_andnot_ps (nonFinite, x);
        _mm_storeu_ps (dst + i, y);
        peaks = _mm_max_ps (peaks, _mm_andnot_ps (sign, y));
    }
    peaks = _mm_max_ps (peaks, _mm_shuffle_ps (peaks, peaks, _MM_SHUFFLE (1, 0, 3, 2)));
    peaks = _mm_max_ps (peaks, _mm_shuffle_ps (peaks, peaks, _MM_SHUFFLE (2, 3, 0, 1)));
    peak = _mm_cvtss_f32 (peaks);
#endif
    for (; i < n; ++i)
    {
        dst[i] = std::isfinite (src[i]) ? src[i] : 0.0f;
        peak = std::max (peak, std::abs (dst[i]));
    }
}

namespace
{
constexpr float kLowEndAttack = 0.35f;
constexpr float kLowEndRelease = 0.002f;

/** The one pass over a block's input: copies it into the processor's `staging`, NaN and
    infinities made 0, one staging-sized piece at a time (a block up to that size is copied once,
    and the copy is what gets published), taking the peaks on the way; then runs the low-end
    detector, the sums of squares and, when `measure`, the loudness meter over each piece.

    Detector, sums of squares and the meter's filters share one pass, so their independent
    recursions overlap; the detector's state sits in locals to stay in registers, and it notes
    only the last index above the threshold, leaving the flag and the position to the end. */
template <bool withAvx>
[[gnu::always_inline]] inline BlockLevels scanBlockPass (LumenoidAudioProcessor& p, const float* left, const float* right, int n, bool measure) noexcept
{
    BlockLevels levels;
    auto& staging = p.staging;
    const int stagingSize = (int) std::min (staging.left.size(), staging.right.size());
    float lp = p.lowEndLp, env = p.lowEndEnv;
    const float coeff = p.lowEndCoeff, threshold = p.lowEndThreshold;

    for (int from = 0; from < n && stagingSize > 0; from += stagingSize)
    {
        const int count = std::min (stagingSize, n - from);
        copyFiniteTrackingPeak (staging.left.data(), left + from, count, levels.peakL);
        copyFiniteTrackingPeak (staging.right.data(), right + from, count, levels.peakR);
        staging.numSamples = count;
        const float* l = staging.left.data();
        int lastAbove = -1;

        auto detect = [&] (int i) noexcept {
            lp += (l[i] - lp) * coeff;
            const float a = std::abs (lp);
            // Both steps are computed and the comparison only picks one: the envelope's recursion
            // then waits on a subtract, a multiply and an add, not on the comparison before them.
            const float d = a - env, up = env + d * kLowEndAttack, down = env + d * kLowEndRelease;
            env = a > env ? up : down;
            lastAbove = env > threshold ? i : lastAbove;
        };
        if (measure)
        {
#if LUMENOID_METER_AVX
            if constexpr (withAvx)
                p.meter.addSamplesWithAvx (l, staging.right.data(), count, levels.sums, detect);
            else
#endif
                p.meter.addSamples (l, staging.right.data(), count, levels.sums, detect);
        }
        else
        {
            for (int i = 0; i < count; ++i)
                detect (i);
        }
        if (lastAbove >= 0)
        {
            p.lowEndHit = true;
            p.lowEndHitSample = p.lowEndCounter + from + lastAbove;
        }
    }
    if (n > 0)
    {
        p.lowEndLp = lp;
        p.lowEndEnv = env;
        p.lowEndCounter += n;
    }
    return levels;
}

} // namespace

// The scan is the render thread's longest loop, and it is bound by how many instructions the core
// can issue rather than by its recursions. Built once more for processors with AVX, every SSE
// operation in it takes the three-operand VEX form, which saves the register copies, and the
// detector's choice between two constants is one blend. The operations, so the results, are the
// same (AVX without FMA contracts nothing).
[[gnu::flatten]] BlockLevels scanBlockBaseline (LumenoidAudioProcessor& p, const float* left, const float* right, int n, bool measure) noexcept
{
    return scanBlockPass<false> (p, left, right, n, measure);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
namespace
{
[[gnu::target ("avx"), gnu::flatten]] BlockLevels scanBlockAvx (LumenoidAudioProcessor& p, const float* left, const float* right, int n, bool measure) noexcept
{
    return scanBlockPass<true> (p, left, right, n, measure);
}

const bool gScanWithAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}();
} // namespace
#endif

BlockLevels scanBlock (LumenoidAudioProcessor& p, const float* left, const float* right, int n, bool measure) noexcept
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (gScanWithAvx)
        return scanBlockAvx (p, left, right, n, measure);
#endif
    return scanBlockBaseline (p, left, right, n, measure);
}
} // namespace lumenoid
