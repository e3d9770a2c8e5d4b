#pragma once

namespace lumenoid
{
/** Told each time one of the plug-in's top-level windows comes onto the desktop. JUCE's windowing
    objects (the X connection among them) exist from then on; JUCE deletes its shutdown objects
    newest first, so an object that must take the windows down before those go is made again
    after them from this hook. [message thread] */
using TopLevelWindowHook = void (*)();

/** Sets the hook (nullptr: none). [any thread] */
void setTopLevelWindowHook (TopLevelWindowHook hook) noexcept;

/** Calls the hook; the windows call it once they are on the desktop. [message thread] */
void topLevelWindowPlaced();
} // namespace lumenoid
