#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class LumenoidAudioProcessor;

/** The instance's editor: meters, loudness line, track name and colour, instance count and the
    launcher rail that opens the process-wide windows. */
class LumenoidAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit LumenoidAudioProcessorEditor (LumenoidAudioProcessor&);
    ~LumenoidAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

private:
    LumenoidAudioProcessor& processor;
};
