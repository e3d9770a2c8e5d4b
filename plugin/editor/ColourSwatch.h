#pragma once

#include "layers/common/view/ColourPickerBox.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

namespace lumenoid
{
class LumenoidInstanceHub;

/** The small square showing the instance's track colour. A press opens a colour selector in a
    call-out box; every change the user makes is written at once into the hub slot, opaque and
    marked overridden, under the hub mutex.

    The selector never outlives the swatch: the swatch owns the box and the selector. A click
    outside the box dismisses it and the swatch then deletes both; when the swatch goes first
    (the host closes the editor), its destructor stops listening and deletes them at once, so no
    change message can reach a destroyed swatch. [message thread] */
class ColourSwatch : public juce::Component
{
public:
    /** The selector's option flags: colour at top, sliders and colour space; no alpha slider
        and no editable colour text (the value 26). */
    static constexpr int kSelectorFlags = ColourPickerBox::kSelectorFlags;

    /** A swatch for one hub slot; every hub access is skipped for an index outside 0..127. */
    ColourSwatch (LumenoidInstanceHub& hub, int slot);

    /** Closes an open selector first (see the class comment). */
    ~ColourSwatch() override;

    /** Any press opens the selector ("Track colour", 220 x 240) pointing at the swatch. */
    void mouseDown (const juce::MouseEvent&) override;

    void paint (juce::Graphics&) override;

    /** The selector that is open now, or null. */
    juce::ColourSelector* getOpenSelector() const noexcept { return picker.getSelector(); }

    /** The selector's owner; its change callback writes into the slot. */
    ColourPickerBox& getPicker() noexcept { return picker; }

    /** Called after a new colour has been written; the editor leaves it empty. */
    std::function<void()> onChange;

private:
    juce::Colour slotColour() const;
    void storeColour (juce::Colour);

    LumenoidInstanceHub* hub;
    int slot;
    ColourPickerBox picker { [this] (juce::Colour c) { storeColour (c); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourSwatch)
};
} // namespace lumenoid
