// The scope header when its status needs the whole width: the title gives way entirely.
#include "layers/aggregator/view/ScopeHeaderOverlay.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace lumenoid
{
namespace
{
juce::Image headerWith (const juce::String& title, const juce::String& status, int width)
{
    ScopeHeaderOverlay header;
    header.setBounds (0, 0, width, 60);
    header.getHeaderTexts = [&] (juce::String& t, juce::String& s, bool& chip) {
        t = title;
        s = status;
        chip = false;
    };
    return header.createComponentSnapshot (header.getLocalBounds(), true, 1.0f);
}

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

TEST (ScopeHeaderWidth, AStatusTooWideLeavesNoTitle)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto title = juce::String::fromUTF8 ("oscilloscope \xc2\xb7 overlay \xc2\xb7 2000ms");
    const auto wide = juce::String::fromUTF8 ("12 / 16 visible \xc2\xb7 live \xc2\xb7 a status far wider than the header");

    // The usual width: the title draws beside the status.
    EXPECT_FALSE (samePixels (headerWith (title, "2 / 2 visible", 840), headerWith ({}, "2 / 2 visible", 840)));
    // A status wider than the component: statusX falls to 16, the title's width to 0.
    EXPECT_TRUE (samePixels (headerWith (title, wide, 300), headerWith ({}, wide, 300)));
}
} // namespace
} // namespace lumenoid
