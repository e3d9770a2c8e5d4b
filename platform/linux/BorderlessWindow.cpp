/*
 * Keeps a frameless top-level window filled by the caller's content, with an undrawn border at the
 * edges for resizing and a strip along the top for moving laid over it. Both gestures share one
 * constrainer, so one set of limits governs them. place() puts the window on the desktop still
 * hidden, show() calls it when needed, and hide() leaves the window on the desktop for the next
 * show(). Changes of size, position and full screen reach the owner through its callbacks.
 */
#include "platform/BorderlessWindow.h"
#include "platform/WindowLifetime.h"

#include "platform/linux/TopLevelPeer.h"

namespace lumenoid
{
namespace
{
constexpr int kResizeEdge = 5; // points of each edge that resize the window

/** Resize edges that draw nothing: the frame's picture runs to the window's edge. */
class InvisibleResizeBorder : public juce::ResizableBorderComponent
{
public:
    using juce::ResizableBorderComponent::ResizableBorderComponent;
    void paint (juce::Graphics&) override {}
};
} // namespace

//==============================================================================
class BorderlessWindow::DragStrip : public juce::Component
{
public:
    DragStrip (juce::Component& w, juce::ComponentBoundsConstrainer& c) : target (w), constrainer (c)
    {
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        setInterceptsMouseClicks (true, false);
    }

