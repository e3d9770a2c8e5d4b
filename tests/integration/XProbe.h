#pragma once

#include "support/XTestDisplay.h"

#include <juce_core/juce_core.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xproto.h>

// XESetWireToError (Xlibint.h, whose min/max macros must stay out of the test code)
extern "C" Bool (*XESetWireToError (Display*, int, Bool (*) (Display*, XErrorEvent*, xError*))) (Display*, XErrorEvent*, xError*);

#include <dlfcn.h>

#include <functional>

namespace lumenoid::integration
{
/** An X connection of the test's own, for finding the windows of a host (in this process or
    another) and sending them clicks, as a user's pointer would. */
struct XProbe
{
    /** nullptr: $DISPLAY. */
    explicit XProbe (const char* displayName = nullptr) : display (XOpenDisplay (displayName))
    {
        // Another process's windows can go between a query and the next one: a BadWindow of this
        // connection is the test's own race, not an error of the program under test. Only that
        // code and only this connection; every other error still reaches the strict handler.
        if (display != nullptr)
            XESetWireToError (display, BadWindow, [] (Display*, XErrorEvent*, xError*) -> Bool { return False; });
    }
    ~XProbe()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Window root() const { return DefaultRootWindow (display); }

    /** Depth-first search below `w` for the first window that `match` accepts. */
    Window find (Window w, const std::function<bool (Window)>& match)
    {
        if (match (w))
            return w;
        Window rootWindow = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree (display, w, &rootWindow, &parent, &children, &n) == 0)
            return 0;
        Window found = 0;
        for (unsigned i = 0; i < n && found == 0; ++i)
            found = find (children[i], match);
        if (children != nullptr)
            XFree (children);
        return found;
    }

    /** The innermost viewable window of exactly that size (a host's window, its editor wrapper
        and the plug-in's own window can all have the editor's size; the plug-in's is met last). */
    Window findInnermostOfSize (int width, int height)
    {
        Window result = 0;
        find (root(), [&] (Window w) {
            if (hasSize (w, width, height))
                result = w;
            return false;
        });
        return result;
    }

    /** The first window titled `text` (any map state), 0 when there is none. */
    Window findTitled (const juce::String& text)
    {
        return find (root(), [&] (Window w) { return title (w) == text; });
    }

    /** True when the window is mapped and all its ancestors too. */
    bool isViewable (Window w)
    {
        XWindowAttributes a {};
        return XGetWindowAttributes (display, w, &a) != 0 && a.map_state == IsViewable;
    }

    bool hasSize (Window w, int width, int height)
    {
        XWindowAttributes a {};
        return XGetWindowAttributes (display, w, &a) != 0 && a.width == width && a.height == height && a.map_state == IsViewable;
    }

    juce::String title (Window w) { return lumenoid::testing::XTestDisplay::windowTitle (display, w); }

    /** Presses and releases button 1 at (x, y) of window w; `between` runs after each event (the
        host's message loop when it lives in this process). */
    void click (Window w, int x, int y, const std::function<void()>& between = {})
    {
        for (int type : { ButtonPress, ButtonRelease })
        {
            XEvent e {};
            e.xbutton.type = type;
            e.xbutton.display = display;
            e.xbutton.window = w;
            e.xbutton.root = DefaultRootWindow (display);
            e.xbutton.x = x;
            e.xbutton.y = y;
            e.xbutton.x_root = x;
            e.xbutton.y_root = y;
            e.xbutton.button = Button1;
            e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            e.xbutton.same_screen = True;
            e.xbutton.time = CurrentTime;
            XSendEvent (display, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
            XFlush (display);
            if (between)
                between();
        }
    }

    /** Moves the pointer to (x, y) of window w and presses and releases button 1 there through
        the XTEST extension, as a real pointer would (a host whose windows are another process's
        may not take sent events). False when XTEST is not available. */
    bool pointerClick (Window w, int x, int y, const std::function<void()>& between = {})
    {
        using FakeMotion = int (*) (Display*, int, int, int, unsigned long);
        using FakeButton = int (*) (Display*, unsigned, Bool, unsigned long);
        static void* xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (xtst == nullptr)
            return false;
        auto motion = reinterpret_cast<FakeMotion> (dlsym (xtst, "XTestFakeMotionEvent"));
        auto button = reinterpret_cast<FakeButton> (dlsym (xtst, "XTestFakeButtonEvent"));
        int rootX = 0, rootY = 0;
        Window child = 0;
        if (motion == nullptr || button == nullptr || ! XTranslateCoordinates (display, w, root(), x, y, &rootX, &rootY, &child))
            return false;
        motion (display, DefaultScreen (display), rootX, rootY, 0);
        XFlush (display);
        if (between)
            between();
        for (const Bool press : { True, False })
        {
            button (display, 1, press, 0);
            XFlush (display);
            if (between)
                between();
        }
        return true;
    }

    Display* display;

    XProbe (const XProbe&) = delete;
    XProbe& operator= (const XProbe&) = delete;
};
} // namespace lumenoid::integration
