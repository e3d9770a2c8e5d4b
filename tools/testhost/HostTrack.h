#pragma once

#include "testhost/EditorWindow.h"
#include "testhost/SignalGenerator.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <memory>

namespace lumenoid
{
/** One track of the test host: a plug-in instance, the signal that feeds it and, while open,
    its editor window. Destruction closes the editor, releases the instance and then deletes
    it, in that order.
    Threads: construction, editors, state and destruction on the message thread; prepare()
    while no block runs; renderNextBlock()/process() on one render thread at a time. */
class HostTrack
{
public:
    /** Takes over a freshly created instance. */
    HostTrack (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& trackName);
    ~HostTrack();

    //==============================================================================
    /** Sets the signal the track plays; its rate is set by prepare(). */
    void setGenerator (const SignalGenerator& generator);

    /** Hands the instance the host's transport (not owned; may be null). */
    void setPlayHead (juce::AudioPlayHead* playHead);

    /** Sets a mono (1) or stereo (2) layout and prepares the instance. False when the
        instance refuses the layout; it is then not prepared. */
    bool prepare (double sampleRateHz, int maxBlockSize, int numChannels);

    /** Fills the track's buffer with `numSamples` (at most the prepared block size) of its
        signal, starting at absolute sample `startSample`, and runs the plug-in on it.
        [render thread] */
    void renderNextBlock (std::int64_t startSample, int numSamples);

    /** Runs the plug-in in place on a caller's buffer with at least numChannels channels.
        [render thread] */
    void process (juce::AudioBuffer<float>& buffer);

    /** The last block as the plug-in left it (input replaced by output). */
    const juce::AudioBuffer<float>& getLastBlock() const noexcept { return buffer; }

    //==============================================================================
    /** The instance's state through the host's own state call. [message thread] */
    juce::MemoryBlock saveState();

    /** Hands a saved state to the instance. [message thread] */
    void restoreState (const juce::MemoryBlock& state);

    //==============================================================================
    /** Creates the editor and shows it in its own window; false when the instance has none
        or there is no display. `offset` staggers several windows. [message thread] */
    bool openEditor (int offset = 0);

    /** Deletes the editor window (and the editor in it), if open. [message thread] */
    void closeEditor();

    bool isEditorOpen() const noexcept { return window != nullptr; }
    EditorWindow* getEditorWindow() const noexcept { return window.get(); }

    //==============================================================================
    juce::AudioPluginInstance& getInstance() const noexcept { return *instance; }
    const juce::String& getName() const noexcept { return name; }
    int getNumChannels() const noexcept { return channels; }

private:
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<EditorWindow> window;
    juce::String name;
    SignalGenerator generator;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int channels = 2;
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HostTrack)
};
} // namespace lumenoid
