#pragma once

#include <cstddef>
#include <vector>

namespace lumenoid::test
{
/** One stretch of a test tone: a sine at a peak level in dBFS (0 dBFS = amplitude 1) held for a duration. */
struct ToneSegment
{
    double levelDbfs;
    double seconds;
};

/** A continuous sine of the given frequency whose level steps through the segments without a phase
    jump. Each segment lasts round (seconds * rate) samples. */
std::vector<float> steppedSine (double rate, double frequencyHz, const std::vector<ToneSegment>& segments);

/** A sine of the given peak amplitude, numSamples long, starting at phase 0. */
std::vector<float> sine (double rate, double frequencyHz, float amplitude, size_t numSamples);
} // namespace lumenoid::test
