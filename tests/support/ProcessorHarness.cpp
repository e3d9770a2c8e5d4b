/*
 * Drives a LumenoidAudioProcessor from a test and reads back what it left in the process-wide hub.
 * Audio goes in through processBlock, whole or cut into blocks; the results are then looked up by
 * the processor's hubSlot, so a read shows the state after the blocks processed so far.
 */
#include "support/ProcessorHarness.h"

#include "plugin/hub/LumenoidInstanceHub.h"

namespace lumenoid::test
{
// The first channel sets the length: later ones need at least as many samples, and any surplus is
// left out.
juce::AudioBuffer<float> makeBuffer (const std::vector<std::vector<float>>& channels)
{
    const int n = channels.empty() ? 0 : (int) channels[0].size();
    juce::AudioBuffer<float> buffer ((int) channels.size(), n);
    for (size_t ch = 0; ch < channels.size(); ++ch)
        for (int i = 0; i < n; ++i)
            buffer.setSample ((int) ch, i, channels[ch][(size_t) i]);
    return buffer;
}

void process (LumenoidAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

void processInBlocks (LumenoidAudioProcessor& processor, const std::vector<float>& left,
                      const std::vector<float>& right, int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
    {
        // The last block may be shorter: 1000 samples at blockSize 512 run as 512 and 488. `right`
        // must be as long as `left`.
        const int n = (int) std::min ((size_t) blockSize, left.size() - start);
        // The final true keeps the existing allocation when the block shrinks.
        buffer.setSize (2, n, false, false, true);
        buffer.copyFrom (0, 0, left.data() + start, n);
        buffer.copyFrom (1, 0, right.data() + start, n);
        processor.processBlock (buffer, midi);
    }
}

AudioDataSnapshot publishedSnapshot (const LumenoidAudioProcessor& processor)
{
    AudioDataSnapshot out;
    LumenoidInstanceHub::get().readSnapshot (processor.hubSlot, out);
    return out;
}

std::uint64_t freezeWritten (const LumenoidAudioProcessor& processor)
{
    if (! LumenoidInstanceHub::isValidIndex (processor.hubSlot))
        return 0;
    return LumenoidInstanceHub::get().slots[(size_t) processor.hubSlot].freezeWritten.load();
}
} // namespace lumenoid::test
