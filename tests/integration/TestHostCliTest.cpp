// The test host program's modes, run as a user runs them.
#include "IntegrationSupport.h"

#include <cmath>

using namespace lumenoid::integration;

namespace
{
/** Runs a program to its end and returns its output; coreutils' timeout ends it after two
    minutes (exit code 124), so a hung child cannot hang the test. */
juce::String run (const juce::StringArray& args, juce::uint32& exitCode)
{
    juce::StringArray bounded { "timeout", "-k", "5", "120" };
    bounded.addArray (args);
    juce::ChildProcess child;
    if (! child.start (bounded))
        return "cannot start " + args[0];
    auto out = child.readAllProcessOutput();
    child.waitForProcessToFinish (10000);
    exitCode = child.getExitCode();
    return out;
}

TEST (TestHostCli, HelpNamesEveryMode)
{
    juce::uint32 code = 99;
    const auto out = run ({ LUMENOID_TESTHOST_PATH, "--help" }, code);
    EXPECT_EQ (code, 0u);
    for (auto mode : { "demo", "bench", "passthrough", "describe", "gate" })
        EXPECT_TRUE (out.contains (mode)) << mode;
}

TEST (TestHostCli, UnknownModeFails)
{
    juce::uint32 code = 0;
    run ({ LUMENOID_TESTHOST_PATH, "dance" }, code);
    EXPECT_EQ (code, 2u);
}

class HeadlessDemo : public ::testing::TestWithParam<const char*>
{
};

TEST_P (HeadlessDemo, PrintsEachTrackInItsSlotWithItsNameColourAndHeldPeak)
{
    // Without DISPLAY the demo renders as fast as it can and reads the hub back. Both formats give
    // the same lines: track N in slot N-1 with the palette's colour for that slot (JUCE's LV2
    // hosting re-creates instances when they are prepared; the demo puts them back).
    juce::uint32 code = 99;
    const juce::String format (GetParam());
    const auto out = run ({ "/usr/bin/env", "-u", "DISPLAY", LUMENOID_TESTHOST_PATH, "demo", "--format", format, "--plugin",
                            format == "vst3" ? LUMENOID_VST3_PATH : LUMENOID_LV2_PATH, "--seconds", "2" },
                          code);
    ASSERT_EQ (code, 0u) << out;
    juce::StringArray lines;
    lines.addLines (out.trim());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 4) << out;

    // clang-format off
    const struct { const char* start; const char* colour; float minPeak; } expected[] = {
        { "slot 0  Track 1 ", "colour #c08cff (0xffc08cff)", 0.5f },  // kick
        { "slot 1  Track 2 ", "colour #ff5860 (0xffff5860)", 0.2f },  // bass
        { "slot 2  Track 3 ", "colour #5ed4ff (0xff5ed4ff)", 0.2f },  // pad
        { "slot 3  Track 4 ", "colour #6ee5a0 (0xff6ee5a0)", 0.2f },  // hats: short hits, silent between them
    };
    // clang-format on
    for (int i = 0; i < 4; ++i)
    {
        const auto& line = lines[i];
        SCOPED_TRACE (line.toStdString());
        EXPECT_TRUE (line.startsWith (expected[i].start));
        EXPECT_TRUE (line.contains (expected[i].colour));
        const float peak = line.fromFirstOccurrenceOf (" peak ", false, false).getFloatValue();
        EXPECT_GE (peak, expected[i].minPeak) << "the peak held over the run";
        EXPECT_LE (peak, 1.0f);
        EXPECT_TRUE (line.contains (" momentary "));
        EXPECT_FALSE (line.contains ("integrated -inf")) << "two seconds of music must give a loudness";
    }
}