    // Positions are taken relative to the window, not the strip, because the window is what the
    // dragger moves.
    void mouseDown (const juce::MouseEvent& e) override { dragger.startDraggingComponent (&target, e.getEventRelativeTo (&target)); }
    void mouseDrag (const juce::MouseEvent& e) override { dragger.dragComponent (&target, e.getEventRelativeTo (&target), &constrainer); }

private:
    juce::Component& target;
    juce::ComponentBoundsConstrainer& constrainer;
    juce::ComponentDragger dragger;
};

//==============================================================================
class BorderlessWindow::Window : public juce::Component
{
public:
    Window (BorderlessWindow& o, int minWidth, int minHeight)
        : owner (o), border (this, &constrainer), strip (*this, constrainer)
    {
        setOpaque (true);
        constrainer.setMinimumSize (minWidth, minHeight);
        // The order is top, left, bottom, right: a window pushed past the left, bottom or right of
        // the screen keeps 64 points of itself there to grab.
        constrainer.setMinimumOnscreenAmounts (kDragStripHeight, 64, 64, 64);
        border.setBorderThickness (juce::BorderSize<int> (kResizeEdge));
        addAndMakeVisible (border);
        addAndMakeVisible (strip);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void resized() override
    {
        if (content != nullptr)
            content->setBounds (getLocalBounds());
        border.setBounds (getLocalBounds());
        border.setVisible (! fullScreen);
        strip.setBounds (0, 0, getWidth(), kDragStripHeight);
        strip.setVisible (! fullScreen);
        // The edges and the strip stay above whatever the content adds.
        strip.toFront (false);
        // Raised last, so the border lies over the strip: a press in the top 5 points resizes, one
        // lower in the strip moves the window.
        border.toFront (false);
        if (owner.onResized)
            owner.onResized();
    }

    void moved() override
    {
        if (owner.onMoved)
            owner.onMoved();
    }

    void setContent (juce::Component* c)
    {
        if (content != nullptr)
            removeChildComponent (content);
        content = c;
        if (content != nullptr)
        {
            // Index 0 is the back of the z-order, which puts the content beneath the border and
            // strip already added.
            addAndMakeVisible (content, 0);
            content->setBounds (getLocalBounds());
        }
    }

    BorderlessWindow& owner;
    juce::ComponentBoundsConstrainer constrainer;
    InvisibleResizeBorder border;
    DragStrip strip;
    // Not owned: setContent() attaches and detaches it but does not delete it.
    juce::Component* content = nullptr;
    bool fullScreen = false;
};

//==============================================================================
BorderlessWindow::BorderlessWindow (const juce::String& title, int minWidth, int minHeight)
    : window (std::make_unique<Window> (*this, minWidth, minHeight))
{
    window->setName (title);
    window->setSize (juce::jmax (minWidth, 1), juce::jmax (minHeight, 1));
}

// The callbacks are emptied first because leaving full screen would otherwise raise onResized and
// onDidLeaveFullScreen on an owner being destroyed. The content is detached because it belongs to
// the caller.
BorderlessWindow::~BorderlessWindow()
{
    onDidLeaveFullScreen = nullptr; // nobody is left to tell
    onResized = nullptr;
    onMoved = nullptr;
    setFullScreen (false);
    window->setContent (nullptr);
    window->removeFromDesktop();
}

void BorderlessWindow::setContent (juce::Component* content) { window->setContent (content); }

void BorderlessWindow::place (juce::Rectangle<int> r)
{
    // Hidden and given its bounds before it joins the desktop, so the native window is created in
    // place without flashing up.
    window->setVisible (false);
    window->setBounds (r);
    // No title bar and no buttons; the system still lists the window by its title.
    window->addToDesktop (juce::ComponentPeer::windowIsResizable | juce::ComponentPeer::windowAppearsOnTaskbar);
    if (auto* peer = window->getPeer())
        peer->setTitle (window->getName());
    topLevelWindowPlaced();
}

void BorderlessWindow::show()
{
    if (! window->isOnDesktop())
        place (window->getBounds());
    window->setVisible (true);
    window->toFront (false); // shown in front, not given the keyboard
}

void BorderlessWindow::hide()
{
    setFullScreen (false);
    window->setVisible (false);
}

bool BorderlessWindow::isShowing() const { return window->isOnDesktop() && window->isVisible(); }

juce::Rectangle<int> BorderlessWindow::getContentRect() const { return window->getBounds(); }

float BorderlessWindow::getPixelScale() const { return pixelScaleOf (*window); }

std::uintptr_t BorderlessWindow::getNativeWindowId() const { return nativeWindowIdOf (*window); }

void BorderlessWindow::setFullScreen (bool shouldBeFullScreen)
{
    if (shouldBeFullScreen == window->fullScreen)
        return;

    // Set before the kiosk switch because any resized() it triggers reads this flag to hide or
    // show the border and strip.
    window->fullScreen = shouldBeFullScreen;
    setKioskFullScreen (*window, shouldBeFullScreen);
    window->resized(); // the edges and the strip show only outside full screen
    if (shouldBeFullScreen)
        return;
    // The platform sends no notification for this; the window raises it itself.
    if (onDidLeaveFullScreen)
        onDidLeaveFullScreen();
}

bool BorderlessWindow::isFullScreen() const { return window->fullScreen; }

juce::Component& BorderlessWindow::getComponent() { return *window; }

juce::Component& BorderlessWindow::getDragStrip() { return window->strip; }

// An area of (0, 0, 1440, 900) and a 520 x 320 window give x = 460 and y = 290. A window wider
// than the area is not shrunk: a width of 1600 gives x = -80.
juce::Rectangle<int> BorderlessWindow::centredIn (juce::Rectangle<int> area, int width, int height)
{
    if (area.isEmpty())
        return { 0, 0, width, height };
    return { area.getX() + (area.getWidth() - width) / 2, area.getY() + (area.getHeight() - height) / 2, width, height };
}

// A host without a peer is on no screen, so the main display serves instead. The empty rectangle
// returned without a display makes centredIn() use the origin.
juce::Rectangle<int> BorderlessWindow::userAreaFor (const juce::Component* host)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (host != nullptr && host->getPeer() != nullptr)
        if (const auto* d = displays.getDisplayForPoint (host->getScreenBounds().getCentre()))
            return d->userArea;
    if (const auto* primary = displays.getPrimaryDisplay())
        return primary->userArea;
    return {};
}
} // namespace lumenoid
