#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace lumenoid
{
/** Physical pixels per point of a top-level component's screen (1 without a peer). [message thread] */
inline float pixelScaleOf (const juce::Component& topLevel)
{
    if (auto* peer = topLevel.getPeer())
        return (float) (peer->getPlatformScaleFactor() * juce::Desktop::getInstance().getGlobalScaleFactor());
    return 1.0f;
}

/** The X window id of a top-level component, 0 when it is not on the desktop. [message thread] */
inline std::uintptr_t nativeWindowIdOf (const juce::Component& topLevel)
{
    if (auto* peer = topLevel.getPeer())
        return (std::uintptr_t) peer->getNativeHandle();
    return 0;
}

/** Full screen on Linux is JUCE's kiosk mode: puts the component into it, or takes it out when it
    is the kiosk component. [message thread] */
inline void setKioskFullScreen (juce::Component& topLevel, bool fullScreen)
{
    auto& desktop = juce::Desktop::getInstance();
    if (fullScreen)
        desktop.setKioskModeComponent (&topLevel, false);
    else if (desktop.getKioskModeComponent() == &topLevel)
        desktop.setKioskModeComponent (nullptr, false);
}
} // namespace lumenoid
