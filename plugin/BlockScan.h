#pragma once

#include "platform/Realtime.h"
#include "plugin/LoudnessMeter.h"

class LumenoidAudioProcessor;

namespace lumenoid
{
/** Block peaks and sums of squares found by scanBlock. */
struct BlockLevels
{
    float peakL = 0.0f, peakR = 0.0f;
    LoudnessMeter::SumsOfSquares sums;
};

/** dst = src with NaN and infinities replaced by 0; peak = the larger of peak and the largest
    |dst[i]|. The order in which a maximum is taken does not change it, so four lanes at a time
    give the same peak as a sample-by-sample loop. */
void copyFiniteTrackingPeak (float* dst, const float* src, int n, float& peak) noexcept LUMENOID_NONBLOCKING;

/** The one pass over a block's input: copies it into the processor's `staging`, NaN and
    infinities made 0, one staging-sized piece at a time (a block up to that size is copied once,
    and the copy is what gets published), taking the peaks on the way; then runs the low-end
    detector, the sums of squares and, when `measure`, the loudness meter over each piece.
    Runs the build of the pass made for this processor (see scanBlockBaseline). [render thread] */
BlockLevels scanBlock (LumenoidAudioProcessor& p, const float* left, const float* right, int n, bool measure) noexcept LUMENOID_NONBLOCKING;

/** scanBlock built for any x86-64 processor. scanBlock runs a second build of the same code on
    processors with AVX, with the same operations and so the same results bit for bit. */
BlockLevels scanBlockBaseline (LumenoidAudioProcessor& p, const float* left, const float* right, int n, bool measure) noexcept LUMENOID_NONBLOCKING;
} // namespace lumenoid