TEST (TestHostCli, DemoPrintsAHostsUtf8TrackNamesAsUtf8)
{
    // The VST3 hands the host's track names to the plug-in; the lines show them as they are.
    juce::uint32 code = 99;
    const auto kick = juce::String::fromUTF8 ("Kick Dr\xc3\xbcm"), pad = juce::String::fromUTF8 ("Pad \xe2\x99\xaa \xc3\x85r\xc3\xb8");
    const auto out = run ({ "/usr/bin/env", "-u", "DISPLAY", LUMENOID_TESTHOST_PATH, "demo", "--plugin", LUMENOID_VST3_PATH, "--seconds", "1",
                            "--name", kick, "--name", "Bass", "--name", pad },
                          code);
    ASSERT_EQ (code, 0u) << out;
    // Names are padded to ten characters (not bytes).
    EXPECT_TRUE (out.contains ("slot 0  " + kick + "   colour ")) << out;
    EXPECT_TRUE (out.contains ("slot 1  Bass        colour ")) << out;
    EXPECT_TRUE (out.contains ("slot 2  " + pad + "   colour ")) << out;
    EXPECT_TRUE (out.contains ("slot 3  Track 4 ")) << out;
    EXPECT_FALSE (out.contains (juce::String::fromUTF8 ("\xc3\x83"))) << "UTF-8 bytes read as Latin-1: " << out;
}

TEST (TestHostCli, DemoWithADisplayThatRefusesConnectionsRunsWithoutWindows)
{
    // No server listens on display 9; the demo renders and prints its lines as without DISPLAY.
    juce::uint32 code = 99;
    const auto out = run ({ "/usr/bin/env", "DISPLAY=:9", LUMENOID_TESTHOST_PATH, "demo", "--plugin", LUMENOID_VST3_PATH, "--seconds", "1" }, code);
    ASSERT_EQ (code, 0u) << out;
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (out.contains ("slot " + juce::String (i) + "  Track " + juce::String (i + 1))) << out;
}

TEST (TestHostCli, DemoWithADisplayEndsAfterItsSecondsWithTheTracksInOrder)
{
    if (! haveDisplay())
        FAIL() << "needs an X display (run under xvfb-run)";
    juce::uint32 code = 99;
    const auto out = run ({ LUMENOID_TESTHOST_PATH, "demo", "--plugin", LUMENOID_VST3_PATH, "--seconds", "2" }, code);
    ASSERT_EQ (code, 0u) << out;
    // Scanned apart, the demo's four instances are the binary's first four.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (out.contains ("slot " + juce::String (i) + "  Track " + juce::String (i + 1))) << out;
}

/** The number after `key ` in the output, NaN when there is none. */
double valueAfter (const juce::String& out, const juce::String& key)
{
    const int at = out.indexOf (key + " ");
    return at < 0 ? std::nan ("") : out.substring (at + key.length() + 1).upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
}

TEST (TestHostCli, GateModePrintsTheProbeAndScreenshotsTheWindow)
{
    if (! haveDisplay())
        FAIL() << "needs an X display (run under xvfb-run)";
    const auto shot = juce::File::createTempFile (".png");
    juce::uint32 code = 99;
    const auto out = run ({ LUMENOID_TESTHOST_PATH, "gate", "--plugin", LUMENOID_VST3_TEST_VARIANT_PATH, "--track", "sine:187.5:0", "--seconds", "2",
                            "--screenshot", shot.getFullPathName() },
                          code);
    ASSERT_EQ (code, 0u) << out;
    EXPECT_TRUE (out.contains ("gate open 1")) << out;
    EXPECT_TRUE (out.contains ("gate rect 320 180 1280 720")) << out;
    // A full-scale 187.5 Hz sine: two cycles a block, bass lit, no highs; mono.
    EXPECT_NEAR (valueAfter (out, "rmsOverall"), 0.7071, 0.002) << out;
    EXPECT_NEAR (valueAfter (out, "bassEnergy"), 0.725, 0.01) << out;
    EXPECT_NEAR (valueAfter (out, "highsEnergy"), 0.0, 0.01) << out;
    EXPECT_NEAR (valueAfter (out, "stereoCorrelation"), 1.0, 1e-3) << out;
    EXPECT_TRUE (out.contains ("numSamples 512 sampleRate 48000.0 transientIndex -1 tracks 1")) << out;
    auto image = juce::ImageFileFormat::loadFrom (shot);
    EXPECT_EQ (image.getWidth(), 1280);
    EXPECT_EQ (image.getHeight(), 720);
    shot.deleteFile();
}

