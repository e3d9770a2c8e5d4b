#pragma once

// The GUI set-up of the benchmarks that open windows (they need an X display).

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

namespace lumenoid::bench
{
/** JUCE's GUI, once per process; false without a display. */
inline bool ensureGui()
{
    static auto* init = new juce::ScopedJuceInitialiser_GUI();
    (void) init;
    static const bool installed = []
    {
        // Without a window manager JUCE windows can raise harmless X errors (BadAtom); ignore them
        // as the hosts and the test programs do.
        using Handler = int (*) (void*, void*);
        if (auto* set = (Handler (*) (Handler)) dlsym (RTLD_DEFAULT, "XSetErrorHandler"))
            set ([] (void*, void*) { return 0; });
        return true;
    }();
    (void) installed;
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

inline void pump (int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
} // namespace lumenoid::bench
