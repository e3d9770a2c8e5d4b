#include "layers/spectrum/logic/SpectrumColumns.h"

#include "layers/common/logic/FrequencyAxis.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
constexpr double kColumnsDefaultRate = 48000.0;
constexpr float kMinAmplitude = 1.0e-6f; // -120 dB: below the floor in any case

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

float SpectrumColumns::levelOfAmplitude (float amplitude) noexcept
{
    if (! std::isfinite (amplitude))
        return 1.0f;
    const float db = dbOfAmplitude (amplitude, kMinAmplitude);
    if (db < kFloorDb)
        return 0.0f;
    if (db > kCeilingDb)
        return 1.0f;
    return (db - kFloorDb) / kRangeDb;
}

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

void SpectrumColumnTable::columnLevels (const float* binPower, float amplitudeScale, float* levelsOut) const noexcept
{
    // The narrow columns interpolate between the few lowest bins; take each of those bins'
    // amplitude once.
    std::array<float, kBins> amplitude;
    for (int b = 0; b <= narrowTopBin; ++b)
        amplitude[(size_t) b] = std::sqrt (binPower[b]) * amplitudeScale;

    for (int l = 0; l < SpectrumColumns::kColumns; ++l)
    {
        const auto& c = columns[(size_t) l];
        float value = 0.0f;
        if (c.narrow)
        {
            if (! c.silent)
            {
                const float lo = amplitude[(size_t) c.first];
                const float hi = amplitude[(size_t) c.end];
                value = lo + (hi - lo) * c.fraction;
            }
        }
        else if (c.first < c.end)
        {
            // The square root is monotonic: the loudest bin's power gives the loudest amplitude.
            // Four running maxima, as the bins hold no NaN (the analyser turns those into inf).
            float m0 = binPower[c.first], m1 = m0, m2 = m0, m3 = m0;
            auto b = c.first + 1;
            for (; b + 3 < c.end; b += 4)
            {
                m0 = std::max (m0, binPower[b]);
                m1 = std::max (m1, binPower[b + 1]);
                m2 = std::max (m2, binPower[b + 2]);
                m3 = std::max (m3, binPower[b + 3]);
            }
            for (; b < c.end; ++b)
                m0 = std::max (m0, binPower[b]);
            value = std::sqrt (std::max (std::max (m0, m1), std::max (m2, m3))) * amplitudeScale;
        }
        levelsOut[l] = SpectrumColumns::levelOfAmplitude (value);
    }
}
} // namespace lumenoid
