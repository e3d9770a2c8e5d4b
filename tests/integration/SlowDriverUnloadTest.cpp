// A host unloads the plug-in while a frame thread is still inside a slow call to the GL driver (a
// loaded machine, a software rasteriser): here the Aggregator's thread, held while it sets up its
// context, before its first frame, as when a window closes right after it opened. The host goes on,
// the thread leaves the driver and ends, and no code of the plug-in runs after its library is gone.
//
// This program stands in for the slow driver: it defines glXChooseFBConfig, which the plug-in's
// calls reach before the driver's own (the program exports it), and holds a call made on a frame
// thread while the test asks it to.
#include "AggregatorKickBassProbe.h"
#include "IntegrationSupport.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "testhost/PluginHubProbe.h"

#include <GL/glx.h>
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace lumenoid;
using namespace lumenoid::integration;

namespace
{
/** While true, a call made on a frame thread waits (at most a minute) before it goes on. */
std::atomic<bool> holding { false };
std::atomic<int> callsHeld { 0 };
std::atomic<int> heldCallsReturned { 0 };

bool onFrameThread()
{
    char name[16] = {};
    pthread_getname_np (pthread_self(), name, sizeof (name));
    return std::strcmp (name, "lumenoid-frame") == 0;
}
} // namespace

extern "C" __attribute__ ((visibility ("default"))) GLXFBConfig* glXChooseFBConfig (Display* display, int screen,
                                                                                    const int* attributes, int* count)
{
    using Fn = GLXFBConfig* (*) (Display*, int, const int*, int*);
    static const auto driver = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "glXChooseFBConfig"));
    const bool held = holding.load() && onFrameThread();
    if (held)
    {
        ++callsHeld;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes (1);
        while (holding.load() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for (std::chrono::milliseconds (10)); // the driver's slow call
    }
    auto* configs = driver (display, screen, attributes, count);
    if (held)
        ++heldCallsReturned;
    return configs;
}

namespace
{
class SlowDriverUnload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! haveDisplay())
            FAIL() << "needs an X display (run under xvfb-run)";
    }
    void TearDown() override { holding = false; }
};

TEST_F (SlowDriverUnload, UnloadingWhileAFrameThreadIsInsideTheDriverIsSafe)
{
    const auto format = TestHost::Format::lv2; // (JUCE's VST3 hosting keeps a module loaded)
    const auto binary = PluginHubProbe::findBinaryInBundle (builtBundle (format)).getFullPathName().toStdString();
    {
        auto host = std::make_unique<TestHost>();
        juce::String error;
        ASSERT_TRUE (host->loadLumenoid (format, error, builtBundle (format))) << error;
        ASSERT_NE (host->addTrack (SignalGenerator (SignalGenerator::Kind::sine), error), nullptr) << error;
        ASSERT_TRUE (host->prepareAll (48000.0, 512, 2));
        ASSERT_TRUE (host->getTrack (0).openEditor());
        KickBassX11 x;
        ASSERT_NE (x.display, nullptr);

        // The thread stays inside the driver until the host has let the plug-in go: longer than
        // a window's close waits for it, so the close leaves it behind.
        holding = true;
        ASSERT_NE (x.openAggregatorFromTile (LumenoidAudioProcessorEditor::kWidth, LumenoidAudioProcessorEditor::kHeight), 0u);
        ASSERT_TRUE (pumpUntil ([] { return callsHeld.load() > 0; }))
            << "waited " << kLoadedWaitMs << " ms for the Aggregator's frame thread to set up its context";
        host->getTrack (0).closeEditor();
        host.reset(); // the window goes with the last instance, then the binary
        EXPECT_EQ (heldCallsReturned.load(), 0) << "the frame thread was still inside the driver when the host let the plug-in go";
        EXPECT_TRUE (isMappedIntoThisProcess (binary)) << "the plug-in's code stays while its thread will still return into it";
        holding = false;
    }
    // The thread leaves the driver, returns through the plug-in's code and ends.
    EXPECT_TRUE (pumpUntil ([] { return heldCallsReturned.load() == callsHeld.load() && threadsNamed ({ "lumenoid-frame" }).empty(); }))
        << "waited " << kLoadedWaitMs << " ms for the frame thread to leave the driver and end";
}
} // namespace
