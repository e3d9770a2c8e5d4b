#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace lumenoid
{
/** Paints the 34-pixel header bar of the Cube and Vectorscope panels (gradient bar, green dot,
    the title left of the swatches) and fills the body under it with the panel colour.
    [message thread] */
void paintLayerPanelHeader (juce::Graphics& g, int width, int height, const juce::String& title, std::uint32_t titleColour);

//==============================================================================
/** One palette swatch: a rounded square in its palette's colour, opaque and outlined when
    selected, else at alpha 0.55. Highlight and press states do not change it. [message thread] */
class PaletteSwatchButton : public juce::Button
{
public:
    explicit PaletteSwatchButton (std::uint32_t swatchColour);

    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }

    /** @internal */
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    std::uint32_t colour;
    bool selected = false;
};

//==============================================================================
/** The row of five palette swatches at the right end of a panel's header bar; it covers the bar
    and paints nothing itself. A click selects its swatch and then calls onPick with its index.
    [message thread] */
class PaletteSwatchRow : public juce::Component
{
public:
    static constexpr int kNumSwatches = 5;

    /** The swatches' colours in palette order; swatch 0 starts selected. */
    explicit PaletteSwatchRow (const std::array<std::uint32_t, kNumSwatches>& swatchColours);

    /** Selects swatch `index` and deselects the others (repainting each). */
    void setSelected (int index);

    /** The index of the selected swatch (-1 when none). */
    int getSelected() const noexcept;

    PaletteSwatchButton& getButton (int index) { return *buttons[(size_t) juce::jlimit (0, kNumSwatches - 1, index)]; }

    /** Called with the index of a clicked swatch. */
    std::function<void (int)> onPick;

    /** @internal */
    void resized() override;

private:
    std::array<std::unique_ptr<PaletteSwatchButton>, kNumSwatches> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PaletteSwatchRow)
};
} // namespace lumenoid
