/*
 * Shared helpers for the integration tests: they keep JUCE alive for the whole program, find the
 * built bundles, load a plug-in and wait for what it does. Bundle paths are macros fixed at build
 * time, so a helper only picks one by format. The /proc readers hold no state and look afresh at
 * each call, which lets a test use them as the condition of pumpUntil while a thread ends or a
 * library goes.
 */
#include "IntegrationSupport.h"

#include "plugin/editor/ListenerLauncherRail.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "testhost/XDisplayCheck.h"

#include <cstdlib>
#include <fstream>

namespace lumenoid::integration
{
namespace
{
/** Keeps the host's JUCE alive for the whole test program, as a host application would. */
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object and deletes it, so nothing here may.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
} // namespace

juce::File builtBundle (TestHost::Format format)
{
    return juce::File (format == TestHost::Format::vst3 ? LUMENOID_VST3_PATH : LUMENOID_LV2_PATH);
}

juce::File builtTestVariantBundle (TestHost::Format format)
{
    return juce::File (format == TestHost::Format::vst3 ? LUMENOID_VST3_TEST_VARIANT_PATH : LUMENOID_LV2_TEST_VARIANT_PATH);
}

const char* formatName (TestHost::Format format) { return format == TestHost::Format::vst3 ? "VST3" : "LV2"; }

bool haveDisplay() { return xDisplayAccepts(); }

bool loadWithoutScan (TestHost& host, TestHost::Format format)
{
    juce::String error;
    // A failure is recorded but does not end the test, so callers check the result, as with
    // ASSERT_TRUE.
    if (host.loadLumenoidScannedApart (format, juce::File (LUMENOID_TESTHOST_PATH), error, builtBundle (format)))
        return true;
    ADD_FAILURE() << error;
    return false;
}

juce::Point<int> aggTileCentreInEditor()
{
    // The rail sits at the bottom of the editor, inside its margin (see the editor's layout).
    constexpr int kMargin = 10, kBottomGap = 16, kRailHeight = 64;
    const int railWidth = LumenoidAudioProcessorEditor::kWidth - 2 * kMargin;
    // With these constants the rail starts 90 pixels above the editor's bottom edge (10 + 16 +
    // 64). Tile bounds are relative to the rail, hence the offsets added on return.
    const int railTop = LumenoidAudioProcessorEditor::kHeight - kMargin - kBottomGap - kRailHeight;
    const auto agg = ListenerLauncherRail::tileBoundsFor (railWidth, kRailHeight)[0].getCentre();
    return { kMargin + agg.x, railTop + agg.y };
}

bool pumpUntil (const std::function<bool()>& condition, int limitMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + limitMs;
    for (;;)
    {
        // Tested before the deadline, so a limit of 0 still gets one check, and the last round of
        // messages is followed by another.
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        pumpMessages (10);
    }
}
std::vector<std::string> threadsNamed (const std::vector<std::string>& names)
{
    std::vector<std::string> found;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        // A thread can end between the listing and this read; the name then stays empty and
        // matches no real one.
        std::ifstream comm (task.getChildFile ("comm").getFullPathName().toStdString());
        std::string name;
        std::getline (comm, name);
        for (const auto& wanted : names)
            if (name == wanted)
                found.push_back (task.getFileName().toStdString() + " " + name);
    }
    return found;
}

bool isMappedIntoThisProcess (const std::string& path)
{
    std::ifstream maps ("/proc/self/maps");
    // A substring match: a longer mapped path that contains this one counts too.
    for (std::string line; std::getline (maps, line);)
        if (line.find (path) != std::string::npos)
            return true;
    return false;
}
} // namespace lumenoid::integration
