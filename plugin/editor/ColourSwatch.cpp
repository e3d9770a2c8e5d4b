#include "plugin/editor/ColourSwatch.h"

#include "plugin/hub/HubReader.h"

namespace lumenoid
{
namespace
{
constexpr int kSelectorWidth = 220, kSelectorHeight = 240;
constexpr float kCorner = 3.0f;
const juce::Colour kOutline (0x40ffffff);
} // namespace

ColourSwatch::ColourSwatch (LumenoidInstanceHub& h, int s) : hub (&h), slot (s)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

ColourSwatch::~ColourSwatch()
{
    closeSelector();
}

void ColourSwatch::closeSelector()
{
    if (selector != nullptr)
        selector->removeChangeListener (this);
    // Deleting a modal box is safe: JUCE's modal manager drops it without deleting it again.
    box.reset();
    selector.reset();
}

juce::Colour ColourSwatch::slotColour() const
{
    return juce::Colour (HubReader (*hub).colourOf (slot)); // 0, transparent, without a slot
}

void ColourSwatch::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced (1.0f);
    const auto r = area.withSize (std::max (area.getWidth(), 0.0f), std::max (area.getHeight(), 0.0f));
    g.setColour (slotColour());
    g.fillRoundedRectangle (r, kCorner);
    g.setColour (kOutline);
    g.drawRoundedRectangle (r, kCorner, 1.0f);
}

void ColourSwatch::mouseDown (const juce::MouseEvent&)
{
    closeSelector();

    selector = std::make_unique<juce::ColourSelector> (kSelectorFlags);
    selector->setName ("Track colour");
    selector->setCurrentColour (slotColour(), juce::dontSendNotification);
    selector->setSize (kSelectorWidth, kSelectorHeight);
    selector->addChangeListener (this);

    box = std::make_unique<juce::CallOutBox> (*selector, getScreenBounds(), nullptr);
    box->setVisible (true);

    // Dismissed by a click outside it: delete it then, unless the swatch went first or has
    // opened another box meanwhile.
    const juce::Component::SafePointer<ColourSwatch> safeThis (this);
    const auto* thisBox = box.get();
    box->enterModalState (true, juce::ModalCallbackFunction::create ([safeThis, thisBox] (int)
                          {
                              if (auto* swatch = safeThis.getComponent(); swatch != nullptr && swatch->box.get() == thisBox)
                                  swatch->closeSelector();
                          }),
                          false);
}

void ColourSwatch::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* selector = dynamic_cast<juce::ColourSelector*> (source);
    if (selector == nullptr)
        return;

    // Without an alpha slider the colour is opaque already; the hub expects opaque track colours.
    const auto argb = selector->getCurrentColour().getARGB() | 0xff000000u;
    if (LumenoidInstanceHub::isValidIndex (slot))
    {
        const juce::ScopedLock lock (hub->mutex);
        hub->slots[(size_t) slot].colour = argb;
        hub->slots[(size_t) slot].colourOverridden = true;
    }
    repaint();
    if (onChange)
        onChange();
}
} // namespace lumenoid