TEST (TestHostCli, GateModeWithoutAGl32ContextSaysSoAndEnds)
{
    if (! haveDisplay())
        FAIL() << "needs an X display (run under xvfb-run)";
    juce::uint32 code = 99;
    const auto out = run ({ "/usr/bin/env", "MESA_GL_VERSION_OVERRIDE=3.1", LUMENOID_TESTHOST_PATH, "gate", "--plugin",
                            LUMENOID_VST3_TEST_VARIANT_PATH, "--track", "dc:0.5", "--seconds", "1" },
                          code);
    // The window opens and stays open saying it cannot draw; the run says so, closes it and
    // fails (never 124: the two-minute bound of run()).
    EXPECT_EQ (code, 2u) << out;
    EXPECT_TRUE (out.contains ("Lumenoid: no GPU for this window (Lumenoid \xc2\xb7 The Gate)")) << out;
    EXPECT_TRUE (out.contains ("The Gate opened but cannot draw")) << out;
    EXPECT_FALSE (out.contains ("The Gate did not close")) << out;
    EXPECT_FALSE (out.contains ("gate open 1")) << "no statistics of frames that were never drawn:\n"
                                                << out;
}

TEST (TestHostCli, BenchPrintsATimePerBlockForEachPlugin)
{
    juce::uint32 code = 99;
    const auto out = run ({ LUMENOID_TESTHOST_PATH, "bench", "--blocks", "50", "--vst3", LUMENOID_VST3_PATH, "--lv2",
                            "https://lumenoid.audio/plugins/lumenoid" },
                          code);
    ASSERT_EQ (code, 0u) << out;
    EXPECT_TRUE (out.contains ("Lumenoid (VST3)")) << out;
    EXPECT_TRUE (out.contains ("Lumenoid (LV2)")) << out;
    int lines = 0;
    for (const auto& line : juce::StringArray::fromLines (out))
        lines += line.contains (" us per block ") ? 1 : 0;
    EXPECT_EQ (lines, 2) << out;
}

INSTANTIATE_TEST_SUITE_P (Built, HeadlessDemo, ::testing::Values ("vst3", "lv2"), [] (const auto& info) { return std::string (info.param); });
} // namespace

TEST (TestHostCli, DemoPlaysOneNamedSignalPerTrack)
{
    // Each --track is one instance playing its signal: sines at their peak level, in order.
    juce::uint32 code = 99;
    const auto out = run ({ "/usr/bin/env", "-u", "DISPLAY", LUMENOID_TESTHOST_PATH, "demo", "--plugin", LUMENOID_VST3_PATH, "--seconds", "1",
                            "--track", "sine:1000:-6", "--track", "sine:100:-12", "--track", "silence" },
                          code);
    ASSERT_EQ (code, 0u) << out;
    juce::StringArray lines;
    lines.addLines (out.trim());
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 3) << out;
    const float peaks[] = { 0.501f, 0.251f, 0.0f };
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (lines[i].fromFirstOccurrenceOf (" peak ", false, false).getFloatValue(), peaks[i], 0.002f) << lines[i];
}

TEST (TestHostCli, DemoRefusesAMalformedTrack)
{
    for (auto spec : { "sine:1000", "sine:-5:-6", "sine:1000:+3", "sine:abc:-6", "wav:/nonexistent.wav", "tuba" })
    {
        juce::uint32 code = 0;
        const auto out = run ({ "/usr/bin/env", "-u", "DISPLAY", LUMENOID_TESTHOST_PATH, "demo", "--track", spec }, code);
        EXPECT_EQ (code, 2u) << spec << ": " << out;
    }
}
