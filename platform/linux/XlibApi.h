#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lumenoid
{
/** The few Xlib calls the GPU layer makes, resolved from libX11 at run time (JUCE loads X11 the
    same way, so the plug-in binaries carry no link-time X11 dependency). Resolved once, on first
    use, from any thread. */
struct XlibApi
{
    decltype (&::XOpenDisplay) openDisplay = nullptr;
    decltype (&::XCloseDisplay) closeDisplay = nullptr;
    decltype (&::XDefaultScreen) defaultScreen = nullptr;
    decltype (&::XRootWindow) rootWindow = nullptr;
    decltype (&::XCreateColormap) createColormap = nullptr;
    decltype (&::XFreeColormap) freeColormap = nullptr;
    decltype (&::XCreateWindow) createWindow = nullptr;
    decltype (&::XDestroyWindow) destroyWindow = nullptr;
    decltype (&::XMoveResizeWindow) moveResizeWindow = nullptr;
    decltype (&::XMapWindow) mapWindow = nullptr;
    decltype (&::XUnmapWindow) unmapWindow = nullptr;
    decltype (&::XLowerWindow) lowerWindow = nullptr;
    decltype (&::XFlush) flush = nullptr;
    decltype (&::XSync) sync = nullptr;
    decltype (&::XFree) free = nullptr;

    /** The resolved table, or nullptr when libX11 cannot be loaded. */
    static const XlibApi* get();
};
} // namespace lumenoid
