// The test host program's modes, run as a user runs them.
#include "IntegrationSupport.h"

using namespace lumenoid::integration;

namespace
{
juce::String run (const juce::StringArray& args, juce::uint32& exitCode)
{
    juce::ChildProcess child;
    if (! child.start (args))
        return "cannot start " + args[0];
    auto out = child.readAllProcessOutput();
    child.waitForProcessToFinish (120000);
    exitCode = child.getExitCode();
    return out;
}

TEST (TestHostCli, HelpNamesEveryMode)
{
    juce::uint32 code = 99;
    const auto out = run ({ LUMENOID_TESTHOST_PATH, "--help" }, code);
    EXPECT_EQ (code, 0u);
    for (auto mode : { "demo", "bench", "passthrough", "describe" })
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

TEST_P (HeadlessDemo, PrintsOneLinePerTrackFromTheHub)
{
    // Without DISPLAY the demo renders as fast as it can and reads the hub back.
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
    for (const auto& line : lines)
    {
        EXPECT_TRUE (line.startsWith ("slot ")) << line;
        EXPECT_TRUE (line.contains ("Track ")) << line;
        EXPECT_TRUE (line.contains (" colour #")) << line;
        EXPECT_TRUE (line.contains (" momentary ")) << line;
        EXPECT_TRUE (line.contains (" integrated ")) << line;
        EXPECT_FALSE (line.contains ("integrated -inf")) << "two seconds of music must give a loudness: " << line;
    }
    EXPECT_TRUE (out.contains ("colour #c08cff (0xffc08cff)")) << out;
    EXPECT_TRUE (out.contains ("colour #ff5860 (0xffff5860)")) << out;
}

TEST (TestHostCli, DemoWithADisplayShowsTheEditorAndStopsAfterItsSeconds)
{
    if (! haveDisplay())
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    juce::uint32 code = 99;
    const auto out = run ({ LUMENOID_TESTHOST_PATH, "demo", "--plugin", LUMENOID_VST3_PATH, "--seconds", "2" }, code);
    ASSERT_EQ (code, 0u) << out;
    // Scanned apart, the demo's four instances are the binary's first four.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (out.contains ("slot " + juce::String (i) + "  Track " + juce::String (i + 1))) << out;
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
