#pragma once

#include <cstddef>

namespace lumenoid::test
{
/** Loudness of a stereo signal as measured by libebur128, a trusted BS.1770 meter used only by tests.
    Values are in LUFS, -inf (HUGE_VAL negated) where the reference reports silence. */
struct ReferenceLoudness
{
    double momentaryLufs;
    double shortTermLufs;
    double integratedLufs;
};

/** Runs libebur128 over the whole signal (numSamples frames of left and right) and returns its three
    results at the end. */
ReferenceLoudness measureReferenceLoudness (const float* left, const float* right, size_t numSamples, double rate);
} // namespace lumenoid::test
