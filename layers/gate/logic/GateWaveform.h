#pragma once

#include "platform/Realtime.h"
#include "plugin/hub/AudioDataSnapshot.h"

#include <array>

namespace lumenoid
{
/** The frame's waveform: 128 points of the block's mono mix. */
using GateWaveform = std::array<float, 128>;

/** Picks 128 points spread over the block's first n = min(left length, numSamples) samples:
    point i is (L[j] + R[j]) / 2 with j = trunc(i / 127 * (n - 1)) in single precision (a right
    vector too short gives the left sample). All zeros when n is below 2. [frame thread] */
void decimateGateWaveform (const AudioDataSnapshot& block, GateWaveform& out) noexcept LUMENOID_NONBLOCKING;
} // namespace lumenoid
