#pragma once

#include "layers/aggregator/logic/MeasurementScenarioTypes.h"
#include "plugin/LumenoidAudioProcessor.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lumenoid
{
/** Writes and reads the block of bytes an instance hands its host: JUCE's binary wrapping of an
    XML document (magic 0x21324356, 32-bit text length, the single-line text, a NUL) with the root
    `LumenoidState` and the children `GateWindow`, `LayerWindow`, `ListenerArt`,
    `AggregatorMeasurement` and `AggregatorWindow`.

    The codec only converts between bytes and values; it touches no processor, hub or layer.
    Any thread; no locks. */
class LumenoidStateCodec
{
public:
    /** Largest block that read() accepts, in bytes. */
    static constexpr int kMaxBlockBytes = 1000000;

    /** Everything a block carries, as written. */
    struct Values
    {
        LumenoidAudioProcessor::GateWindowRecord gateWindow;
        juce::XmlElement layerWindow { "LayerWindow" }; ///< every attribute is written, in order
        juce::String presetId { "orb" };

        bool hasSlot = false; ///< without a slot no track name or colour is written
        std::string trackName;
        bool trackNameOverridden = false;
        std::uint32_t trackColour = 0;
        bool trackColourOverridden = false;

        AggregatorMeasurementPrefs measurementPrefs;
        AggregatorWindowState aggregatorWindow;
    };

    /** What a block asks to change. Each element that was missing leaves its part empty. */
    struct Restored
    {
        std::optional<LumenoidAudioProcessor::GateWindowRecord> gateWindow;
        std::unique_ptr<juce::XmlElement> layerWindow; ///< tag "LayerWindow"; null when absent
        std::optional<juce::String> presetId;          ///< absent also when the text was empty

        std::optional<std::string> trackName; ///< absent also when the text was empty
        bool trackNameOverridden = true;
        std::optional<std::uint32_t> trackColour; ///< absent also when the text was empty
        bool trackColourOverridden = true;

        std::optional<AggregatorMeasurementPrefs> measurementPrefs;
        std::optional<AggregatorWindowState> aggregatorWindow;
    };

    /** Replaces the contents of `dest` with the block for these values. */
    static void write (const Values& values, juce::MemoryBlock& dest);

    /** The single-line document text of write(), without the binary wrapping. */
    static juce::String toText (const Values& values);

    /** Reads a block of `sizeInBytes` bytes. Empty when the block is refused: a null pointer, a
        size outside 9..kMaxBlockBytes, another magic number, a length field of 0 or above
        2^31 - 1, a text nested deeper than StateXmlGuard allows (checked before parsing), a
        text JUCE cannot parse, or a root that is not `LumenoidState` (in any case). A length
        field larger than the block reads only the bytes that are there. Values out of range
        come back with their range rules and defaults already applied. */
    static std::optional<Restored> read (const void* data, int sizeInBytes);
};
} // namespace lumenoid
