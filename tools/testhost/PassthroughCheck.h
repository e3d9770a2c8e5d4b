#pragma once

#include "testhost/HostTrack.h"
#include "testhost/SignalGenerator.h"

#include <cstdint>

namespace lumenoid
{
/** Plays a signal through a prepared track block by block and compares every output sample
    with the input bit for bit (NaN payloads, signed zeros and subnormals included).
    [render thread] — usually the caller's thread, as there is no audio device. */
class PassthroughCheck
{
public:
    struct Result
    {
        bool bitExact = false;
        std::int64_t samplesCompared = 0; ///< per channel
        int channels = 0;
        int firstBadChannel = -1;
        std::int64_t firstBadSample = -1; ///< absolute position of the first difference
        std::uint32_t expectedBits = 0, actualBits = 0;

        /** One line for a terminal: "bit-exact: ..." or the first difference. */
        juce::String describe() const;
    };

    /** Feeds `totalSamples` of `generator` through `track` in blocks of `blockSize` (at most
        the size the track was prepared for). The track's transport does not matter here. */
    static Result run (HostTrack& track, const SignalGenerator& generator, int blockSize, std::int64_t totalSamples);
};
} // namespace lumenoid
