#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

namespace lumenoid
{
/** One colour selector in a call-out box, owned by the component that opened it: opening
    another replaces the first, a click outside dismisses and deletes it, and destroying the
    owner (or calling close) deletes it at once, so no change message can reach a destroyed
    owner. [message thread] */
class ColourPickerBox : public juce::ChangeListener
{
public:
    /** The selector's option flags: colour at top, sliders and colour space; no alpha slider and
        no editable colour text. */
    static constexpr int kSelectorFlags = juce::ColourSelector::showColourAtTop | juce::ColourSelector::showSliders
                                          | juce::ColourSelector::showColourspace;
    static constexpr int kWidth = 220, kHeight = 240;

    /** `onColour` gets every colour the user picks, made opaque. */
    explicit ColourPickerBox (std::function<void (juce::Colour)> onColour);
    ~ColourPickerBox() override { close(); }

    /** Opens a selector showing `current`, pointing at `screenArea`. Replaces one that is open. */
    void open (juce::Colour current, juce::Rectangle<int> screenArea);

    /** Deletes the open selector and its box, if any. */
    void close();

    /** The selector that is open now, or null. */
    juce::ColourSelector* getSelector() const noexcept { return selector.get(); }

    /** Passes a selector's colour on; ignores null and non-selector sources. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    const std::function<void (juce::Colour)> onColour;
    std::unique_ptr<juce::ColourSelector> selector;
    std::unique_ptr<juce::CallOutBox> box; // shows `selector`; deleted before it
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (ColourPickerBox)
};
} // namespace lumenoid
