/*
 * Ties the panel to a top-level window and picks the screen it opens on. The controller owns both
 * objects, but the window works with a plain pointer to the panel, which fixes the order of
 * construction and teardown. Opening happens in the constructor; show and hide act on the same
 * window afterwards.
 */
#include "layers/vectorscope/view/VectorscopeWindowController.h"

#include "ui/Look.h"

namespace lumenoid
{
std::vector<PlacementRect> screensStartingWith (const juce::Component* parent)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display* first = nullptr;
    // Without a peer the component's screen bounds say nothing about a real display, so the
    // primary one is used instead.
    if (parent != nullptr && parent->getPeer() != nullptr)
        first = displays.getDisplayForRect (parent->getScreenBounds());
    if (first == nullptr)
        first = displays.getPrimaryDisplay();

    std::vector<PlacementRect> screens;
    const auto add = [&screens] (const juce::Displays::Display& d) { screens.push_back ({ d.userArea.getX(), d.userArea.getY(), d.userArea.getWidth(), d.userArea.getHeight() }); };
    if (first != nullptr)
        add (*first);
    // Skips the display already added by comparing addresses: with displays A, B, C and the parent
    // on B, the result is B, A, C. With no display at all it is empty.
    for (const auto& d : displays.displays)
        if (&d != first)
            add (d);
    return screens;
}

VectorscopeWindowController::VectorscopeWindowController (juce::Component* parent)
{
    panel = std::make_unique<VectorscopePanelComponent>();
    panel->setSize (kWidth, kHeight);
    window = std::make_unique<LayerWindow> (juce::CharPointer_UTF8 ("Lumenoid \xc2\xb7 VECT"), juce::Colour (Look::kPanel), kMinWidth, kMinHeight);
    window->setContent (panel.get());
    // Reads the member at click time, so a handler assigned after construction still takes effect.
    window->onCloseButton = [this] {
        if (onCloseButton)
            onCloseButton();
    };

    const PlacementRules rules { kMinWidth, kMinHeight, kWidth, kHeight };
    const auto placed = placeLayerWindow ({ -1, -1, 0, 0 }, screensStartingWith (parent), rules);
    window->open (placed, rules);
}

VectorscopeWindowController::~VectorscopeWindowController()
{
    onCloseButton = nullptr;
    window.reset();
    panel.reset();
}

void VectorscopeWindowController::show()
{
    window->show();
    window->bringToFront();
}

void VectorscopeWindowController::hide() { window->hide(); }
} // namespace lumenoid
