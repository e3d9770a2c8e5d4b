#pragma once

#include "plugin/editor/DidizaWidgets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class LumenoidAudioProcessor;

/** The window of one plug-in instance: a fixed 420 x 230 panel with the title, the track name
    (editable) and colour, two level meters and the loudness line of the instance's own hub slot,
    the number of running instances and the launcher rail that toggles the process-wide layer
    windows. Alt shortcuts toggle the same windows, The Gate and a performance overlay.

    Everything runs on the message thread, driven by a 33 ms timer. The editor writes only its
    slot's name (and, through the swatch, its colour); it never touches the audio path. Closing
    it leaves every layer window and The Gate as they are. */
class LumenoidAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     private juce::Timer
{
public:
    static constexpr int kWidth = 420, kHeight = 230;
    static constexpr int kTimerMs = 33;

    explicit LumenoidAudioProcessorEditor (LumenoidAudioProcessor&);
    ~LumenoidAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

    /** The Alt shortcuts; true when the key was one of them, false so that it travels on. */
    bool keyPressed (const juce::KeyPress&) override;

    void resized() override;

    /** One tick: meters and loudness line, name sync, instance count, tiles, overlay. */
    void timerCallback() override;

    /** Writes the name field into the slot, marked overridden (an empty text too); nothing
        without a slot. Bound to the field's return key and focus loss. */
    void pushNameToHub();

    /** Toggles the Vectorscope; a window built now opens on the editor's screen. */
    void toggleVectorscopeWindow();

    //==============================================================================
    /** "LUFS  S " + f(shortTerm) + "   M " + f(momentary), f giving one decimal for finite
        values and "--" otherwise. */
    static juce::String loudnessLine (double shortTermLufs, double momentaryLufs);

    /** The loudness line before the first tick: "LUFS  S --  M --" (two spaces before M). */
    static juce::String initialLoudnessLine();

    /** The count followed by " instances". */
    static juce::String instanceCountText (int activeInstances);

    /** The perf overlay's timer rate for a clamped tick interval in seconds: 1 / d, or 0 when
        d is 1e-6 or less. */
    static double timerHzFor (float clampedIntervalSeconds);

    //==============================================================================
    /** Whether the window of tile i (AGG, SPEC, VECT, CUBE) is visible; asked on every tick.
        They ask the layer objects; tests may replace them to stand in for windows. */
    std::array<std::function<bool()>, lumenoid::ListenerLauncherRail::kNumTiles> windowVisible;
    std::array<std::function<bool()>, lumenoid::ListenerLauncherRail::kNumTiles> windowFailed;

    // Children, in order of construction; public so that tests can read what is shown.
    LumenoidAudioProcessor& processor;
    juce::Label titleLabel;
    juce::TextEditor nameEditor;
    std::unique_ptr<lumenoid::ColourSwatch> colourSwatch; ///< null without a hub slot
    lumenoid::DidizaMeters meters;
    juce::Label lufsLabel;
    lumenoid::ListenerLauncherRail launcherRail;
    juce::Label instancesLabel;
    lumenoid::DidizaPerfOverlay perfOverlay;

private:
    void togglePerfOverlay();
    void updateMetersAndLoudness();
    void syncNameFromHub();
    void updateInstanceCount (int activeInstances);

    double lastTickSeconds = 0.0;
    /** What the name field last took from the hub or wrote to it. Other text in the field is the
        user's edit, whose write comes later (TextEditor posts its focus loss as a message): the
        tick must not put the hub's name over it first. */
    juce::String nameFromHub;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumenoidAudioProcessorEditor)
};
