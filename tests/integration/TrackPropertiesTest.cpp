// The host's track name and colour reach the instance's hub slot through the VST3 wrapper's
// channel context (the only format that carries them on Linux), unless the user's own name or
// colour (here set through saved state) has overridden them.
#include "IntegrationSupport.h"

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
constexpr int kWaitMs = kLoadedWaitMs;

/** Sends track properties the way a DAW does; the plug-in applies them on its own message
    thread, so callers wait for the slot to change. */
void sendTrackProperties (HostTrack& track, const juce::String& name, std::uint32_t argb)
{
    juce::AudioProcessor::TrackProperties props;
    props.name = name;
    props.colour = juce::Colour (argb);
    track.getInstance().updateTrackProperties (props);
}

/** A saved state of our own format in the VST3 host's wrapping, setting the slot's name and
    colour with the given overridden flags. */
juce::MemoryBlock stateWithTrack (const juce::String& name, bool nameOverridden, const juce::String& colourHex, bool colourOverridden)
{
    juce::XmlElement root ("LumenoidState");
    root.setAttribute ("version", 1);
    auto* art = root.createNewChildElement ("ListenerArt");
    art->setAttribute ("presetId", "orb");
    art->setAttribute ("trackName", name);
    art->setAttribute ("trackNameOverridden", nameOverridden ? 1 : 0);
    art->setAttribute ("trackColour", colourHex);
    art->setAttribute ("trackColourOverridden", colourOverridden ? 1 : 0);
    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (root, component);

    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock out;
    juce::AudioProcessor::copyXmlToBinary (wrapper, out);
    return out;
}

class TrackProperties : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        ASSERT_TRUE (host.loadLumenoid (TestHost::Format::vst3, error, builtBundle (TestHost::Format::vst3))) << error;
        track = host.addTrack (SignalGenerator(), error);
        ASSERT_NE (track, nullptr) << error;
        ASSERT_TRUE (host.getProbe().isAttached());
        // This test's instance is the only one, so it holds slot 0.
        ASSERT_EQ (host.getProbe().activeCount(), 1);
    }

    bool waitFor (const std::function<bool (const LumenoidHubProbeSlot&)>& condition)
    {
        return host.getProbe().waitForSlot (0, condition, kWaitMs);
    }

    LumenoidHubProbeSlot slot()
    {
        LumenoidHubProbeSlot s {};
        host.getProbe().readSlot (0, s);
        return s;
    }

    TestHost host;
    HostTrack* track = nullptr;
};

TEST_F (TrackProperties, NameAndColourReachTheSlot)
{
    sendTrackProperties (*track, "Bass Bus", 0xff112233u);
    EXPECT_TRUE (waitFor ([] (const auto& s) { return juce::String (s.name) == "Bass Bus" && s.colour == 0xff112233u; }))
        << slot().name << " " << std::hex << slot().colour;
}

TEST_F (TrackProperties, TranslucentColourKeepsItsAlphaAndAnEmptyNameIsIgnored)
{
    sendTrackProperties (*track, "Drums", 0xff010101u);
    ASSERT_TRUE (waitFor ([] (const auto& s) { return juce::String (s.name) == "Drums"; }));
    sendTrackProperties (*track, "", 0x80aabbccu);
    ASSERT_TRUE (waitFor ([] (const auto& s) { return s.colour == 0x80aabbccu; })) << std::hex << slot().colour;
    EXPECT_EQ (juce::String (slot().name), "Drums");
}

TEST_F (TrackProperties, OverriddenNameStaysWhileTheColourFollowsTheHost)
{
    track->restoreState (stateWithTrack ("My Kick", true, "ff0a0b0c", false));
    ASSERT_TRUE (waitFor ([] (const auto& s) { return juce::String (s.name) == "My Kick"; })) << "saved state not applied: " << slot().name;
    sendTrackProperties (*track, "Audio 3", 0xff445566u);
    ASSERT_TRUE (waitFor ([] (const auto& s) { return s.colour == 0xff445566u; })) << std::hex << slot().colour;
    EXPECT_EQ (juce::String (slot().name), "My Kick");
}

TEST_F (TrackProperties, OverriddenColourStaysWhileTheNameFollowsTheHost)
{
    track->restoreState (stateWithTrack ("Whatever", false, "ff0a0b0c", true));
    ASSERT_TRUE (waitFor ([] (const auto& s) { return s.colour == 0xff0a0b0cu; })) << "saved state not applied: " << std::hex << slot().colour;
    sendTrackProperties (*track, "Audio 4", 0xff778899u);
    ASSERT_TRUE (waitFor ([] (const auto& s) { return juce::String (s.name) == "Audio 4"; })) << slot().name;
    EXPECT_EQ (slot().colour, 0xff0a0b0cu);
}
} // namespace
