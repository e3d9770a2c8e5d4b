#pragma once

#include "plugin/hub/AudioDataSnapshot.h"
#include "plugin/LumenoidAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace lumenoid::test
{
/** A play head that answers whatever the test put into `position` (empty: the host has no position). */
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> position;

    juce::Optional<PositionInfo> getPosition() const override { return position; }
};

/** A buffer with one channel per vector, all of the first vector's length. */
juce::AudioBuffer<float> makeBuffer (const std::vector<std::vector<float>>& channels);

/** Runs one block through the processor with an empty MIDI buffer. */
void process (LumenoidAudioProcessor& processor, juce::AudioBuffer<float>& buffer);

/** Runs the two channels through the processor in blocks of blockSize samples. */
void processInBlocks (LumenoidAudioProcessor& processor, const std::vector<float>& left,
                      const std::vector<float>& right, int blockSize);

/** The processor's snapshot as the process-wide hub holds it now (no reader protocol needed:
    tests read it on the thread that rendered). Default when the instance has no slot. */
AudioDataSnapshot publishedSnapshot (const LumenoidAudioProcessor& processor);

/** Samples appended to the processor's freeze rings so far; 0 without a slot. */
std::uint64_t freezeWritten (const LumenoidAudioProcessor& processor);
} // namespace lumenoid::test
