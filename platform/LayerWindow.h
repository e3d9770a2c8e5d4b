#pragma once

#include "platform/WindowPlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace lumenoid
{
/** True when the desktop has a screen to open a window on. JUCE asks the X server for its screens
    once; a busy server can answer that first question with none, so an empty list is asked again
    here before a window gives up for want of a display. [message thread] */
bool desktopHasScreen();

/** A layer's top-level window (the stand-in for a native document window): a JUCE window with
    the system's title bar, a content component that fills it, a minimum size, and a close button
    that only reports (the owner hides). Its rectangle is always the CONTENT rectangle in desktop
    points, both when it is placed and when it is read back, so a saved rectangle reopens exactly
    where it was, without growing by a title bar each time. [message thread] */
class LayerWindow
{
public:
    /** Builds the window off screen; nothing shows until open(). */
    LayerWindow (const juce::String& title, juce::Colour background, int minWidth, int minHeight);

    /** Leaves full screen and removes the window from the desktop. Anything drawing into it from
        another thread must have stopped before. */
    ~LayerWindow();

    /** Places the window by placeLayerWindow() with the saved content rectangle and the screens
        present, adds it to the desktop and shows it in front. The content must be set first. */
    void open (const PlacementRect& savedContentRect, const PlacementRules& rules);

    /** Places the window as open() does and puts it on the desktop without showing it (it has its
        X id from here on); show() then puts it on screen. The content must be set first. */
    void place (const PlacementRect& savedContentRect, const PlacementRules& rules);

    /** The content component, owned by the caller; it fills the window. */
    void setContent (juce::Component* content);

    /** Puts the window back on screen in front (adding it to the desktop if needed). */
    void show();
    /** Takes the window off screen (leaving full screen first); it keeps its place and size. */
    void hide();
    /** Brings a visible window to the front; a hidden one stays hidden. */
    void bringToFront();

    /** True when on the desktop and visible. */
    bool isShowing() const;

    /** The content rectangle in desktop points (what open() and setContentRect() take). */
    PlacementRect getContentRect() const;

    /** Moves and resizes the content rectangle (the minimum size still holds). */
    void setContentRect (const PlacementRect& r);

    /** Physical pixels per point of the window's screen (1 without a peer). */
    float getPixelScale() const;

    /** The X window id of the window, 0 when it is not on the desktop. */
    std::uintptr_t getNativeWindowId() const;

    /** Enters or leaves full screen (JUCE kiosk mode). Leaving raises onDidLeaveFullScreen. */
    void setFullScreen (bool shouldBeFullScreen);
    /** True between setFullScreen (true) and leaving full screen. */
    bool isFullScreen() const;

    /** The window's JUCE component, for hit tests and screenshots. */
    juce::Component& getComponent();

    //==============================================================================
    /** The close button was pressed; the window stays as it is (the owner decides). */
    std::function<void()> onCloseButton;
    /** The content rectangle changed size. */
    std::function<void()> onResized;
    /** The content rectangle moved. */
    std::function<void()> onMoved;
    /** Full screen has been left, by setFullScreen (false) or by hiding the window. */
    std::function<void()> onDidLeaveFullScreen;

private:
    class Window;
    std::unique_ptr<Window> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayerWindow)
};
} // namespace lumenoid
