#include "plugin/editor/DidizaWidgets.h"

namespace lumenoid
{
const juce::String& DidizaWidgets::monoTypefaceName()
{
    static const juce::String name = []
    {
        const auto installed = juce::Font::findAllTypefaceNames();
        for (const char* wanted : { "JetBrains Mono", "DejaVu Sans Mono" })
            if (installed.contains (wanted))
                return juce::String (wanted);
        return juce::Font::getDefaultMonospacedFontName();
    }();
    return name;
}

juce::Font DidizaWidgets::monoFont (float height, int styleFlags, float extraKerning)
{
    juce::Font f (monoTypefaceName(), height, styleFlags);
    if (extraKerning != 0.0f)
        f.setExtraKerningFactor (extraKerning);
    return f;
}
} // namespace lumenoid
