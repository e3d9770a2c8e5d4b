/*
 * Feeds a stereo signal to libebur128 chunk by chunk, interleaved as the library expects, then
 * asks once for all three loudness values.
 */
#include "support/ReferenceLoudness.h"

#include <ebur128.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace lumenoid::test
{
ReferenceLoudness measureReferenceLoudness (const float* left, const float* right, size_t numSamples, double rate)
{
    // The mode flags enable the three queries made at the end. A fractional rate is truncated.
    auto* raw = ebur128_init (2, (unsigned long) rate, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I);
    if (raw == nullptr)
        throw std::runtime_error ("ebur128_init failed");
    // ebur128_destroy wants the address of the pointer, hence the lambda; the state is also freed
    // if the vector's allocation throws.
    std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> state (raw, [] (ebur128_state* s) { ebur128_destroy (&s); });

    constexpr size_t kChunkFrames = 8192;
    std::vector<float> interleaved (kChunkFrames * 2);
    for (size_t start = 0; start < numSamples; start += kChunkFrames)
    {
        // 20000 frames go in as 8192, 8192 and 3616.
        const size_t n = std::min (kChunkFrames, numSamples - start);
        for (size_t i = 0; i < n; ++i)
        {
            interleaved[2 * i] = left[start + i];
            interleaved[2 * i + 1] = right[start + i];
        }
        ebur128_add_frames_float (state.get(), interleaved.data(), n);
    }

    ReferenceLoudness r {};
    ebur128_loudness_momentary (state.get(), &r.momentaryLufs);
    ebur128_loudness_shortterm (state.get(), &r.shortTermLufs);
    ebur128_loudness_global (state.get(), &r.integratedLufs);
    return r;
}
} // namespace lumenoid::test
