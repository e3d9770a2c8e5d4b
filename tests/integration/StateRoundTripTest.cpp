// Saved state through the real hosts: what one instance saves, a fresh one restores and saves
// again byte for byte.
#include "IntegrationSupport.h"

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
// Each test runs once per plug-in format and loads the plug-in into a host of its own, so no state
// passes between tests. States are compared as whole memory blocks, so a change in length or in a
// single byte fails.
class StateRoundTrip : public ::testing::TestWithParam<TestHost::Format>
{
};

TEST_P (StateRoundTrip, AFreshInstanceSavesWhatItWasGiven)
{
    TestHost host;
    juce::String error;
    ASSERT_TRUE (host.loadLumenoid (GetParam(), error, builtBundle (GetParam()))) << error;
    auto* first = host.addTrack (SignalGenerator (SignalGenerator::Kind::kick), error);
    ASSERT_NE (first, nullptr) << error;
    ASSERT_TRUE (first->prepare (48000.0, 512, 2));
    // Twenty blocks at sample positions 0 to 9728, so the state comes from an instance that has
    // already processed audio.
    for (int b = 0; b < 20; ++b)
        first->renderNextBlock ((std::int64_t) b * 512, 512);

    const auto saved = first->saveState();
    ASSERT_GT (saved.getSize(), 0u);

    auto* second = host.addTrack (SignalGenerator(), error);
    ASSERT_NE (second, nullptr) << error;
    // The second track is not prepared here: restoring and saving must work without a prepare or a
    // rendered block.
    second->restoreState (saved);
    const auto again = second->saveState();

    EXPECT_EQ (again.getSize(), saved.getSize());
    EXPECT_TRUE (again == saved) << "first:\n"
                                 << saved.toString() << "\nsecond:\n"
                                 << again.toString();
}

TEST_P (StateRoundTrip, GarbageStateIsIgnoredAndTheInstanceKeepsWorking)
{
    TestHost host;
    juce::String error;
    ASSERT_TRUE (host.loadLumenoid (GetParam(), error, builtBundle (GetParam()))) << error;
    auto* track = host.addTrack (SignalGenerator (SignalGenerator::Kind::noise), error);
    ASSERT_NE (track, nullptr) << error;
    const auto before = track->saveState();

    juce::MemoryBlock noise;
    // The fixed seed gives the same 4096 bytes on every run, so a failure can be repeated.
    juce::Random rng (1234);
    for (int i = 0; i < 4096; ++i)
    {
        const auto byte = (char) rng.nextInt (256);
        noise.append (&byte, 1);
    }
    // Our own header claiming far more text than follows.
    const unsigned char lying[] = { 0x56, 0x43, 0x32, 0x21, 0xff, 0xff, 0xff, 0x7f, '<', 'L' };
    track->restoreState (noise);
    // Read as little-endian, the length field is 0x7fffffff, 2147483647 bytes, while two bytes
    // follow it.
    track->restoreState (juce::MemoryBlock (lying, sizeof (lying)));
    track->restoreState (juce::MemoryBlock());

    ASSERT_TRUE (track->prepare (48000.0, 512, 2));
    track->renderNextBlock (0, 512);
    // `before` was taken ahead of prepare, so equality also requires that preparing and rendering
    // one block leave the saved state unchanged.
    EXPECT_TRUE (track->saveState() == before);
}

INSTANTIATE_TEST_SUITE_P (Built, StateRoundTrip, ::testing::Values (TestHost::Format::vst3, TestHost::Format::lv2),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
} // namespace
