#include "IntegrationSupport.h"

#include <cstdlib>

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

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
} // namespace

juce::File builtBundle (TestHost::Format format)
{
    return juce::File (format == TestHost::Format::vst3 ? LUMENOID_VST3_PATH : LUMENOID_LV2_PATH);
}

const char* formatName (TestHost::Format format) { return format == TestHost::Format::vst3 ? "VST3" : "LV2"; }

bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0 && ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

bool loadWithoutScan (TestHost& host, TestHost::Format format)
{
    const auto bundle = builtBundle (format);
    juce::ChildProcess child;
    const juce::StringArray args { LUMENOID_TESTHOST_PATH, "describe", "--format", format == TestHost::Format::vst3 ? "vst3" : "lv2",
                                   "--plugin", bundle.getFullPathName() };
    if (! child.start (args, juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << "cannot start " << LUMENOID_TESTHOST_PATH;
        return false;
    }
    const auto text = child.readAllProcessOutput();
    child.waitForProcessToFinish (30000);

    const auto xml = juce::parseXML (text.fromFirstOccurrenceOf ("<PLUGIN", true, false));
    juce::PluginDescription desc;
    if (xml == nullptr || ! desc.loadFromXml (*xml))
    {
        ADD_FAILURE() << "no description from the test host: " << text;
        return false;
    }
    host.loadDescription (desc, PluginHubProbe::findBinaryInBundle (bundle));
    return true;
}

void pumpMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace lumenoid::integration
