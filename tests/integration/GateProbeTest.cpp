// The Gate's probe in the built plug-in only reads: asked before The Gate was ever used, from a
// thread of the host's own, it reports The Gate closed and makes nothing; the first use makes it.
#include "IntegrationSupport.h"
#include "testhost/PluginGateProbe.h"

#include <thread>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
class GateProbe : public ::testing::TestWithParam<TestHost::Format>
{
};

TEST_P (GateProbe, ReadBeforeFirstUseReportsClosedAndMakesNothing)
{
    // Loaded without a scanning instance: the binary's first instance is this test's, and none
    // has been torn down before the reads.
    TestHost host;
    juce::String error;
    ASSERT_TRUE (host.loadLumenoidScannedApart (GetParam(), juce::File (LUMENOID_TESTHOST_PATH), error, builtTestVariantBundle (GetParam())))
        << error;
    ASSERT_NE (host.addTrack (SignalGenerator (SignalGenerator::Kind::kick), error), nullptr) << error;
    ASSERT_TRUE (host.prepareAll (48000.0, 512, 2));
    PluginGateProbe gate;
    ASSERT_TRUE (gate.attach (host.getBinary()));

    // A host's worker thread, as a host's own probe or automation thread would read.
    for (int round = 0; round < 3; ++round)
    {
        LumenoidGateProbeState s {};
        s.made = 7;
        int result = -9;
        std::thread reader ([&] { result = gate.read (s) ? 0 : -1; });
        reader.join();
        ASSERT_EQ (result, 0) << "the probe answers";
        EXPECT_EQ (s.made, 0) << "round " << round << ": the probe made The Gate";
        EXPECT_EQ (s.open, 0);
        EXPECT_EQ (s.activePreset, -1);
        EXPECT_EQ (s.framesDrawn, 0u);
        EXPECT_EQ (s.presetCount, 0);
    }

    // The last instance going closes The Gate if it is open, and makes nothing when it never was.
    // (JUCE's LV2 wrapper ends its message thread with its last instance, so there the posted
    // teardown runs only once an instance comes again, and then finds one alive.)
    const int teardowns = host.getProbe().teardownCount();
    host.removeAllTracks();
    if (GetParam() == TestHost::Format::vst3)
        ASSERT_EQ (host.getProbe().waitForTeardownCount (teardowns + 1, kLoadedWaitMs), teardowns + 1)
            << "waited for the last instance's teardown to run";
    {
        LumenoidGateProbeState s {};
        ASSERT_TRUE (gate.read (s));
        EXPECT_EQ (s.made, 0) << "the last instance's teardown made The Gate";
    }
    ASSERT_NE (host.addTrack (SignalGenerator (SignalGenerator::Kind::kick), error), nullptr) << error;
    ASSERT_TRUE (host.prepareAll (48000.0, 512, 2));

    // The first use (the control, as a Gate button would) makes it; the probe then reads it.
    ASSERT_TRUE (gate.hasControl());
    ASSERT_TRUE (gate.control (0));
    EXPECT_TRUE (gate.waitFor ([] (const auto& s) { return s.made == 1 && s.presetCount > 0; }, 60000))
        << "waited 60 s for The Gate to be made and its presets listed after the first toggle";
    // The host closes The Gate and unloads the plug-in: no thread of the closed window may still
    // run code of the unloaded binary.
    ASSERT_TRUE (gate.waitFor ([] (const auto& st) { return st.open == 1 && st.alpha == 1.0f; }, kLoadedWaitMs))
        << "waited for The Gate to open and end its fade-in";
    ASSERT_TRUE (gate.control (0));
    ASSERT_TRUE (gate.waitFor ([] (const auto& st) { return st.open == 0; }, kLoadedWaitMs)) << "waited for The Gate to close";
}

INSTANTIATE_TEST_SUITE_P (Formats, GateProbe, ::testing::Values (TestHost::Format::vst3, TestHost::Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
