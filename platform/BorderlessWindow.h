#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace lumenoid
{
/** A top-level window without title bar or buttons (the stand-in for a resizable-only native
    window): resize edges on all sides, a minimum size, a drag strip along the top that moves the
    window (open-hand cursor), kiosk full screen, and the title the system lists it by. Its
    rectangle is the content rectangle: the content component fills it edge to edge.

    The drag strip lies above the content's children. JUCE has no notification for leaving full
    screen: the window raises onDidLeaveFullScreen itself. [message thread] */
class BorderlessWindow
{
public:
    /** Height of the drag strip in points. */
    static constexpr int kDragStripHeight = 24;

    /** Builds the window off screen; nothing shows until show(). */
    BorderlessWindow (const juce::String& title, int minWidth, int minHeight);

    /** Leaves full screen and removes the window from the desktop. Anything drawing into it from
        another thread must have stopped before. */
    ~BorderlessWindow();

    /** The content component, owned by the caller; it fills the window under the drag strip. */
    void setContent (juce::Component* content);

    /** Puts the window on the desktop at the content rectangle without showing it (it has its X id
        from here on). */
    void place (juce::Rectangle<int> contentRect);

    /** Shows the window in front without taking keyboard focus. */
    void show();

    /** Takes the window off screen (leaving full screen first). */
    void hide();

    bool isShowing() const;

    /** The content rectangle in desktop points. */
    juce::Rectangle<int> getContentRect() const;

    /** Physical pixels per point of the window's screen (1 without a peer). */
    float getPixelScale() const;

    /** The X window id, 0 when not on the desktop. */
    std::uintptr_t getNativeWindowId() const;

    /** Enters or leaves kiosk full screen; leaving raises onDidLeaveFullScreen. */
    void setFullScreen (bool shouldBeFullScreen);
    bool isFullScreen() const;

    /** The window's component (hit tests, screenshots, keyboard focus). */
    juce::Component& getComponent();

    /** The drag strip along the top. */
    juce::Component& getDragStrip();

    //==============================================================================
    /** The content rectangle changed size. */
    std::function<void()> onResized;
    /** The content rectangle moved. */
    std::function<void()> onMoved;
    /** Full screen has been left, by setFullScreen (false) or by hiding the window. */
    std::function<void()> onDidLeaveFullScreen;

    /** The content rectangle centred in a screen's user area: origin = area origin +
        (area size - size) / 2 (it may be negative on a smaller screen). */
    static juce::Rectangle<int> centredIn (juce::Rectangle<int> userArea, int width, int height);

    /** The user area of the screen showing `host` (its window's centre), or of the main screen for
        a null host or one without a window; empty when there is no screen. */
    static juce::Rectangle<int> userAreaFor (const juce::Component* host);

private:
    class Window;
    class DragStrip;
    std::unique_ptr<Window> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BorderlessWindow)
};
} // namespace lumenoid
