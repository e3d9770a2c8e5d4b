// The Gate chrome as a component, without a display: painted control bar and picker probed on
// images, and what JUCE's mouse and key events ask of the window.
#include "layers/gate/logic/GatePresetManager.h"
#include "layers/gate/view/GateChromeComponent.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

namespace lumenoid
{
namespace
{
/** Records what the chrome asks of the window. */
struct FakeWindow : GateChromeTarget
{
    void setActivePreset (int index) override { presetsApplied.push_back (index); }
    void toggleFullscreen() override
    {
        ++fullscreenToggles;
        fullscreen = ! fullscreen;
    }
    void requestClose() override { ++closeRequests; }
    void setIntensity (float v) override { intensity = v; }
    float getIntensity() const override { return intensity; }
    bool isOpen() const override { return open; }
    bool isFullscreen() const override { return fullscreen; }

    std::vector<int> presetsApplied;
    int fullscreenToggles = 0, closeRequests = 0;
    float intensity = 0.7f;
    bool open = true, fullscreen = false;
};

GatePresetManifest linesPreset (const char* id, const char* accent)
{
    GatePresetManifest m;
    m.id = id;
    m.name = id;
    m.author = "Test";
    m.accent = accent;
    m.isLines = true;
    return m;
}

juce::MouseEvent mouseAt (juce::Component& c, int x, int y)
{
    const juce::Point<float> at ((float) x, (float) y);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys(), 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &c, &c, juce::Time(), at, juce::Time(), 1, false);
}

class GateChrome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        presets.push_back (linesPreset ("ribbon", "#ff0000"));
        presets.push_back (linesPreset ("contour", "#00ff00"));
        presets.push_back (linesPreset ("triad", "#0000ff"));
        chrome = std::make_unique<GateChromeComponent> (window, presets);
        chrome->setBounds (0, 0, 1280, 720);
    }

    /** The chrome painted over a plain ground, fades settled. */
    juce::Image render (juce::Colour ground = juce::Colours::black)
    {
        chrome->getStateForTest().settleFades();
        juce::Image image (juce::Image::RGB, chrome->getWidth(), chrome->getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (ground);
        chrome->paintEntireComponent (g, false);
        return image;
    }

    static std::uint32_t rgb (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB() & 0xffffffu; }

    juce::ScopedJuceInitialiser_GUI juce;
    FakeWindow window;
    std::vector<GatePresetManifest> presets;
    std::unique_ptr<GateChromeComponent> chrome;
};

TEST_F (GateChrome, BarShowsTheIntensityFillAndTheAccentDot)
{
    const auto image = render();
    for (int x = 840; x <= 950; x += 5)
        for (int y : { 681, 682 })
            EXPECT_EQ (rgb (image, x, y), 0x6ee5a0u) << x << "," << y;
    EXPECT_NE (rgb (image, 975, 681), 0x6ee5a0u) << "the fill ends at 70 %";
    EXPECT_EQ (rgb (image, 80, 676), 0xff0000u) << "the first preset's accent";

    chrome->setActiveIndex (2);
    EXPECT_EQ (rgb (render(), 80, 676), 0x0000ffu);
}

TEST_F (GateChrome, SliderStartsFromTheWindowsIntensity)
{
    window.intensity = 0.25f;
    GateChromeComponent reopened (window, presets);
    reopened.setBounds (0, 0, 1280, 720);
    EXPECT_EQ (reopened.getState().getIntensity(), 0.25f);
}

TEST_F (GateChrome, EmptyListDrawsOnlyTheGround)
{
    presets.clear();
    const auto image = render();
    // Ground 0xff080a0e at 0.62 over black everywhere inside: no dot, no slider.
    const auto ground = rgb (image, 600, 660);
    EXPECT_LT (juce::Colour (image.getPixelAt (600, 660)).getBrightness(), 0.06f);
    EXPECT_EQ (rgb (image, 80, 676), ground);
    EXPECT_EQ (rgb (image, 900, 681), ground);
}

TEST_F (GateChrome, UnreadableAccentShowsGreen)
{
    presets[0].accent = "red";
    EXPECT_EQ (rgb (render(), 80, 676), 0x6ee5a0u);
}

