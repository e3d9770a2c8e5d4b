/*
 * Tests the X display by opening and closing a real connection, through libX11 functions looked up
 * by name.
 */
#include "testhost/XDisplayCheck.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdlib>

namespace lumenoid
{
bool xDisplayAccepts()
{
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == 0)
        return false;
    // Loaded on the first call that gets this far and then kept; a failed load is remembered too,
    // so later calls return false without another try.
    static void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
    if (x11 == nullptr)
        return false;
    auto openDisplay = reinterpret_cast<decltype (&XOpenDisplay)> (dlsym (x11, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<decltype (&XCloseDisplay)> (dlsym (x11, "XCloseDisplay"));
    if (openDisplay == nullptr || closeDisplay == nullptr)
        return false;
    auto* display = openDisplay (name);
    if (display == nullptr)
        return false;
    closeDisplay (display);
    return true;
}
} // namespace lumenoid
