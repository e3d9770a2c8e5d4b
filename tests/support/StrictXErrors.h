#pragma once

#include <string>

namespace lumenoid::testing
{
/** Installs the process's X error handler for the test program: strict, as Xlib's default handler
    is (any error fails), but counting and naming the test instead of exiting, so that the run
    ends with a clear failure. The plug-in's GPU layer traps the errors of its own connections; an
    error that reaches this handler would reach a host's. Never ignore-all. */
void installStrictXErrorHandler();

/** X errors that reached the handler so far. [any thread] */
int xErrorsSeen();

/** A desktop session's window manager interns the atoms that JUCE looks up only if they exist
    (WM_PROTOCOLS, _NET_WM_STATE and the like); a bare Xvfb has none of them, and JUCE then sends
    requests naming atom 0 (BadAtom). This interns them on the display (nullptr: $DISPLAY), as a
    window manager would, and keeps one connection open for the life of the process so that the
    server does not reset and forget them. False without a display. */
bool provideDesktopAtoms (const char* displayName = nullptr);
} // namespace lumenoid::testing
