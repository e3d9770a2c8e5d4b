#pragma once

namespace lumenoid
{
/** True when there is an X display to open windows on: DISPLAY is set and the X server it names
    accepts a connection now. Decided from the server itself, never from JUCE's list of screens,
    which a busy server can leave empty for a while. libX11 is loaded at run time, as JUCE does.
    [any thread] */
bool xDisplayAccepts();
} // namespace lumenoid
