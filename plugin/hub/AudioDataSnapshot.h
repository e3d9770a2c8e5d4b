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
    std::vector<float> left;     ///< 4096 elements in a slot and in every copy readSnapshot makes
    std::vector<float> right;    ///< the left samples again for mono input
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

    // Where the block sits in the slot's freeze rings, paired with the transport under the same
    // sequence counter; the hub fills these when it publishes (after the block's append).
    std::uint64_t ringEnd = 0;      ///< the rings' write count after this block: one past its last sample
    std::uint64_t timedRingEnd = 0; ///< write count at the newest sample with a known song position: this
                                    ///< block's end while the transport plays, else the last played block's; 0 none
    double timedPpq = 0;            ///< song position in quarter notes at timedRingEnd (from the whole block)
};

/** Song position in quarter notes after `samples` samples of a block that starts at `ppq`. */
inline double ppqAfter (double ppq, std::uint64_t samples, double sampleRate, double bpm) noexcept
{
    const double rate = sampleRate > 0 ? sampleRate : 48000.0;
    const double tempo = bpm > 1 ? bpm : 120.0;
    return ppq + (double) samples / rate * (tempo / 60.0);
}

/** Song position in quarter notes at the end of the published block (the whole block, however
    much of it the snapshot holds). The host reports where a block starts, while a slot's freeze
    rings end with the block's last sample; readers that lock ring samples to beats use this.
    A stopped transport does not move, so its position is kept. */
inline double blockEndPpq (const AudioDataSnapshot& s) noexcept
{
    if (s.isPlaying && s.timedRingEnd > 0 && s.timedRingEnd == s.ringEnd)
        return s.timedPpq;
    return s.ppqPosition;
}
} // namespace lumenoid
