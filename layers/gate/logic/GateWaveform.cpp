/*
 * Thins an audio block to a fixed row of mono points by picking single samples, without averaging
 * neighbours.
 */
#include "layers/gate/logic/GateWaveform.h"

#include <algorithm>

namespace lumenoid
{
void decimateGateWaveform (const AudioDataSnapshot& block, GateWaveform& out) noexcept
{
    out.fill (0.0f);
    const auto n = (long) std::min (block.left.size(), (size_t) std::max (block.numSamples, 0));
    if (n < 2)
        return;
    for (int i = 0; i < 128; ++i)
    {
        // With n = 256, i = 64 gives about 128.5, so j is 128.
        const auto j = (size_t) ((float) i / 127.0f * (float) (n - 1));
        const float r = j < block.right.size() ? block.right[j] : block.left[j];
        out[(size_t) i] = (block.left[j] + r) / 2.0f;
    }
}
} // namespace lumenoid