TEST_F (GateChrome, FullscreenButtonLightsInFullscreen)
{
    const auto plain = render();
    window.fullscreen = true;
    const auto lit = render();
    // Inside the button, clear of outline, icon and label.
    const auto before = juce::Colour (plain.getPixelAt (1280 - 140, 720 - 34));
    const auto after = juce::Colour (lit.getPixelAt (1280 - 140, 720 - 34));
    EXPECT_GT (after.getGreen(), before.getGreen());
    // The icon turns accent green.
    EXPECT_GT (juce::Colour (lit.getPixelAt (1280 - 201, 720 - 49)).getGreen(), 120);
}

TEST_F (GateChrome, PickerShowsTilesWithTheirAccents)
{
    chrome->keyPressed (juce::KeyPress ('G', juce::ModifierKeys::altModifier, 0));
    ASSERT_TRUE (chrome->getState().isPickerOpen());
    const auto image = render();
    // Accent dots at (x0 + 18, y0 + tileH + 21) of tiles 0..2.
    const std::uint32_t accents[] = { 0xff0000u, 0x00ff00u, 0x0000ffu };
    const int columns[] = { 92, 371, 650 };
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (rgb (image, columns[k] + 18, 206 + 145 + 21), accents[k]) << "tile " << k;
    // The marketplace tile (3) has no accent dot; the backdrop dims what lies outside the panel.
    EXPECT_NE (rgb (image, 929 + 18, 206 + 145 + 21), 0x0000ffu);
    const auto outside = render (juce::Colours::white);
    EXPECT_EQ (rgb (outside, 20, 40), 0x616161u); // white under black at 0.62 (158)
}

TEST_F (GateChrome, AWakeByAMouseMoveEndsWithTheBarFullyOpaque)
{
    // The bar fades out while idle, a mouse move wakes it, and the ticks fade it in: the frame
    // painted by the last tick that asked for a repaint shows the slider fill's green exactly.
    auto& state = chrome->getStateForTest();
    for (int i = 0; i < 600; ++i)
        state.tick();
    ASSERT_EQ (state.getBarAlpha(), 0.0f);
    chrome->mouseMove (mouseAt (*chrome, 640, 300));
    juce::Image painted;
    for (int i = 0; i < 120; ++i)
        if (state.tick())
        {
            painted = juce::Image (juce::Image::RGB, chrome->getWidth(), chrome->getHeight(), true);
            juce::Graphics g (painted);
            g.fillAll (juce::Colours::black);
            chrome->paintEntireComponent (g, false);
        }
    ASSERT_TRUE (painted.isValid()) << "the wake asked for repaints";
    EXPECT_EQ (rgb (painted, 840, 681), 0x6ee5a0u) << "(110, 229, 160), not a shade short of it";
}

TEST_F (GateChrome, MouseAndKeysReachTheWindow)
{
    chrome->mouseDown (mouseAt (*chrome, 924, 680));
    EXPECT_FLOAT_EQ (window.intensity, 0.5f);

    // Alt+G opens the picker; a press on tile 2 applies it and closes the picker.
    EXPECT_TRUE (chrome->keyPressed (juce::KeyPress ('G', juce::ModifierKeys::altModifier, 0)));
    chrome->mouseDown (mouseAt (*chrome, 779, 278));
    EXPECT_EQ (window.presetsApplied, (std::vector<int> { 2 }));
    EXPECT_FALSE (chrome->getState().isPickerOpen());

    // Alt+F enters full screen; Escape leaves it; a second Escape closes.
    EXPECT_TRUE (chrome->keyPressed (juce::KeyPress ('F', juce::ModifierKeys::altModifier, 0)));
    EXPECT_TRUE (window.fullscreen);
    EXPECT_TRUE (chrome->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (window.fullscreen);
    EXPECT_EQ (window.closeRequests, 0);
    EXPECT_TRUE (chrome->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (window.closeRequests, 1);

    // Up is never consumed; the right arrow wraps to the first preset.
    EXPECT_FALSE (chrome->keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (chrome->keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (window.presetsApplied.back(), 0);

    // The drag strip is not part of the chrome.
    EXPECT_FALSE (chrome->hitTest (100, 31));
    EXPECT_TRUE (chrome->hitTest (100, 32));
}
} // namespace
} // namespace lumenoid
