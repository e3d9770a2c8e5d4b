/*
 * Wraps one native-titled JUCE window and passes its events on to callbacks the owner sets. place
 * turns a saved rectangle into bounds and puts the window on the desktop still hidden; show then
 * makes it visible, and open does both. hide and the destructor leave full screen through
 * setFullScreen, so the flag, the kiosk mode and onDidLeaveFullScreen stay in step.
 */
#include "platform/LayerWindow.h"
#include "platform/WindowLifetime.h"

#include "platform/linux/TopLevelPeer.h"

namespace lumenoid
{
class LayerWindow::Window : public juce::DocumentWindow
{
public:
    Window (LayerWindow& o, const juce::String& title, juce::Colour background)
        : juce::DocumentWindow (title, background, juce::DocumentWindow::allButtons, false),
          owner (o)
    {
        // The system's title bar sits outside the component, so the component's bounds are the
        // content rectangle and nothing has to be added or taken off when saving and restoring.
        setUsingNativeTitleBar (true);
        setResizable (true, false);
    }

    void closeButtonPressed() override
    {
        // The press closes nothing by itself; what happens next is up to the owner.
        if (owner.onCloseButton)
            owner.onCloseButton();
    }

    void resized() override
    {
        // The base class lays out the content first, so the owner's callback sees it at its new
        // size.
        juce::DocumentWindow::resized();
        if (owner.onResized)
            owner.onResized();
    }

    void moved() override
    {
        juce::DocumentWindow::moved();
        if (owner.onMoved)
            owner.onMoved();
    }

    LayerWindow& owner;
    // The state setFullScreen last asked for, not one read back from the window manager.
    bool fullScreen = false;
};

LayerWindow::LayerWindow (const juce::String& title, juce::Colour background, int minWidth, int minHeight)
    : window (std::make_unique<Window> (*this, title, background))
{
    window->setResizeLimits (minWidth, minHeight, 16384, 16384);
}

LayerWindow::~LayerWindow()
{
    onDidLeaveFullScreen = nullptr; // nobody is left to tell
    // Kiosk mode has to end while the component still exists, because the Desktop keeps a pointer
    // to it.
    setFullScreen (false);
    // The content was set as non-owned, so this detaches it without deleting it.
    window->clearContentComponent();
    window->removeFromDesktop();
}

void LayerWindow::open (const PlacementRect& saved, const PlacementRules& rules)
{
    place (saved, rules);
    window->setVisible (true);
    window->toFront (true);
}

// An empty display list is refreshed once before the answer is no.
bool desktopHasScreen()
{
    auto& desktop = juce::Desktop::getInstance();
    if (! desktop.getDisplays().displays.isEmpty())
        return true;
    // Desktop keeps its Displays as a non-const object and hands out a const view of it.
    const_cast<juce::Displays&> (desktop.getDisplays()).refresh();
    return ! desktop.getDisplays().displays.isEmpty();
}

void LayerWindow::place (const PlacementRect& saved, const PlacementRules& rules)
{
    std::vector<PlacementRect> screens;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // The primary screen goes in first because placeLayerWindow centres on the front entry; the
    // loop skips it so that it is not listed twice.
    if (const auto* primary = displays.getPrimaryDisplay())
        screens.push_back ({ primary->userArea.getX(), primary->userArea.getY(), primary->userArea.getWidth(), primary->userArea.getHeight() });
    for (const auto& d : displays.displays)
        if (! d.isMain)
            screens.push_back ({ d.userArea.getX(), d.userArea.getY(), d.userArea.getWidth(), d.userArea.getHeight() });

    const auto r = placeLayerWindow (saved, screens, rules);
    // Hidden before it joins the desktop, so the native window exists at its final bounds before
    // show reveals it.
    window->setVisible (false);
    window->setBounds (r.x, r.y, r.w, r.h);
    window->addToDesktop();
    topLevelWindowPlaced();
}

void LayerWindow::setContent (juce::Component* content) { window->setContentNonOwned (content, false); }

void LayerWindow::show()
{
    if (! window->isOnDesktop())
        window->addToDesktop();
    window->setVisible (true);
    window->toFront (true);
}

void LayerWindow::hide()
{
    setFullScreen (false);
    window->setVisible (false);
}

void LayerWindow::bringToFront()
{
    if (window->isVisible())
        window->toFront (true);
}

bool LayerWindow::isShowing() const { return window->isOnDesktop() && window->isVisible(); }

PlacementRect LayerWindow::getContentRect() const
{
    const auto b = window->getBounds();
    return { b.getX(), b.getY(), b.getWidth(), b.getHeight() };
}

void LayerWindow::setContentRect (const PlacementRect& r) { window->setBounds (r.x, r.y, r.w, r.h); }

float LayerWindow::getPixelScale() const { return pixelScaleOf (*window); }

std::uintptr_t LayerWindow::getNativeWindowId() const { return nativeWindowIdOf (*window); }

void LayerWindow::setFullScreen (bool shouldBeFullScreen)
{
    // A repeated request ends here, so onDidLeaveFullScreen is raised once for each exit.
    if (shouldBeFullScreen == window->fullScreen)
        return;

    // Set before the switch, so a resize callback raised during it already reads the new state.
    window->fullScreen = shouldBeFullScreen;
    setKioskFullScreen (*window, shouldBeFullScreen);
    if (shouldBeFullScreen)
        return;
    // The platform sends no notification for this; the window raises it itself.
    if (onDidLeaveFullScreen)
        onDidLeaveFullScreen();
}

bool LayerWindow::isFullScreen() const { return window->fullScreen; }

juce::Component& LayerWindow::getComponent() { return *window; }
} // namespace lumenoid
