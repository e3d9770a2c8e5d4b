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
    /** The typeface name, resolved once per process: "JetBrains Mono" when installed where
        JUCE looks for fonts (the <dir> entries of fonts.conf, or JUCE_FONT_PATH), else
        "DejaVu Sans Mono", else JUCE's default monospaced typeface. JUCE draws nothing for a
        typeface it cannot find, so the name is checked against the installed families. */
    static const juce::String& monoTypefaceName();

    /** The mono typeface at this height in points, with JUCE style flags and extra kerning. */
    static juce::Font monoFont (float height, int styleFlags = juce::Font::plain, float extraKerning = 0.0f);
};
} // namespace lumenoid
