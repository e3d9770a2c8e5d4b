#pragma once

#include "testhost/TestHost.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace lumenoid::integration
{
/** The built bundle of a format, from the paths the build passes in. */
juce::File builtBundle (TestHost::Format format);

/** The built bundle of a format's test variant: the plug-in with the controls the tests drive
    (for example the Aggregator's display settings). Never installed. */
juce::File builtTestVariantBundle (TestHost::Format format);

/** "VST3" or "LV2", for test names. */
const char* formatName (TestHost::Format format);

/** True when an X display is usable: DISPLAY is set and its server accepts a connection. */
bool haveDisplay();

/** Loads the built plug-in into `host` without a scanning instance: the description comes
    from the test host program's `describe` mode in a child process, so the first instance
    created here is the binary's first one (the VST3 scan would make and destroy one).
    Fails the current test when that does not work. */
bool loadWithoutScan (TestHost& host, TestHost::Format format);

/** The centre of the editor's AGG launcher tile, in the editor window's coordinates. */
juce::Point<int> aggTileCentreInEditor();

/** Runs the host's message loop for about `ms` milliseconds. [message thread] */
using testing::pumpMessages;

/** How long a test waits for something the plug-in does (a window, a frame, a hub read): long
    enough for a loaded 2-core machine under AddressSanitizer. */
constexpr int kLoadedWaitMs = 30000;

/** Runs the host's message loop until `condition` holds or `limitMs` passes; true when it held.
    [message thread] */
bool pumpUntil (const std::function<bool()>& condition, int limitMs = kLoadedWaitMs);

/** This process's threads that bear one of `names` (as the kernel keeps them, at most 15
    characters), each as "<thread id> <name>". */
std::vector<std::string> threadsNamed (const std::vector<std::string>& names);

/** True while the file at `path` is mapped into this process (a shared library still loaded). */
bool isMappedIntoThisProcess (const std::string& path);
} // namespace lumenoid::integration
