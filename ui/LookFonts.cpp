/*
 * Looks up the installed monospaced typeface once, keeps its name in a function static, and builds
 * every font here from that name.
 */
#include "ui/LookFonts.h"

#include "ui/Look.h"

namespace lumenoid
{
const juce::String& LookFonts::monoTypefaceName()
{
    static const juce::String name = [] {
        const auto installed = juce::Font::findAllTypefaceNames();
        // The array order is the order of preference: the first installed name wins.
        for (const char* wanted : { Look::kMonoTypeface, Look::kMonoFallbackTypeface })
            if (installed.contains (wanted))
                return juce::String (wanted);
        return juce::Font::getDefaultMonospacedFontName();
    }();
    return name;
}

juce::Font LookFonts::monoFont (float height, int styleFlags, float extraKerning)
{
    juce::Font f (monoTypefaceName(), height, styleFlags);
    if (extraKerning != 0.0f)
        f.setExtraKerningFactor (extraKerning);
    return f;
}
} // namespace lumenoid
