/*
 * Opens the editor at 560 by 320 and fills it with one opaque, near-black colour; the processor
 * reference is only stored.
 */
#include "plugin/LumenoidAudioProcessorEditor.h"

#include "plugin/LumenoidAudioProcessor.h"

LumenoidAudioProcessorEditor::LumenoidAudioProcessorEditor (LumenoidAudioProcessor& p)
    : AudioProcessorEditor (p), processor (p)
{
    setSize (560, 320);
}

LumenoidAudioProcessorEditor::~LumenoidAudioProcessorEditor() = default;

void LumenoidAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0a0c0b));
}
