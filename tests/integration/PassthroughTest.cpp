// Audio passes the built plug-in unchanged, bit for bit, through JUCE's VST3 and LV2 hosts.
#include "IntegrationSupport.h"
#include "testhost/PassthroughCheck.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
struct Case
{
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores only.
    const char* name;
    TestHost::Format format;
    int channels;
    SignalGenerator::Kind signal;
    int blockSize;
    // GoogleTest finds this by argument-dependent lookup and shows the row's name in failures
    // instead of the struct's raw bytes.
    friend void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }
};

using Kind = SignalGenerator::Kind;
constexpr auto vst3 = TestHost::Format::vst3;
constexpr auto lv2 = TestHost::Format::lv2;

// JUCE's LV2 plug-ins have fixed ports (stereo here), so mono rows are VST3 only.
// clang-format off
const Case cases[] = {
    { "Vst3StereoMusic",            vst3, 2, Kind::kick,      512 },
    { "Vst3MonoNoise",              vst3, 1, Kind::noise,     512 },
    { "Vst3StereoDenormals",        vst3, 2, Kind::denormals, 512 },
    { "Vst3MonoDenormals",          vst3, 1, Kind::denormals, 480 },
    { "Vst3StereoNaNAndInf",        vst3, 2, Kind::nonFinite, 512 },
    { "Vst3MonoNaNAndInf",          vst3, 1, Kind::nonFinite, 64 },
    { "Vst3StereoBlockOf10000",     vst3, 2, Kind::noise,     10000 },
    { "Vst3MonoBlockOf8192NaN",     vst3, 1, Kind::nonFinite, 8192 },
    { "Lv2StereoMusic",             lv2,  2, Kind::bass,      512 },
    { "Lv2StereoDenormals",         lv2,  2, Kind::denormals, 512 },
    { "Lv2StereoNaNAndInf",         lv2,  2, Kind::nonFinite, 256 },
    { "Lv2StereoBlockOf10000",      lv2,  2, Kind::noise,     10000 },
    { "Lv2StereoBlockOf8192NaN",    lv2,  2, Kind::nonFinite, 8192 },
};
// clang-format on

class PassthroughCases : public ::testing::TestWithParam<Case>
{
};

// Each row loads the bundle into a host of its own, so no state of one signal or block size
// carries over to the next.
TEST_P (PassthroughCases, OutputEqualsInputBitForBit)
{
    const auto& c = GetParam();
    TestHost host;
    juce::String error;
    ASSERT_TRUE (host.loadLumenoid (c.format, error, builtBundle (c.format))) << error;
    auto* track = host.addTrack (SignalGenerator (c.signal), error);
    ASSERT_NE (track, nullptr) << error;
    ASSERT_TRUE (track->prepare (48000.0, c.blockSize, c.channels));

    // Same kind and sample rate as the track's own source, so that both describe the same signal.
    SignalGenerator generator (c.signal);
    generator.setSampleRate (48000.0);
    // Enough blocks to pass the loudness meter's first hops and the hold times.
    const std::int64_t total = juce::jmax<std::int64_t> (48000, (std::int64_t) c.blockSize * 6);
    // One second at least, six blocks at least: a block of 512 gives 48000 samples, one of 8192
    // gives 49152 and one of 10000 gives 60000.
    const auto result = PassthroughCheck::run (*track, generator, c.blockSize, total);
    EXPECT_TRUE (result.bitExact) << result.describe();
    // Guards the mono rows: a run that was silently made in stereo could be bit-exact and still
    // not test what the row says.
    EXPECT_EQ (result.channels, c.channels);
}

INSTANTIATE_TEST_SUITE_P (Built, PassthroughCases, ::testing::ValuesIn (cases), [] (const auto& info) { return std::string (info.param.name); });

TEST (PassthroughCli, ReportsBitExactAndExitsZero)
{
    juce::ChildProcess child;
    // After 60 seconds `timeout` asks the child to end, and 5 seconds later it kills it. A block
    // of 5000 does not divide the 48000 samples expected below, so the count must be right with a
    // last block that is only partly needed.
    ASSERT_TRUE (child.start (juce::StringArray { "timeout", "-k", "5", "60", LUMENOID_TESTHOST_PATH, "passthrough", "--format", "lv2", "--plugin", LUMENOID_LV2_PATH,
                                                  "--signal", "nonfinite", "--block", "5000", "--seconds", "1" }));
    // Read before waiting for the exit: a child that fills the pipe would block on its output and
    // never finish.
    const auto out = child.readAllProcessOutput(); // ends: timeout stops a hung child after a minute
    child.waitForProcessToFinish (10000);
    // `timeout` passes on the program's own exit code, or gives 124 when the time ran out, so a
    // hang fails here too.
    EXPECT_EQ (child.getExitCode(), 0u) << out;
    EXPECT_TRUE (out.contains ("bit-exact: 48000 samples x 2 channels")) << out;
}
} // namespace

namespace
{
TEST (PassthroughWav, AWavFileLoopsThroughTheVst3Unchanged)
{
    // A 24-bit stereo file of music-like audio, made here.
    const auto wavFile = juce::File::createTempFile (".wav");
    {
        juce::AudioBuffer<float> audio (2, 30000);
        SignalGenerator (SignalGenerator::Kind::pad).render (audio, 0, audio.getNumSamples(), 0);
        juce::WavAudioFormat wav;
        // The writer takes over the released stream. Both go at the end of this scope, which
        // completes the file's header, so the file must not be loaded before then.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (wavFile.createOutputStream().release(), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
    }

    SignalGenerator generator;
    // The check works from the samples as read back from the file, so the rounding to 24 bits
    // above does not count as a difference.
    ASSERT_TRUE (generator.loadFile (wavFile));
    TestHost host;
    juce::String error;
    ASSERT_TRUE (host.loadLumenoid (TestHost::Format::vst3, error, builtBundle (TestHost::Format::vst3))) << error;
    auto* track = host.addTrack (generator, error);
    ASSERT_NE (track, nullptr) << error;
    ASSERT_TRUE (track->prepare (48000.0, 1024, 2));
    // The 30000-sample file wraps at 30000 and 60000. Neither is a multiple of 1024, so both wraps
    // fall inside a block.
    const auto result = PassthroughCheck::run (*track, generator, 1024, 70000); // loops the file twice
    EXPECT_TRUE (result.bitExact) << result.describe();
    wavFile.deleteFile();
}
} // namespace
