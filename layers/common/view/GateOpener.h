#pragma once

namespace juce
{
class Component;
}

namespace lumenoid
{
/** Opens The Gate, or starts closing it when it is open, with `host` (may be null) as the
    component it opens from; the same as the editor's Gate tile and shortcut. [message thread]

    Declared on the shared floor so that a window's panel can offer The Gate without including
    the Gate's folder; defined in plugin/GateOpener.cpp, the floor that knows every window. */
void toggleTheGate (juce::Component* host);
} // namespace lumenoid
