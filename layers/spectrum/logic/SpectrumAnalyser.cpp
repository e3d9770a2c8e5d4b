#include "layers/spectrum/logic/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace lumenoid
{
namespace
{
constexpr double kAnalyserDefaultRate = 48000.0;
constexpr float kRiseCoefficient = 0.5f;
constexpr float kFallCoefficient = 0.12f;
constexpr float kPeakFallPerFrame = 1.0f / 300.0f; // 0.4 dB
constexpr int kAverageHalfWidth = 3;               // seven columns
constexpr float kMinWindowSum = 1.0e-6f;
constexpr std::uint32_t kExponentBits = 0x7f800000u;
} // namespace

SpectrumAnalyser::SpectrumAnalyser() : fft (kFftSize)
{
    // Periodic Hann window with a peak of 1: w(n) = 0.5 (1 - cos (2 pi n / N)).
    double sum = 0.0;
    for (int n = 0; n < kFftSize; ++n)
    {
        window[(size_t) n] = (float) (0.5 * (1.0 - std::cos (2.0 * M_PI * (double) n / (double) kFftSize)));
        sum += (double) window[(size_t) n];
    }
    windowSum = (float) sum;
    const float scale = windowSum > kMinWindowSum ? 1.0f / windowSum : 1.0f / (float) (kFftSize / 2);
    // Twice the plain DFT's magnitude: the one-sided amplitude of a real sine.
    amplitudeScale = 2.0f * scale;
}

const SpectrumColumnTable& SpectrumAnalyser::tableFor (double rate) noexcept
{
    for (const auto& t : tables)
        if (t.getSampleRate() == rate)
            return t;
    auto& t = tables[(size_t) nextTable];
    nextTable = (nextTable + 1) % kTables;
    t.build (rate);
    return t;
}

void SpectrumAnalyser::analyse (double sampleRate, Levels& levelsOut) noexcept
{
    if (! isReady())
        return;

    auto* in = fft.getInput();
    for (int n = 0; n < kFftSize; ++n)
        in[n] *= window[(size_t) n];
    analyseWindowed (sampleRate, levelsOut);
}

void SpectrumAnalyser::loadWindowedMix (const float* left, const float* right, int offset, int count, float sign) noexcept
{
    using Floats4 = float __attribute__ ((vector_size (16)));
    auto* in = fft.getInput() + offset;
    const float* w = window.data() + offset;
    int i = 0;
    const auto mixOne = [&] (int k) noexcept {
        in[k] = ((sign * rt::relaxedLoad (left[k]) + sign * rt::relaxedLoad (right[k])) * 0.5f) * w[k];
    };
    const auto mixFour = [&] (int k, Floats4 l, Floats4 r) noexcept {
        // The same operations in the same order on every sample as mixOne.
        Floats4 wv;
        std::memcpy (&wv, w + k, sizeof (wv));
        const Floats4 mixed = ((sign * l + sign * r) * 0.5f) * wv;
        std::memcpy (in + k, &mixed, sizeof (mixed));
    };

#if defined(__SSE2__) && ! LUMENOID_THREAD_SANITIZER
    // Four samples of each ring per aligned 16-byte load, the way rt::relaxedCopyIn stores them:
    // x86 reads every aligned float of such a load whole, so a sample is old or new, never torn.
    // Both rings share the alignment of the first index; up to three samples go alone first.
    for (; i < count && (reinterpret_cast<std::uintptr_t> (left + i) % sizeof (__m128)) != 0; ++i)
        mixOne (i);
    if ((reinterpret_cast<std::uintptr_t> (right + i) % sizeof (__m128)) == 0)
        for (; i + 3 < count; i += 4)
            mixFour (i, (Floats4) _mm_load_ps (left + i), (Floats4) _mm_load_ps (right + i));
#endif

    // Pairs of samples through 64-bit relaxed loads: half the loads of one float at a time.
    // Both rings share the alignment of the first index; an odd start takes one sample alone.
    if (i < count && (reinterpret_cast<std::uintptr_t> (left + i) % sizeof (std::uint64_t)) != 0)
        mixOne (i++);
    const bool pairsAligned = (reinterpret_cast<std::uintptr_t> (left + i) % sizeof (std::uint64_t)) == 0
                              && (reinterpret_cast<std::uintptr_t> (right + i) % sizeof (std::uint64_t)) == 0;
    if (pairsAligned)
    {
        // Four samples of each ring at a time, as two 64-bit loads each, mixed and windowed as one
        // vector. The pairs go straight into vector registers (through memory, the two halves of
        // each vector would stall the load that joins them).
        using Pairs2 = std::uint64_t __attribute__ ((vector_size (16)));
        for (; i + 3 < count; i += 4)
        {
            const auto* l64 = reinterpret_cast<const std::uint64_t*> (left + i);
            const auto* r64 = reinterpret_cast<const std::uint64_t*> (right + i);
            const Pairs2 lBits { rt::relaxedLoad (l64[0]), rt::relaxedLoad (l64[1]) };
            const Pairs2 rBits { rt::relaxedLoad (r64[0]), rt::relaxedLoad (r64[1]) };
            mixFour (i, (Floats4) lBits, (Floats4) rBits);
        }
    }
    for (; i < count; ++i)
        mixOne (i);
}

void SpectrumAnalyser::clearInputFrom (int from) noexcept
{
    auto* in = fft.getInput();
    std::fill (in + std::clamp (from, 0, kFftSize), in + kFftSize, 0.0f);
}

void SpectrumAnalyser::analyseWindowed (double sampleRate, Levels& levelsOut) noexcept
{
    if (! isReady())
        return;

    fft.perform();

    // The bins as interleaved (real, imaginary) floats, so the loop below vectorises.
    const auto* __restrict x = reinterpret_cast<const float*> (fft.getOutput());
    float* __restrict power = binPower.data();
    constexpr int kBins = SpectrumColumnTable::kBins;
    // Bin 0 in packed form: DC and Nyquist share it.
    power[0] = x[0] * x[0] + x[2 * kBins] * x[2 * kBins];

    // Huge or NaN samples can overflow the transform. Such bins count as infinitely loud, so the
    // columns that read them show full scale instead of NaN. Looked for in the same pass (an
    // all-ones exponent is inf or NaN).
    const auto isNonFinite = [] (float p) noexcept {
        std::uint32_t bits;
        std::memcpy (&bits, &p, sizeof (bits));
        return (bits & kExponentBits) == kExponentBits ? 1u : 0u;
    };
    std::uint32_t nonFinite = isNonFinite (power[0]);
    for (int b = 1; b < kBins; ++b)
    {
        const float p = x[2 * b] * x[2 * b] + x[2 * b + 1] * x[2 * b + 1];
        power[b] = p;
        nonFinite |= isNonFinite (p);
    }
    if (nonFinite != 0)
        for (auto& p : binPower)
            if (! std::isfinite (p))
                p = std::numeric_limits<float>::infinity();

    const double rate = sampleRate > 0.0 ? sampleRate : kAnalyserDefaultRate;
    lastTable = &tableFor (rate);
    lastTable->columnLevels (binPower.data(), amplitudeScale, levelsOut, loudestBins.data());
}

float SpectrumAnalyser::refinedPeakBin (const float* power, int bins, int m) noexcept
{
    if (power == nullptr || m <= 0 || m >= bins - 1)
        return -1.0f;
    const float below = power[m - 1], at = power[m], above = power[m + 1];
    if (! (at > 0.0f) || ! std::isfinite (at) || ! std::isfinite (below) || ! std::isfinite (above))
        return -1.0f;
    // The pair of bins the sine lies between: the peak and its louder neighbour.
    const int k = above >= below ? m : m - 1;
    const float low = power[k], high = power[k + 1];
    if (! (low > 0.0f))
        return (float) (k + 1);
    const float r = std::sqrt (high / low);
    const float d = (2.0f * r - 1.0f) / (r + 1.0f);
    return (float) k + std::clamp (d, 0.0f, 1.0f);
}

void SpectrumAnalyser::columnPeakFrequencies (Levels& hzOut) const noexcept
{
    constexpr int kBins = SpectrumColumnTable::kBins;
    if (lastTable == nullptr)
    {
        std::fill (std::begin (hzOut), std::end (hzOut), 0.0f);
        return;
    }
    const double binHz = lastTable->getSampleRate() / (double) kFftSize;
    const float* power = binPower.data();

    // Neighbouring columns mostly climb the same slope to the same peak (a tone's skirt falls
    // steadily over many columns): every bin of the last slope climbed, [slopeFrom, slopeTo],
    // leads to slopePeak, and a walk that steps onto that slope the same way ends there too. The
    // last peak's frequency is kept, so each slope is walked and each peak refined once.
    int slopeFrom = 1, slopeTo = 0, slopePeak = 0;
    bool slopeRises = false; // climbed up the bins (else down them)
    int lastPeak = -1;
    float lastHz = 0.0f;
    for (int l = 0; l < kColumns; ++l)
    {
        hzOut[l] = 0.0f;
        if (loudestBins[(size_t) l] < 0)
            continue;
        // From the loudest bin the column reads (found with its level), uphill to the peak it
        // belongs to (bin 0 holds DC and Nyquist: never a peak here): up the bins while the next
        // is louder, else down them while the one before is louder.
        const int m = std::max ((int) loudestBins[(size_t) l], 1);
        if (m < slopeFrom || m > slopeTo)
        {
            const auto onSlope = [&] (int b, bool rises) { return rises == slopeRises && b >= slopeFrom && b <= slopeTo; };
            int p = m;
            while (p + 1 < kBins && power[p + 1] > power[p])
                if (onSlope (++p, true))
                {
                    p = slopePeak;
                    break;
                }
            if (p > m)
            {
                slopeFrom = m;
                slopeTo = p;
                slopeRises = true;
            }
            else
            {
                while (p - 1 >= 1 && power[p - 1] > power[p])
                    if (onSlope (--p, false))
                    {
                        p = slopePeak;
                        break;
                    }
                slopeFrom = p;
                slopeTo = m;
                slopeRises = false;
            }
            slopePeak = p;
        }
        if (slopePeak != lastPeak)
        {
            lastPeak = slopePeak;
            const float bin = refinedPeakBin (power, kBins, slopePeak);
            lastHz = bin > 0.0f ? (float) ((double) bin * binHz) : 0.0f;
        }
        hzOut[l] = lastHz;
    }
}

void SpectrumAnalyser::advanceRows (const Levels& v, Rows& rows) noexcept
{
    // Four columns at a time, each step the scalar formula's own operations in its order, so every
    // value is the one a column-by-column loop gives. (The compiler leaves chains of comparisons
    // like these unvectorised while floating-point traps may be observed.)
    using Floats4 = float __attribute__ ((vector_size (16)));
    const auto load = [] (const float* p) noexcept {
        Floats4 x;
        std::memcpy (&x, p, sizeof (x));
        return x;
    };
    const auto store = [] (float* p, Floats4 x) noexcept { std::memcpy (p, &x, sizeof (x)); };
    const auto splat = [] (float x) noexcept { return Floats4 { x, x, x, x }; };
    // std::min and std::max as they compare: the first argument on a tie or a NaN.
    const auto minOf = [] (Floats4 a, Floats4 b) noexcept { return b < a ? b : a; };
    const auto maxOf = [] (Floats4 a, Floats4 b) noexcept { return a < b ? b : a; };
    static_assert (kColumns % 4 == 0);

    // Each column's dB value once (SpectrumColumns::dbOfLevel), with the edge columns repeated
    // three times on either side.
    constexpr int kPad = kAverageHalfWidth;
    const auto floorDb = splat (SpectrumColumns::kFloorDb), ceilingDb = splat (SpectrumColumns::kCeilingDb);
    const auto rangeDb = splat (SpectrumColumns::kRangeDb), one = splat (1.0f), zero = splat (0.0f);
    float db[kColumns + 2 * kPad];
    for (int l = 0; l < kColumns; l += 4)
    {
        const auto level = load (v + l);
        const auto d = minOf (maxOf (minOf (level, one) * rangeDb + floorDb, floorDb), ceilingDb);
        store (db + l + kPad, level < zero ? floorDb : d);
    }
    for (int k = 0; k < kPad; ++k)
    {
        db[k] = db[kPad];
        db[kColumns + kPad + k] = db[kColumns + kPad - 1];
    }

    // Summed in column order, l - 3 first (SpectrumColumns::levelOfDb of the mean).
    const auto width = splat ((float) (2 * kAverageHalfWidth + 1));
    for (int l = 0; l < kColumns; l += 4)
    {
        const auto sumDb = load (db + l) + load (db + l + 1) + load (db + l + 2) + load (db + l + 3) + load (db + l + 4)
                           + load (db + l + 5) + load (db + l + 6);
        const auto mean = sumDb / width;
        store (rows[1] + l, minOf (maxOf ((mean - floorDb) / rangeDb, zero), one));
    }

    // Row 0 rises half way and falls 12 % of the way; row 2 holds and falls 1/300 a frame.
    const auto rise = splat (kRiseCoefficient), fall = splat (kFallCoefficient), peakFall = splat (kPeakFallPerFrame);
    for (int l = 0; l < kColumns; l += 4)
    {
        const auto in = load (v + l);
        const auto old = load (rows[0] + l);
        const auto k = in > old ? rise : fall;
        store (rows[0] + l, old + (in - old) * k);

        const auto held = load (rows[2] + l);
        const auto fallen = maxOf (held - peakFall, zero);
        store (rows[2] + l, in >= held ? in : fallen);
    }
}
} // namespace lumenoid
