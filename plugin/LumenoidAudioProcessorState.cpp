// The processor's saved state: writing and reading the host's block of bytes.
#include "plugin/LumenoidAudioProcessor.h"

void LumenoidAudioProcessor::getStateInformation (juce::MemoryBlock&) {}

void LumenoidAudioProcessor::setStateInformation (const void*, int) {}
