#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace
{
std::atomic<int> unexpectedXErrors { 0 };

/** True when `id` was not made by the connection the error came on: a window of another
    program (JUCE walks up from the focused window, which may be another program's). */
bool isForeignResource (Display* display, XID id)
{
    const auto* d = reinterpret_cast<_XPrivDisplay> (display);
    const XID base = d->private3, mask = d->private4; // the connection's resource base and mask
    return (id & ~mask) != base;
}

// JUCE installs no X error handler in a program that is not a JUCE application, and Xlib's own
// exits. Expected here: BadAtom (a bare Xvfb has no window manager, whose atoms JUCE asks for)
// and BadWindow about another program's window that went away between two requests (several
// test programs share one display). Any other error is printed and fails the program's run.
int onXError (Display* display, XErrorEvent* event)
{
    if (event->error_code == BadAtom)
        return 0;
    if (event->error_code == BadWindow && isForeignResource (display, event->resourceid))
        return 0;
    char text[128] = {};
    XGetErrorText (display, event->error_code, text, (int) sizeof (text));
    std::fprintf (stderr, "X error: %s (request %d.%d, resource 0x%lx)\n", text, (int) event->request_code,
                  (int) event->minor_code, (unsigned long) event->resourceid);
    unexpectedXErrors.fetch_add (1, std::memory_order_relaxed);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    XSetErrorHandler (onXError);
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (const int errors = unexpectedXErrors.load(); errors > 0)
    {
        std::fprintf (stderr, "%d unexpected X error(s): failing the run\n", errors);
        return 1;
    }
    return result;
}
