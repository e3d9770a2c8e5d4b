#pragma once

#include "testhost/HostTrack.h"
#include "testhost/PluginHubProbe.h"
#include "testhost/TransportPlayHead.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace lumenoid
{
/** A small plug-in host without an audio device: it loads one BUILT plug-in binary (VST3 or
    LV2, never the sources) through JUCE's hosting classes, makes any number of instances of
    it as tracks in this process, renders their blocks with a shared transport and reads the
    binary's hub through PluginHubProbe.
    Threads: everything but renderBlock() on the message thread (a JUCE initialiser must
    exist); renderBlock() on one render thread at a time, which may differ from it.
    Destruction closes every editor, then deletes the instances, then the formats. */
class TestHost
{
public:
    enum class Format
    {
        vst3,
        lv2
    };

    TestHost();
    ~TestHost();

    /** The LV2 URI of the project's plug-in. */
    static constexpr const char* kLumenoidLv2Uri = "https://lumenoid.audio/plugins/lumenoid";

    /** The project's own built bundle for a format, looked up beside the running program
        (<build>/Lumenoid_artefacts/<config>/{VST3,LV2}); an invalid File when not built. */
    static juce::File findBuiltBundle (Format format);

    //==============================================================================
    /** Loads a VST3 bundle's description. False with `error` set when it holds no plug-in. */
    bool loadVst3 (const juce::File& bundle, juce::String& error);

    /** Loads an LV2 plug-in by URI. `searchPath` lists folders holding bundles (separated by
        ';'); it is also exported as LV2_PATH. False with `error` set when the URI is unknown. */
    bool loadLv2 (const juce::String& uri, const juce::String& searchPath, juce::String& error);

    /** Loads the project's own built plug-in in `format` (bundle from findBuiltBundle() when
        `bundle` is invalid) and remembers its binary for the hub probe. */
    bool loadLumenoid (Format format, juce::String& error, const juce::File& bundle = {});

    /** As loadLumenoid(), but the VST3 scan (which makes and destroys one instance, using up
        an instance number) runs in a child process: `describer` (the test host program) is
        started with its `describe` mode and its description is used here, as a DAW whose
        scanner runs apart would. The first instance created here is then the binary's first. */
    bool loadLumenoidScannedApart (Format format, const juce::File& describer, juce::String& error, const juce::File& bundle = {});

    /** Uses a description found earlier (for example by another process's `describe`)
        without scanning. `binaryForProbe` is the shared object the hub probe attaches to. */
    void loadDescription (const juce::PluginDescription& desc, const juce::File& binaryForProbe);

    const juce::PluginDescription& getDescription() const noexcept { return description; }
    bool isLoaded() const noexcept { return loaded; }

    //==============================================================================
    /** A new instance of the loaded plug-in, not yet a track; null with `error` set on failure.
        The first successful creation of the project's plug-in attaches the hub probe. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance (juce::String& error, double sampleRateHz = 48000.0, int blockSize = 512);

    /** Adds an instance as a track playing `generator` on the host's transport; returns it. */
    HostTrack& addTrack (std::unique_ptr<juce::AudioPluginInstance> instance, const SignalGenerator& generator);

    /** Creates an instance and adds it as a track; null with `error` set on failure. */
    HostTrack* addTrack (const SignalGenerator& generator, juce::String& error);

    /** Destroys the track at `index` (editor, then instance); any order is allowed. */
    void removeTrack (int index);

    /** Destroys every track, last added first. */
    void removeAllTracks();

    int getNumTracks() const;
    HostTrack& getTrack (int index) const;

    //==============================================================================
    /** Prepares every track for this rate, block size and channel count (1 or 2). False when
        any track refuses the layout. */
    bool prepareAll (double sampleRateHz, int blockSize, int numChannels);

    /** Renders one block of `numSamples` on every track at the transport's position, then
        moves the transport on. [render thread] */
    void renderBlock (int numSamples);

    TransportPlayHead& getTransport() noexcept { return transport; }
    PluginHubProbe& getProbe() noexcept { return probe; }

    /** The shared object of the loaded plug-in (for the project's plug-in only). */
    const juce::File& getBinary() const noexcept { return binary; }

private:
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    bool loaded = false;
    juce::File binary;
    PluginHubProbe probe;
    TransportPlayHead transport;
    double sampleRate = 48000.0;
    int maxBlock = 512;

    juce::CriticalSection tracksLock; // render thread against adding and removing
    std::vector<std::unique_ptr<HostTrack>> tracks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TestHost)
};
} // namespace lumenoid
