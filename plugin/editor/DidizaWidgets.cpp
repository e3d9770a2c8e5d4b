/*
 * Passes both typeface calls straight to LookFonts, so that the editor's widgets share one source
 * for their font.
 */
#include "plugin/editor/DidizaWidgets.h"

#include "ui/LookFonts.h"

namespace lumenoid
{
const juce::String& DidizaWidgets::monoTypefaceName() { return LookFonts::monoTypefaceName(); }

juce::Font DidizaWidgets::monoFont (float height, int styleFlags, float extraKerning)
{
    return LookFonts::monoFont (height, styleFlags, extraKerning);
}
} // namespace lumenoid
