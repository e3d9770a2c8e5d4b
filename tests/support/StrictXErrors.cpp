#include "support/StrictXErrors.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace lumenoid::testing
{
namespace
{
std::atomic<int> errorsSeen { 0 };

/** True when `id` was not made by the connection the error came on: a window of another program
    (JUCE walks up from the focused window, which may be another test program's on a shared
    display, and that window may go between two requests). */
bool isForeignResource (Display* display, XID id)
{
    const auto* d = reinterpret_cast<_XPrivDisplay> (display);
    const XID base = d->private3, mask = d->private4; // the connection's resource base and mask
    return (id & ~mask) != base;
}

int strictHandler (Display* display, XErrorEvent* e)
{
    // The one expected error: a window of another program that went away (several test programs
    // share one display). Everything else fails the run.
    if (e->error_code == BadWindow && isForeignResource (display, e->resourceid))
        return 0;

    char text[256] = {};
    XGetErrorText (display, e->error_code, text, (int) sizeof (text) - 1);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::fprintf (stderr, "X error reached the process's handler: %s (request %d.%d, resource 0x%lx) in %s.%s\n", text,
                  (int) e->request_code, (int) e->minor_code, e->resourceid,
                  test != nullptr ? test->test_suite_name() : "-", test != nullptr ? test->name() : "-");
    errorsSeen.fetch_add (1);
    return 0;
}
} // namespace

void installStrictXErrorHandler() { XSetErrorHandler (strictHandler); }

int xErrorsSeen() { return errorsSeen.load(); }

bool provideDesktopAtoms (const char* displayName)
{
    Display* display = XOpenDisplay (displayName);
    if (display == nullptr)
        return false;
    // clang-format off
    static const char* const kWindowManagerAtoms[] = {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO",
        "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_ALLOWED_ACTIONS",
        "_NET_FRAME_EXTENTS", "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_WIN_HINTS", "KWM_WIN_DECORATION",
        "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE" };
    // clang-format on
    for (const char* name : kWindowManagerAtoms)
        XInternAtom (display, name, False);
    XSync (display, False);
    return true; // the connection stays open on purpose (see the header)
}
} // namespace lumenoid::testing
