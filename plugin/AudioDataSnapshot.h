#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace lumenoid
{
/** One audio block as an instance publishes it into its hub slot: the first samples of the block,
    its levels and loudness, the low-end detector and the host transport. A plain copyable record. */
struct AudioDataSnapshot
{
    std::vector<float> left;  ///< 4096 elements in a slot and in every copy readSnapshot makes
    std::vector<float> right; ///< the left samples again for mono input
    std::int32_t numSamples = 0; ///< samples of this block held at the start of left/right, 0..4096
    double sampleRate = 0;       ///< Hz; readers use 48000 when it is 0 or below
    bool lowEndHit = false;
    std::int64_t lowEndHitSample = 0;
    std::int32_t transientIndex = -1; ///< -1 for none
    float peakL = 0, peakR = 0;
    float peakHoldL = 0, peakHoldR = 0;
    float rmsL = 0, rmsR = 0;
    double momentaryLufs = -std::numeric_limits<double>::infinity();
    double shortTermLufs = -std::numeric_limits<double>::infinity();
    double integratedLufs = -std::numeric_limits<double>::infinity();
    double bpm = 120;
    double ppqPosition = 0;
    double ppqOfLastBarStart = 0;
    std::int32_t timeSigNumerator = 4;
    std::int32_t timeSigDenominator = 4;
    bool isPlaying = false;
};
} // namespace lumenoid
