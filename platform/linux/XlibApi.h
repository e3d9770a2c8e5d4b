#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xproto.h> // xError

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
    decltype (&::XAddExtension) addExtension = nullptr;
    /** XESetError (Xlibint.h, whose min/max macros stay out of here): an error hook for one
        connection's extension record; a hook that returns non-zero has handled the error and
        Xlib calls no other handler for it. */
    using ErrorHook = int (*) (Display*, xError*, XExtCodes*, int*);
    ErrorHook (*setExtensionError) (Display*, int, ErrorHook) = nullptr;

    /** XESetWireToError (Xlibint.h): the per-connection conversion of one error code; a hook that
        returns False drops the error before any handler sees it. Unlike the extension hook above
        it also sees errors that arrive asynchronously or that GLX raises itself. */
    using WireToErrorHook = Bool (*) (Display*, XErrorEvent*, xError*);
    WireToErrorHook (*setWireToError) (Display*, int, WireToErrorHook) = nullptr;

    /** The resolved table, or nullptr when libX11 cannot be loaded. */
    static const XlibApi* get();
};
} // namespace lumenoid
