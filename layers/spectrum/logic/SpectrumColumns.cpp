#include "layers/spectrum/logic/SpectrumColumns.h"

#include "layers/common/logic/FrequencyAxis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace lumenoid
{
namespace
{
constexpr double kColumnsDefaultRate = 48000.0;
constexpr float kMinAmplitude = 1.0e-6f;      // -120 dB: below the floor in any case
constexpr float kSurelyBelowFloor = 1.99e-6f; // -114.02 dB (-114 dB is 1.9953e-6)
constexpr float kSurelyAboveCeiling = 2.0f;   // +6.02 dB (+6 dB is 1.9953)

double edgeHz (double exponentColumns) noexcept
{
    const double e = std::min (exponentColumns / (double) SpectrumColumns::kColumns, 1.0);
    return FrequencyAxis::hzAt (e);
}

// Bin index of a frequency, rounded half away from zero and kept within 0..bins.
std::int32_t binOf (double hz, double rate) noexcept
{
    if (! (rate > 0.0) || ! (hz > 0.0))
        return 0;
    const double b = std::round (hz * SpectrumColumnTable::kFftSize / rate);
    return (std::int32_t) std::clamp (b, 0.0, (double) SpectrumColumnTable::kBins);
}
} // namespace

double SpectrumColumns::lowEdgeHz (int column) noexcept { return edgeHz ((double) column); }
double SpectrumColumns::highEdgeHz (int column) noexcept { return edgeHz ((double) column + 1.0); }
double SpectrumColumns::centreHz (int column) noexcept { return edgeHz ((double) column + 0.5); }

int SpectrumColumns::firstColumnFrom (double hz) noexcept
{
    for (int i = 0; i < kColumns; ++i)
        if (centreHz (i) >= hz)
            return i;
    return kColumns;
}

int SpectrumColumns::lastColumnUpTo (double hz) noexcept
{
    for (int i = kColumns - 1; i >= 0; --i)
        if (centreHz (i) <= hz)
            return i;
    return -1;
}

namespace
{
/** levelOfAmplitude's first half: the amplitude's dB, or -inf where the level is surely 0 and +inf
    where it is 1 (not finite, or far above the ceiling). Most columns of a quiet track lie well
    below the floor: no logarithm for those, nor for those well above the ceiling (the margins
    dwarf any rounding of the logarithm). */
float levelDbOf (float amplitude) noexcept
{
    if (! std::isfinite (amplitude) || amplitude > kSurelyAboveCeiling)
        return std::numeric_limits<float>::infinity();
    if (amplitude < kSurelyBelowFloor)
        return -std::numeric_limits<float>::infinity();
    return dbOfAmplitude (amplitude, kMinAmplitude);
}

/** levelOfAmplitude's second half, from levelDbOf's value. */
float levelOfLevelDb (float db) noexcept
{
    if (db < SpectrumColumns::kFloorDb)
        return 0.0f;
    if (db > SpectrumColumns::kCeilingDb)
        return 1.0f;
    return (db - SpectrumColumns::kFloorDb) / SpectrumColumns::kRangeDb;
}
} // namespace

float SpectrumColumns::levelOfAmplitude (float amplitude) noexcept { return levelOfLevelDb (levelDbOf (amplitude)); }

//==============================================================================
void SpectrumColumnTable::build (double sampleRate) noexcept
{
    rate = sampleRate > 0.0 ? sampleRate : kColumnsDefaultRate;
    const double binWidth = rate / kFftSize;
    narrowTopBin = -1;

    for (int l = 0; l < SpectrumColumns::kColumns; ++l)
    {
        auto& c = columns[(size_t) l];
        c = {};
        const double f0 = SpectrumColumns::lowEdgeHz (l);
        const double f1 = SpectrumColumns::highEdgeHz (l);

        if (f1 - f0 >= binWidth)
        {
            c.first = binOf (f0, rate);
            c.end = std::min (std::max (binOf (f1, rate), c.first + 1), (std::int32_t) kBins);
            continue;
        }

        c.narrow = true;
        const double centre = (f0 + f1) * 0.5;
        if (! (centre > 0.0))
        {
            c.silent = true;
            continue;
        }
        const double p = centre * kFftSize / rate;
        const double u = std::max (std::floor (p), 0.0);
        const auto lo = (std::int32_t) std::min (u, (double) (kBins - 1));
        c.first = lo;
        c.end = (std::int32_t) std::min (u, (double) (kBins - 2)) + 1;
        c.fraction = (float) (p - (double) lo);
        narrowTopBin = std::max (narrowTopBin, c.end);
    }
}

namespace
{
/** The first of the loudest bins in [first, end) (first < end, no NaN among them). Four bins at a
    time: power is never NaN nor -0, so the order of the comparisons cannot change which value is
    the largest, and a last group of four that overlaps the one before changes nothing either. */
std::int32_t firstLoudestBin (const float* power, std::int32_t first, std::int32_t end) noexcept
{
#if defined(__SSE2__)
    if (end - first >= 4)
    {
        __m128 m = _mm_loadu_ps (power + first);
        auto b = first + 4;
        for (; b + 4 <= end; b += 4)
            m = _mm_max_ps (m, _mm_loadu_ps (power + b));
        if (b < end)
            m = _mm_max_ps (m, _mm_loadu_ps (power + end - 4));
        m = _mm_max_ps (m, _mm_shuffle_ps (m, m, _MM_SHUFFLE (2, 3, 0, 1)));
        m = _mm_max_ps (m, _mm_shuffle_ps (m, m, _MM_SHUFFLE (1, 0, 3, 2))); // every lane the loudest
        for (b = first; b + 4 <= end; b += 4)
            if (const int hits = _mm_movemask_ps (_mm_cmpeq_ps (_mm_loadu_ps (power + b), m)); hits != 0)
                return b + __builtin_ctz ((unsigned) hits);
        // The last bins, in a group that ends at `end` (the ones before them are not the loudest).
        const int hits = _mm_movemask_ps (_mm_cmpeq_ps (_mm_loadu_ps (power + end - 4), m));
        return end - 4 + __builtin_ctz ((unsigned) hits);
    }
#endif
    auto m = first;
    for (auto b = first + 1; b < end; ++b)
        if (power[b] > power[m])
            m = b;
    return m;
}
} // namespace

void SpectrumColumnTable::columnLevels (const float* binPower, float amplitudeScale, float* levelsOut, std::int32_t* loudestBinsOut) const noexcept
{
    // The narrow columns interpolate between the few lowest bins; take each of those bins'
    // amplitude once.
    std::array<float, kBins> amplitude;
    std::array<float, SpectrumColumns::kColumns> db; // levelDbOf each column's amplitude
    for (int b = 0; b <= narrowTopBin; ++b)
        amplitude[(size_t) b] = std::sqrt (binPower[b]) * amplitudeScale;

    for (int l = 0; l < SpectrumColumns::kColumns; ++l)
    {
        const auto& c = columns[(size_t) l];
        float value = 0.0f;
        std::int32_t loudest = -1;
        if (c.narrow)
        {
            if (! c.silent)
            {
                const float lo = amplitude[(size_t) c.first];
                const float hi = amplitude[(size_t) c.end];
                value = lo + (hi - lo) * c.fraction;
                loudest = binPower[c.end] > binPower[c.first] ? c.end : c.first;
            }
        }
        else if (c.first < c.end)
        {
            // The square root is monotonic: the loudest bin's power gives the loudest amplitude.
            loudest = firstLoudestBin (binPower, c.first, c.end);
            value = std::sqrt (binPower[loudest]) * amplitudeScale;
        }
        db[(size_t) l] = levelDbOf (value);
        loudestBinsOut[l] = loudest;
    }

    // The rest of levelOfAmplitude four columns at a time: the scalar function's comparisons and
    // arithmetic, lane by lane.
    using Floats4 = float __attribute__ ((vector_size (16)));
    static_assert (SpectrumColumns::kColumns % 4 == 0);
    const Floats4 floorDb = Floats4 {} + SpectrumColumns::kFloorDb, ceilingDb = Floats4 {} + SpectrumColumns::kCeilingDb;
    const Floats4 zero {}, one = Floats4 {} + 1.0f;
    for (int l = 0; l < SpectrumColumns::kColumns; l += 4)
    {
        Floats4 d;
        std::memcpy (&d, db.data() + l, sizeof (d));
        const Floats4 level = d < floorDb ? zero : (d > ceilingDb ? one : (d - floorDb) / SpectrumColumns::kRangeDb);
        std::memcpy (levelsOut + l, &level, sizeof (level));
    }
}
} // namespace lumenoid
