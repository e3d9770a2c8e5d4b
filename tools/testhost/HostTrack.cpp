/*
 * Hosts one plug-in instance: prepares it for a layout and block size, generates its input into an
 * owned buffer and lets the plug-in overwrite that buffer with its output. prepare() must succeed
 * before blocks are rendered, because it sizes the buffer and gives the generator its rate. The
 * editor window is independent of the audio path but must go before the instance does.
 */
#include "testhost/HostTrack.h"
#include "testhost/XDisplayCheck.h"

namespace lumenoid
{
HostTrack::HostTrack (std::unique_ptr<juce::AudioPluginInstance> inst, const juce::String& trackName)
    : instance (std::move (inst)), name (trackName)
{
    jassert (instance != nullptr);
}

HostTrack::~HostTrack()
{
    // A host closes the plug-in's window before it unloads the plug-in.
    closeEditor();
    if (prepared)
        instance->releaseResources();
    // Drops the instance's pointer to a transport it does not own before the instance is deleted.
    instance->setPlayHead (nullptr);
    instance.reset();
}

void HostTrack::setGenerator (const SignalGenerator& g) { generator = g; }

void HostTrack::setPlayHead (juce::AudioPlayHead* playHead) { instance->setPlayHead (playHead); }

bool HostTrack::prepare (double sampleRateHz, int maxBlockSize, int numChannels)
{
    // A second prepare() releases the first, so prepareToPlay() and releaseResources() stay
    // paired.
    if (prepared)
    {
        instance->releaseResources();
        prepared = false;
    }

    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // On refusal the old buffer and channel count stay, but the track counts as unprepared.
    if (! instance->setBusesLayout (layout))
        return false;

    channels = set.size();
    generator.setSampleRate (sampleRateHz);
    // processBlock() works in place, so the buffer needs room for the larger side: 4 inputs and 2
    // outputs take 4 channels.
    buffer.setSize (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels(), channels), maxBlockSize);
    buffer.clear();
    midi.ensureSize (256);
    instance->setRateAndBufferSizeDetails (sampleRateHz, maxBlockSize);
    instance->prepareToPlay (sampleRateHz, maxBlockSize);
    prepared = true;
    return true;
}

void HostTrack::renderNextBlock (std::int64_t startSample, int numSamples)
{
    numSamples = juce::jlimit (0, buffer.getNumSamples(), numSamples);
    // Refers to the track's buffer without copying, so the output is what getLastBlock() returns.
    // Samples past `numSamples` keep older content.
    juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), numSamples);
    generator.render (block, 0, numSamples, startSample);
    midi.clear();
    instance->processBlock (block, midi);
}

void HostTrack::process (juce::AudioBuffer<float>& external)
{
    midi.clear();
    instance->processBlock (external, midi);
}

juce::MemoryBlock HostTrack::saveState()
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    return state;
}

void HostTrack::restoreState (const juce::MemoryBlock& state)
{
    instance->setStateInformation (state.getData(), (int) state.getSize());
}

bool HostTrack::openEditor (int offset)
{
    if (window != nullptr)
        return true;
    if (! xDisplayAccepts())
        return false;

    auto* editor = instance->createEditorIfNeeded();
    if (editor == nullptr)
        return false;

    window = std::make_unique<EditorWindow> (name + " - " + instance->getName(), editor, offset);
    return true;
}

void HostTrack::closeEditor()
{
    window.reset();
}
} // namespace lumenoid
