// Several instances of one built binary in one process share that binary's hub.
#include "IntegrationSupport.h"

#include "plugin/hub/LumenoidInstanceHub.h"

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
LumenoidHubProbeSlot readSlot (const PluginHubProbe& probe, int slot)
{
    LumenoidHubProbeSlot s {};
    EXPECT_TRUE (probe.readSlot (slot, s)) << "slot " << slot << " is not active";
    return s;
}

int serialOf (const LumenoidHubProbeSlot& s) { return juce::String (s.name).fromFirstOccurrenceOf ("Track ", false, false).getIntValue(); }

// Under ctest every test runs in a process of its own, so the binary's instance numbers
// start at 1; run together, earlier tests have used some up.
bool isOnlyTestInProcess() { return ::testing::UnitTest::GetInstance()->test_to_run_count() == 1; }

TEST (SharedHub, InstancesTakeSlotsInOrderAndANewOneReusesTheFreedSlot)
{
    TestHost host;
    ASSERT_TRUE (loadWithoutScan (host, TestHost::Format::vst3));
    juce::String error;
    for (int i = 0; i < 3; ++i)
        ASSERT_NE (host.addTrack (SignalGenerator (SignalGenerator::Kind::sine), error), nullptr) << error;
    auto& probe = host.getProbe();
    ASSERT_TRUE (probe.isAttached());
    EXPECT_EQ (probe.activeCount(), 3);

    const int base = serialOf (readSlot (probe, 0));
    if (isOnlyTestInProcess())
    {
        EXPECT_EQ (base, 1);
    }
    const std::uint32_t palette[] = { 0xffc08cffu, 0xffff5860u, 0xff5ed4ffu };
    for (int slot = 0; slot < 3; ++slot)
    {
        SCOPED_TRACE ("slot " + std::to_string (slot));
        const auto s = readSlot (probe, slot);
        EXPECT_EQ (juce::String (s.name), "Track " + juce::String (base + slot));
        EXPECT_EQ (s.colour, palette[slot]);
        EXPECT_EQ (s.colour, kLayerPalette[(size_t) slot]);
    }

    host.removeTrack (1);
    EXPECT_EQ (probe.activeCount(), 2);
    LumenoidHubProbeSlot released {};
    EXPECT_FALSE (probe.readSlot (1, released));

    ASSERT_NE (host.addTrack (SignalGenerator (SignalGenerator::Kind::sine), error), nullptr) << error;
    EXPECT_EQ (probe.activeCount(), 3);
    const auto reused = readSlot (probe, 1);
    EXPECT_EQ (juce::String (reused.name), "Track " + juce::String (base + 3));
    EXPECT_EQ (reused.colour, 0xffff5860u);
    LumenoidHubProbeSlot unused {};
    EXPECT_FALSE (probe.readSlot (3, unused));
}

TEST (SharedHub, EachInstancePublishesItsOwnAudioAndTheHostTransport)
{
    TestHost host;
    ASSERT_TRUE (loadWithoutScan (host, TestHost::Format::vst3));
    juce::String error;
    ASSERT_NE (host.addTrack (SignalGenerator (SignalGenerator::Kind::sine), error), nullptr) << error;
    ASSERT_NE (host.addTrack (SignalGenerator (SignalGenerator::Kind::silence), error), nullptr) << error;
    host.getTransport().setTempo (128.0);
    host.getTransport().setPlaying (true);
    ASSERT_TRUE (host.prepareAll (48000.0, 512, 2));
    for (int b = 0; b < 100; ++b) // about a second
        host.renderBlock (512);

    const auto loud = readSlot (host.getProbe(), 0);
    const auto quiet = readSlot (host.getProbe(), 1);
    EXPECT_NEAR (loud.peakL, 0.1f, 0.002f);
    EXPECT_NEAR (loud.momentaryLufs, -20.0, 0.5); // 1 kHz at 0.1 in both channels
    EXPECT_EQ (quiet.peakL, 0.0f);
    EXPECT_EQ (loud.numSamples, 512);
    EXPECT_EQ (loud.sampleRate, 48000.0);
    EXPECT_EQ (loud.bpm, 128.0);
    EXPECT_TRUE (loud.isPlaying);
    EXPECT_NEAR (loud.ppqPosition, 99.0 * 512 / 48000.0 * 128.0 / 60.0, 1e-9); // start of the last block
    EXPECT_EQ (loud.freezeWritten, 100u * 512u);
}

//==============================================================================
// VST3 only: JUCE's LV2 wrapper shuts the plug-in's JUCE down together with its last instance,
// so the posted message is normally dropped there and the windows are released by the
// shutdown hook instead; that path is not counted.
TEST (LastInstanceTeardown, RunsOnceWhenTheLastVst3InstanceGoes)
{
    TestHost host;
    juce::String error;
    ASSERT_TRUE (host.loadLumenoid (TestHost::Format::vst3, error, builtBundle (TestHost::Format::vst3))) << error;
    ASSERT_NE (host.addTrack (SignalGenerator(), error), nullptr) << error;
    ASSERT_NE (host.addTrack (SignalGenerator(), error), nullptr) << error;
    auto& probe = host.getProbe();
    ASSERT_TRUE (probe.isAttached());
    const int before = probe.teardownCount();

    host.removeTrack (0);
    EXPECT_EQ (probe.activeCount(), 1);
    host.removeTrack (0);
    EXPECT_EQ (probe.activeCount(), 0);
    // The message runs on the plug-in's own message thread: wait for it, bounded.
    EXPECT_EQ (probe.waitForTeardownCount (before + 1, kLoadedWaitMs), before + 1);
    juce::Thread::sleep (100);
    EXPECT_EQ (probe.teardownCount(), before + 1);
}
} // namespace
