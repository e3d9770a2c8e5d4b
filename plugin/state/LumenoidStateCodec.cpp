/*
 * Turns an instance's values into an XML document and back. buildDocument makes the document for
 * both write() and toText() and puts the values out as they stand. The limits apply on the way
 * back: read() checks the wrapping, has StateXmlGuard pass the text before the parser sees it,
 * then gives each known child element to a reader that clamps, shortens or replaces what is out of
 * range. An attribute renamed in buildDocument must be renamed in its reader too, or the reader
 * falls back to its default.
 */
#include "plugin/state/LumenoidStateCodec.h"

#include "plugin/state/StateXmlGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstring>

namespace lumenoid
{
namespace
{
constexpr std::uint32_t kMagic = 0x21324356; // "VC2!" little-endian, JUCE's XML state wrapping
constexpr int kHeaderBytes = 8;

constexpr int kMaxCoordinate = 32767;
constexpr int kMinWindowWidth = 160, kMinWindowHeight = 120, kMaxWindowSide = 8192;
constexpr int kDefaultGateWidth = 1280, kDefaultGateHeight = 720;
constexpr int kDefaultAggregatorWidth = 1100, kDefaultAggregatorHeight = 720;
constexpr int kMaxDisplayIndex = 31;
constexpr int kMaxLayerWindowAttributes = 64;
constexpr int kMaxAttributeNameChars = 64, kMaxAttributeValueChars = 256;
constexpr int kMaxPresetIdChars = 64, kMaxTrackNameChars = 64, kMaxColourChars = 16;
constexpr int kLastSlot = 127;

int clampCoordinate (int v) { return std::clamp (v, -kMaxCoordinate, kMaxCoordinate); }
// Falls back instead of clamping: a saved gate width of 100 or 9000 lies outside 160..8192 and
// comes back as 1280, not as the nearest limit.
int sideOrDefault (int v, int minimum, int fallback) { return v >= minimum && v <= kMaxWindowSide ? v : fallback; }
int slotOrNone (int v) { return v >= 0 && v <= kLastSlot ? v : -1; }

// Lower-cases first, so "Tune" and "tune" match alike. Text that fits no case, an empty one
// included, ends as Align, and so would a new scenario that gets no case here.
MeasurementScenario scenarioFromText (const juce::String& text)
{
    const auto t = text.toLowerCase();
    if (t == "timing")
        return MeasurementScenario::Timing;
    if (t == "tune")
        return MeasurementScenario::Tune;
    if (t == "phase")
        return MeasurementScenario::Phase;
    return MeasurementScenario::Align;
}

MeasurementDaw dawFromText (const juce::String& text)
{
    const auto t = text.toLowerCase();
    if (t == "logic")
        return MeasurementDaw::Logic;
    if (t == "bitwig")
        return MeasurementDaw::Bitwig;
    if (t == "fl")
        return MeasurementDaw::FL;
    return MeasurementDaw::Ableton;
}

// Each child belongs to root from its creation, so the raw pointers below must not be deleted.
juce::XmlElement buildDocument (const LumenoidStateCodec::Values& v)
{
    juce::XmlElement root ("LumenoidState");
    root.setAttribute ("version", "1");

    auto* gate = root.createNewChildElement ("GateWindow");
    gate->setAttribute ("x", (int) v.gateWindow.x);
    gate->setAttribute ("y", (int) v.gateWindow.y);
    gate->setAttribute ("w", (int) v.gateWindow.w);
    gate->setAttribute ("h", (int) v.gateWindow.h);
    gate->setAttribute ("isFullscreen", v.gateWindow.isFullscreen ? 1 : 0);
    gate->setAttribute ("lastDisplayIdx", (int) v.gateWindow.lastDisplayIdx);

    auto* layer = root.createNewChildElement ("LayerWindow");
    // No cap here, unlike in readLayerWindow: of 70 attributes all are written, but only the first
    // 64 come back.
    for (int i = 0; i < v.layerWindow.getNumAttributes(); ++i)
        layer->setAttribute (v.layerWindow.getAttributeName (i), v.layerWindow.getAttributeValue (i));

    auto* art = root.createNewChildElement ("ListenerArt");
    art->setAttribute ("presetId", v.presetId);
    // With these attributes left out, readListenerArt leaves name and colour unset, while its two
    // override flags read as true.
    if (v.hasSlot)
    {
        art->setAttribute ("trackName", juce::String::fromUTF8 (v.trackName.data(), (int) v.trackName.size()));
        art->setAttribute ("trackNameOverridden", v.trackNameOverridden ? 1 : 0);
        // Eight hex digits with leading zeros, which getHexValue32 reads back: 0x00ff8000 is
        // written as "00ff8000".
        art->setAttribute ("trackColour", juce::String::formatted ("%08x", (unsigned int) v.trackColour));
        art->setAttribute ("trackColourOverridden", v.trackColourOverridden ? 1 : 0);
    }

    const auto& p = v.measurementPrefs;
    auto* measurement = root.createNewChildElement ("AggregatorMeasurement");
    // scenarioFromText and dawFromText must know the lower-cased form of these names, otherwise
    // the choice comes back as their default.
    measurement->setAttribute ("scenario", measurementScenarioName (p.scenario).toLowerCase());
    measurement->setAttribute ("daw", measurementDawName (p.daw).toLowerCase());
    measurement->setAttribute ("alignSnapLowEnd", p.alignSnapLowEnd ? 1 : 0);
    measurement->setAttribute ("compareA", (int) p.compareA);
    measurement->setAttribute ("compareB", (int) p.compareB);
    measurement->setAttribute ("alignMarkSlot", (int) p.alignMarkSlot);

    auto* window = root.createNewChildElement ("AggregatorWindow");
    window->setAttribute ("x", (int) v.aggregatorWindow.x);
    window->setAttribute ("y", (int) v.aggregatorWindow.y);
    window->setAttribute ("w", (int) v.aggregatorWindow.w);
    window->setAttribute ("h", (int) v.aggregatorWindow.h);
    return root;
}

LumenoidAudioProcessor::GateWindowRecord readGateWindow (const juce::XmlElement& e)
{
    LumenoidAudioProcessor::GateWindowRecord r;
    // A missing position comes back as exactly -1, since the clamp range includes it.
    r.x = clampCoordinate (e.getIntAttribute ("x", -1));
    r.y = clampCoordinate (e.getIntAttribute ("y", -1));
    r.w = sideOrDefault (e.getIntAttribute ("w", kDefaultGateWidth), kMinWindowWidth, kDefaultGateWidth);
    r.h = sideOrDefault (e.getIntAttribute ("h", kDefaultGateHeight), kMinWindowHeight, kDefaultGateHeight);
    r.isFullscreen = e.getIntAttribute ("isFullscreen", 0) != 0;
    r.lastDisplayIdx = std::clamp (e.getIntAttribute ("lastDisplayIdx", 0), 0, kMaxDisplayIndex);
    return r;
}

std::unique_ptr<juce::XmlElement> readLayerWindow (const juce::XmlElement& e)
{
    auto out = std::make_unique<juce::XmlElement> ("LayerWindow");
    const int n = std::min (e.getNumAttributes(), kMaxLayerWindowAttributes);
    for (int i = 0; i < n; ++i)
    {
        const auto name = e.getAttributeName (i).substring (0, kMaxAttributeNameChars);
        if (name.isEmpty())
            continue;
        // Names that agree in their first 64 characters become one attribute here, and the later
        // value replaces the earlier.
        out->setAttribute (name, e.getAttributeValue (i).substring (0, kMaxAttributeValueChars));
    }
    return out;
}

// Writes into the caller's Restored, so a name or colour that is missing or empty leaves its
// optional untouched. The preset differs: a missing attribute yields "orb", and only an empty text
// leaves it unset.
void readListenerArt (const juce::XmlElement& e, LumenoidStateCodec::Restored& r)
{
    const auto preset = e.getStringAttribute ("presetId", "orb").substring (0, kMaxPresetIdChars);
    if (preset.isNotEmpty())
        r.presetId = preset;

    const auto name = e.getStringAttribute ("trackName").substring (0, kMaxTrackNameChars);
    if (name.isNotEmpty())
        r.trackName = name.toStdString();
    r.trackNameOverridden = e.getIntAttribute ("trackNameOverridden", 1) != 0;

    const auto colour = e.getStringAttribute ("trackColour").substring (0, kMaxColourChars);
    if (colour.isNotEmpty())
        r.trackColour = (std::uint32_t) colour.getHexValue32();
    r.trackColourOverridden = e.getIntAttribute ("trackColourOverridden", 1) != 0;
}

AggregatorMeasurementPrefs readMeasurementPrefs (const juce::XmlElement& e)
{
    AggregatorMeasurementPrefs p;
    p.scenario = scenarioFromText (e.getStringAttribute ("scenario", "align"));
    p.daw = dawFromText (e.getStringAttribute ("daw", "ableton"));
    p.alignSnapLowEnd = e.getBoolAttribute ("alignSnapLowEnd", false);
    p.compareA = slotOrNone (e.getIntAttribute ("compareA", -1));
    p.compareB = slotOrNone (e.getIntAttribute ("compareB", -1));
    p.alignMarkSlot = slotOrNone (e.getIntAttribute ("alignMarkSlot", -1));
    return p;
}

AggregatorWindowState readAggregatorWindow (const juce::XmlElement& e)
{
    AggregatorWindowState s;
    s.x = clampCoordinate (e.getIntAttribute ("x", -1));
    s.y = clampCoordinate (e.getIntAttribute ("y", -1));
    s.w = sideOrDefault (e.getIntAttribute ("w", kDefaultAggregatorWidth), kMinWindowWidth, kDefaultAggregatorWidth);
    s.h = sideOrDefault (e.getIntAttribute ("h", kDefaultAggregatorHeight), kMinWindowHeight, kDefaultAggregatorHeight);
    return s;
}
} // namespace

juce::String LumenoidStateCodec::toText (const Values& values)
{
    juce::MemoryOutputStream out;
    buildDocument (values).writeTo (out, juce::XmlElement::TextFormat().singleLine());
    return out.toUTF8();
}

void LumenoidStateCodec::write (const Values& values, juce::MemoryBlock& dest)
{
    dest.reset();
    juce::AudioProcessor::copyXmlToBinary (buildDocument (values), dest);
}

std::optional<LumenoidStateCodec::Restored> LumenoidStateCodec::read (const void* data, int sizeInBytes)
{
    // Asks for at least one text byte after the header. This also keeps the two 4-byte reads below
    // inside the block and the size subtraction for textBytes positive.
    if (data == nullptr || sizeInBytes <= kHeaderBytes || sizeInBytes > kMaxBlockBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kMagic)
        return {};
    // The signed cast turns a field of 0x80000000 or more negative, so the next test refuses it
    // along with 0.
    const auto length = (std::int32_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length <= 0)
        return {};

    // Copy the text with NULs after it: JUCE's UTF-8 decoder reads past a multi-byte sequence cut
    // off at the end of the block, and the host's buffer may end right there.
    const auto textBytes = (size_t) std::min (length, sizeInBytes - kHeaderBytes);
    constexpr size_t kPadding = 4;
    // The true argument zero-fills the buffer and memcpy overwrites only textBytes of it, so the
    // last four bytes stay NUL.
    juce::HeapBlock<char> text (textBytes + kPadding, true);
    std::memcpy (text.get(), bytes + kHeaderBytes, textBytes);

    // Must stay ahead of parseXML, whose recursion follows the nesting of the text: one that is
    // too deep has to be refused before the parser starts on it.
    if (! StateXmlGuard::isSafeToParse (text.get(), textBytes))
        return {};

    const auto root = juce::parseXML (juce::String::fromUTF8 (text.get(), (int) textBytes));
    if (root == nullptr || ! root->hasTagName ("LumenoidState"))
        return {};

    // From here on the block is accepted. A document with nothing but the root returns a Restored
    // whose parts are all unset, which callers can tell from the empty result of a refused block.
    // If a child element is repeated, the first one counts.
    Restored r;
    if (const auto* e = root->getChildByName ("GateWindow"))
        r.gateWindow = readGateWindow (*e);
    if (const auto* e = root->getChildByName ("LayerWindow"))
        r.layerWindow = readLayerWindow (*e);
    if (const auto* e = root->getChildByName ("ListenerArt"))
        readListenerArt (*e, r);
    if (const auto* e = root->getChildByName ("AggregatorMeasurement"))
        r.measurementPrefs = readMeasurementPrefs (*e);
    if (const auto* e = root->getChildByName ("AggregatorWindow"))
        r.aggregatorWindow = readAggregatorWindow (*e);
    return r;
}
} // namespace lumenoid
