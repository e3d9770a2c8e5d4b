#include "support/StrictXErrors.h"

#include <gtest/gtest.h>

#include <cstdio>

int main (int argc, char** argv)
{
    // Any X error that reaches the process's handler fails the program (each ctest case runs in a
    // process of its own). Under a bare Xvfb the atoms a window manager provides are put in place
    // first, as a desktop session has them.
    lumenoid::testing::installStrictXErrorHandler();
    lumenoid::testing::provideDesktopAtoms();
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (const int errors = lumenoid::testing::xErrorsSeen(); errors > 0)
    {
        std::fprintf (stderr, "%d X error(s) reached the process's handler: the run fails\n", errors);
        return 1;
    }
    return result;
}
