#pragma once

// The editor's small widgets: the launcher rail and its tiles, the level meters, the colour
// swatch and the performance overlay, with the typeface they share.
#include "plugin/editor/ColourSwatch.h"
#include "plugin/editor/DidizaMeters.h"
#include "plugin/editor/DidizaPerfOverlay.h"
#include "plugin/editor/ListenerLauncherRail.h"
#include "plugin/editor/ListenerLauncherTile.h"

#include <juce_graphics/juce_graphics.h>

namespace lumenoid
{
/** The typeface of the texts the editor paints itself. [message thread] */
class DidizaWidgets
{
public:
    /** The typeface name, resolved once per process (LookFonts::monoTypefaceName): "JetBrains Mono"
        when installed, else "DejaVu Sans Mono", else JUCE's default monospaced typeface. */
    static const juce::String& monoTypefaceName();

    /** The mono typeface at this height in points, with JUCE style flags and extra kerning
        (LookFonts::monoFont). */
    static juce::Font monoFont (float height, int styleFlags = juce::Font::plain, float extraKerning = 0.0f);
};
} // namespace lumenoid
