#pragma once

#include "platform/DeferredCall.h"
#include "platform/GpuFailureNotice.h"
#include "platform/GpuView.h"
#include "platform/LayerWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace lumenoid
{
class BorderlessWindow;

/** The life cycle that every GPU window shares: a top-level window (a layer window with the
    system's title bar, or a borderless one) whose content holds one GPU area drawn by the window's
    own frame thread, beside the window's JUCE components. One object is one opening.

    A window controller makes one with its renderer and its content component, lays out its
    components and the area (getArea()) inside the content, and then calls open(). Its own code is
    its content and its frames; the alive token, opening, showing, hiding, full screen and the
    tear-down order are here:

    - open(): the window is placed and shown at once with its background, and the frame thread
      started: it makes its GL context, the renderer compiles, then frames follow, however long
      that takes. Should the thread find no GL context, the window stays open and says why in its
      body (GpuFailureNotice), and hasFailed() turns true; the owner releases it when the user
      closes it, and a new window tries again.
    - hide(): frames stop before the window leaves the screen, then the child window is unmapped.
    - show(): the window comes back in front and frames resume.
    - release(): (1) the alive token is cleared, so no frame or posted call touches the owner any
      more; (2) the window's callbacks are dropped; (3) the frame thread is stopped (a frame under
      way returns first) and releases the owner's GL objects and its context on that thread;
      (4) then the JUCE window (leaving full screen), the GPU area and the content go: a frame
      thread's context always goes before its window. Idempotent; the destructor calls it, but an
      owner whose renderer is one of its own members calls it first thing in its destructor, while
      the renderer still exists.

    The window makes its alive token itself (or takes the owner's, when the owner posts calls of its
    own under the same token); the frame thread checks it before every frame, and the owner posts
    its requests with it (getAliveToken()).

    Everything runs on the message thread except stopFrameThread(), which touches nothing of JUCE. */
class GpuWindow
{
public:
    struct Options
    {
        juce::String title;
        juce::Colour background = juce::Colours::black;
        int minWidth = 520, minHeight = 320;
        PlacementRules placement;
        double framesPerSecond = 60.0;
        bool ticksWhileHidden = false; ///< hidden: the renderer's hiddenFrame() at the same pace
        /** A window without title bar or buttons (BorderlessWindow): a drag strip along the top,
            no close button, placed exactly at the rectangle open() gets (no placement rules), shown
            without taking the keyboard focus; `background` and `placement` are not used. */
        bool borderless = false;
        /** The frame thread's nice value (see GpuView::setFrameThreadNice); 0 leaves it as it is. */
        int frameThreadNice = 0;
    };

    /** Makes its own alive token. `renderer` must outlive release(); `content` fills the window. */
    GpuWindow (GpuViewRenderer& renderer, std::unique_ptr<juce::Component> content, const Options& options);

    /** With the owner's alive token, for an owner that posts calls of its own under it: release()
        and stopFrameThread() clear it. */
    GpuWindow (GpuViewRenderer& renderer, AliveToken alive, std::unique_ptr<juce::Component> content, const Options& options);

    /** release(). */
    ~GpuWindow();

    /** Opens at the saved content rectangle (see the class comment) and returns at once, never
        waiting for the frame thread. True when the window shows. Once in the life of the object.
        A borderless window is placed exactly at `savedContentRect`. onShown runs once the window
        is on screen, before the frame thread starts. */
    bool open (const PlacementRect& savedContentRect);

    /** True from open() until release(). */
    bool isOpen() const noexcept { return hasTopLevel(); }

    /** True when the frame thread found no GL context: the window shows why instead of frames. */
    bool hasFailed() const noexcept { return notice != nullptr; }

    /** What the window says in its body when it has failed ("" otherwise). */
    juce::String getFailureText() const;

    /** True when open and on screen. */
    bool isShowing() const;

    /** Puts the window back in front and resumes frames. */
    void show();

    /** Stops frame work, takes the window off screen and unmaps the GPU area. */
    void hide();

    /** Brings a visible window to the front (a borderless one stays where it is). */
    void bringToFront();

    /** Enters or leaves kiosk full screen; the GPU area follows. Leaving raises
        onDidLeaveFullScreen. */
    void setFullScreen (bool shouldBeFullScreen);

    /** True while the window is in full screen. */
    bool isFullScreen() const;

    /** The ordered tear-down (see the class comment). */
    void release();

    /** Clears the alive token and stops the frame thread (bounded), touching nothing of JUCE: for
        an owner left behind at process exit after JUCE has gone. [any one thread] */
    void stopFrameThread();

    /** The token the frame thread checks; the owner posts its calls with it. Cleared by release()
        and stopFrameThread(). Set at construction and never replaced: readable on any thread. */
    const AliveToken& getAliveToken() const noexcept { return alive; }

    //==============================================================================
    /** The window; null before open() and after release() (and after a failed open()), and for a
        borderless window. */
    LayerWindow* getWindow() const noexcept { return window.get(); }

    /** The borderless window (Options::borderless); null otherwise, before open() and after release(). */
    BorderlessWindow* getBorderlessWindow() const noexcept { return borderlessWindow.get(); }

    /** The GPU view (frame counts, read-back); null after release(). */
    GpuView* getView() const noexcept { return view.get(); }

    /** The GPU area inside the content; null after release(). */
    GpuAreaComponent* getArea() const noexcept { return view != nullptr ? &view->getArea() : nullptr; }

    /** The content component; null after release(). */
    juce::Component* getContent() const noexcept { return content.get(); }

    /** The content rectangle in desktop points; zeros when there is no window. */
    PlacementRect getContentRect() const;

    //==============================================================================
    /** The close button was pressed (the window stays; the owner decides, usually hide()). */
    std::function<void()> onCloseButton;
    /** The content rectangle changed size. */
    std::function<void()> onResized;
    /** The content rectangle moved (the GPU area has already followed). */
    std::function<void()> onMoved;
    /** Full screen has been left (by setFullScreen (false) or by hiding the window). */
    std::function<void()> onDidLeaveFullScreen;
    /** The window has just come on screen in open(); the frame thread starts after it returns. */
    std::function<void()> onShown;

private:
    void showFailure (const std::string& reason);
    bool hasTopLevel() const noexcept { return window != nullptr || borderlessWindow != nullptr; }

    /** Calls fn with whichever top-level window there is (both have the same calls for these). */
    template <class Fn>
    void withTopLevel (Fn&& fn) const
    {
        if (window != nullptr)
            fn (*window);
        else if (borderlessWindow != nullptr)
            fn (*borderlessWindow);
    }

    std::unique_ptr<LayerWindow> window;
    std::unique_ptr<BorderlessWindow> borderlessWindow;
    std::unique_ptr<GpuFailureNotice> notice;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<GpuView> view;
    AliveToken alive;
    Options options;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GpuWindow)
};
} // namespace lumenoid
