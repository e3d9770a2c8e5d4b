/*
 * Renders a known signal through a track and compares the output with the same signal computed
 * afresh, stopping at the first differing sample. The plug-in overwrites its input in place, so
 * the expected value comes from the generator rather than from the buffer.
 */
#include "testhost/PassthroughCheck.h"

#include <cstring>

namespace lumenoid
{
namespace
{
// Comparing bits rather than floats tells 0.0 from -0.0 and lets a NaN equal itself.
std::uint32_t bitsOf (float f) noexcept
{
    std::uint32_t b;
    std::memcpy (&b, &f, sizeof (b));
    return b;
}
} // namespace

juce::String PassthroughCheck::Result::describe() const
{
    if (bitExact)
        return "bit-exact: " + juce::String (samplesCompared) + " samples x " + juce::String (channels) + " channels";
    // Still -1 without a bit-exact result means no sample was compared, for example with a total
    // of 0.
    if (firstBadSample < 0)
        return "no audio was compared";
    return "differs at channel " + juce::String (firstBadChannel) + ", sample " + juce::String (firstBadSample) + ": in 0x"
           + juce::String::toHexString ((int) expectedBits) + ", out 0x" + juce::String::toHexString ((int) actualBits);
}

PassthroughCheck::Result PassthroughCheck::run (HostTrack& track, const SignalGenerator& generator, int blockSize, std::int64_t totalSamples)
{
    Result r;
    r.channels = track.getNumChannels();
    // Replaces the track's generator after prepare(), so both sides use the rate this generator
    // already carries.
    track.setGenerator (generator);

    for (std::int64_t pos = 0; pos < totalSamples; pos += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 512 run as 512 and 488.
        const int n = (int) juce::jmin ((std::int64_t) blockSize, totalSamples - pos);
        track.renderNextBlock (pos, n);
        const auto& out = track.getLastBlock();
        for (int ch = 0; ch < r.channels; ++ch)
        {
            const float* data = out.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
            {
                const auto want = bitsOf (generator.sampleAt (ch, pos + i));
                const auto got = bitsOf (data[i]);
                if (want != got)
                {
                    r.firstBadChannel = ch;
                    r.firstBadSample = pos + i;
                    r.expectedBits = want;
                    r.actualBits = got;
                    return r;
                }
            }
        }
        r.samplesCompared += n;
    }
    r.bitExact = r.samplesCompared > 0;
    return r;
}
} // namespace lumenoid
