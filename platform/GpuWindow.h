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
/** The life cycle that every GPU layer window shares: a layer window whose content holds one GPU
    area drawn by the window's own frame thread, beside the window's JUCE components.

    A window controller makes one with its renderer, its alive token and its content component,
    lays out its components and the area (getArea()) inside the content, and then calls open().
    Its own code is its content and its frames; opening, showing, hiding and the tear-down order
    are here:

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
      (4) then the JUCE window and the content go. Idempotent; the destructor calls it.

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
    };

    /** `renderer` and the owner of `alive` must outlive release(); `content` fills the window. */
    GpuWindow (GpuViewRenderer& renderer, AliveToken alive, std::unique_ptr<juce::Component> content, const Options& options);

    /** release(). */
    ~GpuWindow();

    /** Opens at the saved content rectangle (see the class comment) and returns at once, never
        waiting for the frame thread. True when the window shows. Once in the life of the object. */
    bool open (const PlacementRect& savedContentRect);

    /** True from open() until release(). */
    bool isOpen() const noexcept { return window != nullptr; }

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

    /** Brings a visible window to the front. */
    void bringToFront();

    /** The ordered tear-down (see the class comment). */
    void release();

    /** Clears the alive token and stops the frame thread (bounded), touching nothing of JUCE: for
        an owner left behind at process exit after JUCE has gone. [any one thread] */
    void stopFrameThread();

    //==============================================================================
    /** The window; null before open() and after release() (and after a failed open()). */
    LayerWindow* getWindow() const noexcept { return window.get(); }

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

private:
    void showFailure (const std::string& reason);

    std::unique_ptr<LayerWindow> window;
    std::unique_ptr<GpuFailureNotice> notice;
    std::unique_ptr<juce::Component> content;
    std::unique_ptr<GpuView> view;
    AliveToken alive;
    Options options;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GpuWindow)
};
} // namespace lumenoid
