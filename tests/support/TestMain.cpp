#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
// A bare Xvfb has no window manager; JUCE windows in a process that is not a JUCE app can then
// trip X errors such as BadAtom. The host programs that load us ignore them too.
int ignoreXErrors (Display*, XErrorEvent*) { return 0; }
} // namespace

int main (int argc, char** argv)
{
    XSetErrorHandler (ignoreXErrors);
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
