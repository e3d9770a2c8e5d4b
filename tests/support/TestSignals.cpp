/*
 * Computes sine test signals sample by sample, taking the phase from the sample index and not from
 * a running sum, so rounding does not build up over a long tone.
 */
#include "support/TestSignals.h"

#include <cmath>

namespace lumenoid::test
{
std::vector<float> steppedSine (double rate, double frequencyHz, const std::vector<ToneSegment>& segments)
{
    const double twoPi = 2.0 * M_PI;
    std::vector<float> out;
    // Runs on across the segments, so the phase continues where the level steps.
    size_t index = 0;
    for (const auto& s : segments)
    {
        // A level of -20 dBFS gives 10^(-20 / 20) = 0.1.
        const double amplitude = std::pow (10.0, s.levelDbfs / 20.0);
        const auto count = (size_t) std::llround (s.seconds * rate);
        out.reserve (out.size() + count);
        for (size_t i = 0; i < count; ++i, ++index)
            out.push_back ((float) (amplitude * std::sin (twoPi * frequencyHz * (double) index / rate)));
    }
    return out;
}

std::vector<float> sine (double rate, double frequencyHz, float amplitude, size_t numSamples)
{
    std::vector<float> out (numSamples);
    for (size_t i = 0; i < numSamples; ++i)
        out[i] = (float) (amplitude * std::sin (2.0 * M_PI * frequencyHz * (double) i / rate));
    return out;
}
} // namespace lumenoid::test
