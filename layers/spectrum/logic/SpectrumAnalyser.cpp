#include "layers/spectrum/logic/SpectrumAnalyser.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumenoid
{
namespace
{
constexpr double kDefaultRate = 48000.0;
constexpr float kRiseCoefficient = 0.5f;
constexpr float kFallCoefficient = 0.12f;
constexpr float kPeakFallPerFrame = 1.0f / 300.0f; // 0.4 dB
constexpr int kAverageHalfWidth = 3;               // seven columns
constexpr float kMinWindowSum = 1.0e-6f;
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
    fft.perform();

    const auto* x = fft.getOutput();
    constexpr int kBins = SpectrumColumnTable::kBins;
    // Bin 0 in packed form: DC and Nyquist share it.
    binPower[0] = x[0].real() * x[0].real() + x[kBins].real() * x[kBins].real();
    float total = binPower[0];
    for (int b = 1; b < kBins; ++b)
    {
        const float p = x[b].real() * x[b].real() + x[b].imag() * x[b].imag();
        binPower[(size_t) b] = p;
        total += p;
    }

    // Huge or NaN samples can overflow the transform. Such bins count as infinitely loud, so the
    // columns that read them show full scale instead of NaN.
    if (! std::isfinite (total))
        for (auto& p : binPower)
            if (! std::isfinite (p))
                p = std::numeric_limits<float>::infinity();

    const double rate = sampleRate > 0.0 ? sampleRate : kDefaultRate;
    tableFor (rate).columnLevels (binPower.data(), amplitudeScale, levelsOut);
}

void SpectrumAnalyser::advanceRows (const Levels& v, Rows& rows) noexcept
{
    for (int l = 0; l < kColumns; ++l)
    {
        float sumDb = 0.0f;
        for (int k = l - kAverageHalfWidth; k <= l + kAverageHalfWidth; ++k)
            sumDb += SpectrumColumns::dbOfLevel (v[std::clamp (k, 0, kColumns - 1)]);
        rows[1][l] = SpectrumColumns::levelOfDb (sumDb / (float) (2 * kAverageHalfWidth + 1));

        const float old = rows[0][l];
        const float k = v[l] > old ? kRiseCoefficient : kFallCoefficient;
        rows[0][l] = old + (v[l] - old) * k;

        const float held = rows[2][l];
        rows[2][l] = v[l] >= held ? v[l] : std::max (held - kPeakFallPerFrame, 0.0f);
    }
}
} // namespace lumenoid
