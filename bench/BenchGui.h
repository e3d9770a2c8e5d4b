#pragma once

// The GUI set-up of the benchmarks that open windows (they need an X display).

#include <juce_gui_basics/juce_gui_basics.h>

#include "support/MessagePump.h"
#include "support/StrictXErrors.h"

namespace lumenoid::bench
{
/** JUCE's GUI, once per process, with the test programs' strict X error handler (every error
    counted and printed) and the atoms a window manager would intern, which a bare Xvfb lacks;
    false without a display. */
inline bool ensureGui()
{
    static const bool installed = [] {
        lumenoid::testing::installStrictXErrorHandler();
        lumenoid::testing::provideDesktopAtoms();
        return true;
    }();
    (void) installed;
    static auto* init = new juce::ScopedJuceInitialiser_GUI();
    (void) init;
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

using testing::pumpMessages;
} // namespace lumenoid::bench
