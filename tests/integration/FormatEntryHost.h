#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lumenoid::formatentry
{
/** One stereo instance of a built plug-in binary, driven through the format's own C and COM
    interfaces only (no JUCE hosting in between), as a host meets them: the VST3 through
    GetPluginFactory, IComponent and IAudioProcessor, the LV2 through lv2_descriptor, its port
    connections and its state interface. The binaries stay loaded for the rest of the process.
    Any thread, one at a time per instance. */
class FormatInstance
{
public:
    enum class Format
    {
        vst3,
        lv2
    };

    /** Loads `binary` (the VST3's .so or the LV2's .so) and makes one instance; check error(). */
    FormatInstance (Format format, const std::string& binary);
    ~FormatInstance();

    /** Empty when the instance was made and every call so far succeeded. */
    const std::string& error() const noexcept { return lastError; }

    /** Prepares for stereo blocks of at most `maxBlock` samples at `rate` (VST3: setupProcessing,
        setActive, setProcessing; LV2: the maxBlockLength option, so it makes the instance again)
        and starts processing. */
    bool prepare (double rate, int maxBlock);

    /** Runs one block of `numSamples` stereo samples from `in` into `out` (separate buffers). */
    bool process (const float* const* in, float* const* out, int numSamples);

    /** Hands the instance a saved state as the host restores one: the VST3 the bytes through
        IComponent::setState, the LV2 the bytes as the atom:String value of every key it asks for.
        Returns the format's status (kResultOk / LV2_STATE_SUCCESS is 0). */
    int restore (const void* data, std::size_t size);

    /** The state the instance saves now (VST3: IComponent::getState; LV2: the stored string,
        with its NUL). */
    bool save (std::vector<char>& out);

    /** The format's half (FormatEntryHost.cpp). */
    struct Impl;

private:
    Impl* impl = nullptr;
    std::string lastError;
};

/** The VST3's and LV2's binaries in a bundle as built: <bundle>/Contents/x86_64-linux/<name>.so
    for a .vst3 bundle, the one .so beside the manifest for a .lv2 bundle. */
std::string binaryInBundle (FormatInstance::Format format, const std::string& bundle);
} // namespace lumenoid::formatentry
