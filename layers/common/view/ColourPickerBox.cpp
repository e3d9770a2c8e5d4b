#include "layers/common/view/ColourPickerBox.h"

namespace lumenoid
{
ColourPickerBox::ColourPickerBox (std::function<void (juce::Colour)> callback) : onColour (std::move (callback)) {}

void ColourPickerBox::close()
{
    if (selector != nullptr)
        selector->removeChangeListener (this);
    // Deleting a modal box is safe: JUCE's modal manager drops it without deleting it again.
    box.reset();
    selector.reset();
}

void ColourPickerBox::open (juce::Colour current, juce::Rectangle<int> screenArea)
{
    close();

    selector = std::make_unique<juce::ColourSelector> (kSelectorFlags);
    selector->setName ("Track colour");
    selector->setCurrentColour (current, juce::dontSendNotification);
    selector->setSize (kWidth, kHeight);
    selector->addChangeListener (this);

    box = std::make_unique<juce::CallOutBox> (*selector, screenArea, nullptr);
    box->setVisible (true);

    // Dismissed by a click outside it: delete it then, unless the owner went first or has opened
    // another box meanwhile.
    std::weak_ptr<bool> weakAlive = alive;
    const auto* thisBox = box.get();
    box->enterModalState (true, juce::ModalCallbackFunction::create ([this, weakAlive, thisBox] (int) {
                              if (weakAlive.lock() != nullptr && box.get() == thisBox)
                                  close();
                          }),
                          false);
}

void ColourPickerBox::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* s = dynamic_cast<juce::ColourSelector*> (source);
    if (s == nullptr || onColour == nullptr)
        return;
    // Without an alpha slider the colour is opaque already; track colours are always opaque.
    onColour (s->getCurrentColour().withAlpha ((juce::uint8) 0xff));
}
} // namespace lumenoid
