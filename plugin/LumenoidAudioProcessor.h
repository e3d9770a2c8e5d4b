#pragma once

#include "plugin/hub/AudioDataSnapshot.h"
#include "plugin/LoudnessMeter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <limits>

/** One plug-in instance on a track: passes audio through unchanged, claims a hub slot and
    publishes every block into it. No parameters, no MIDI, one empty program, no tail. */
class LumenoidAudioProcessor : public juce::AudioProcessor
{
public:
    /** Where The Gate window was, saved and restored only. */
    struct GateWindowRecord
    {
        std::int32_t x = -1, y = -1, w = 1280, h = 720;
        bool isFullscreen = false;
        std::int32_t lastDisplayIdx = 0;
    };

    LumenoidAudioProcessor();
    ~LumenoidAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    using AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void updateTrackProperties (const TrackProperties& properties) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Runs the last-instance clean-up if no instance is live any more. [message thread]
        Posted by the destructor of the last instance; also called when JUCE shuts down. */
    static void runLastInstanceTeardown();

    /** Releases every window of lumenoidWindows() (The Gate starts its fade-out), whatever the
        instance count. [message thread] */
    static void releaseAllWindows();

    /** How many times the last-instance clean-up actually ran (for tests). */
    static int lastInstanceTeardownCount() noexcept;

    //==============================================================================
    // Read by the editor and the saved state; written only on the host's threads.
    int hubSlot = -1;
    std::int32_t instanceSerial = 0;
    lumenoid::AudioDataSnapshot staging;

    float lowEndCoeff = 0;
    float lowEndLp = 0;
    float lowEndEnv = 0;
    float lowEndThreshold = 0.08f;
    std::int64_t lowEndCounter = 0;
    bool lowEndHit = false;
    std::int64_t lowEndHitSample = 0;

    lumenoid::LoudnessMeter meter;

    float heldPeakL = 0, holdRemainingL = 0, heldPeakR = 0, holdRemainingR = 0;
    float lastPeakL = 0, lastPeakR = 0, lastPeakHoldL = 0, lastPeakHoldR = 0, lastRmsL = 0, lastRmsR = 0;
    double lastMomentaryLufs = -std::numeric_limits<double>::infinity();
    double lastShortTermLufs = -std::numeric_limits<double>::infinity();
    double lastIntegratedLufs = -std::numeric_limits<double>::infinity();

    double bpm = 120;
    double ppqPosition = 0;
    double ppqOfLastBarStart = 0;
    std::int32_t timeSigNumerator = 4, timeSigDenominator = 4;
    bool isPlaying = false;

    GateWindowRecord gateWindow;
    juce::XmlElement layerWindow { "LayerWindow" };
    juce::String presetId { "orb" };
    double hostSampleRate = 44100;

    /** Guards presetId, gateWindow and layerWindow when the host saves or restores off the
        message thread while the editor reads them. Never taken on the render thread. */
    juce::CriticalSection stateLock;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumenoidAudioProcessor)
};

namespace lumenoid
{
/** Process-wide serial counter of constructed processors (first instance gets 1). */
extern std::atomic<std::int32_t> gInstanceCounter;
} // namespace lumenoid
