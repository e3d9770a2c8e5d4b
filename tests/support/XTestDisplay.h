#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>

struct _XDisplay; // Xlib's Display; Xlib's macros stay out of the files that include this

namespace lumenoid::testing
{
/** A test's own connection to the X server: finds windows, sends clicks and captures windows'
    pixels in-process (no screenshot program, so nothing can hang in a child process when
    several GUI tests share one server).
    X errors on this connection (a window of another test program that went away between two
    requests) are caught for this connection only and counted; they never reach the process's
    error handler. Use it on one thread. Window ids are X window ids. */
class XTestDisplay
{
public:
    using Window = unsigned long;

    /** Opens a connection to $DISPLAY; isOpen() tells whether it worked. */
    XTestDisplay();
    ~XTestDisplay();

    bool isOpen() const noexcept { return display != nullptr; }
    _XDisplay* get() const noexcept { return display; }
    Window root() const;

    //==============================================================================
    /** Calls `visit` for every window below `from` (root when 0), parents before children. */
    void visitWindows (const std::function<void (Window)>& visit, Window from = 0);

    /** True when `w`'s top-level window belongs to this process (its _NET_WM_PID, which JUCE
        sets). Other test programs may show windows of the same size and title on the display. */
    bool isOwnWindow (Window w);

    /** The last viewable window of this process of exactly this size met in visitWindows()
        order (the innermost of nested windows of one size); 0 when none. */
    Window innermostWindowOfSize (int width, int height);

    /** The first window of this process whose WM_NAME or _NET_WM_NAME is `title`; 0 when none. */
    Window findWindowTitled (const juce::String& title);

    /** True when `w` still exists on the server. */
    bool exists (Window w);

    /** True when `w` is mapped and all its ancestors are (IsViewable). */
    bool isViewable (Window w);

    /** Size of `w`, {0, 0} when it does not exist. */
    juce::Point<int> sizeOf (Window w);

    //==============================================================================
    /** Moves the pointer to (x, y) of `w` (window coordinates) and sends `w` a press and a
        release of button 1 there, calling `pump` after each step so the receiving program can
        handle it. Test programs on one display take turns at this. */
    void click (Window w, int x, int y, const std::function<void()>& pump);

    /** Types a key chord into `w` through the XTEST extension, as a keyboard would (JUCE ignores
        key events sent with XSendEvent): raises `w`, gives it the input focus, presses the keys
        (X key symbols, modifiers first) and releases them in reverse order, then calls `pump`.
        False when the server has no XTEST. Test programs on one display take turns at this. */
    bool typeKeys (Window w, std::initializer_list<unsigned long> keySyms, const std::function<void()>& pump);

    /** Moves the pointer to (x, y) of `w` (window coordinates), without a click. */
    void movePointer (Window w, int x, int y);

    /** Sends `w` the window manager's close request (WM_PROTOCOLS / WM_DELETE_WINDOW), as a title
        bar's close button does; a bare X server has no title bars. */
    void sendDeleteWindow (Window w);

    /** Real pointer input through the XTEST extension, with the server's own time stamps (so
        JUCE counts a double click as a user's): the pointer goes to (x, y) of `w` (window
        coordinates) and presses button 1 `clicks` times there. `pump` runs after each step. Test
        programs on one display take turns. False when XTEST is missing. */
    bool pointerClick (Window w, int x, int y, int clicks, const std::function<void()>& pump);

    /** Moves the pointer to (x, y) of `w` through XTEST (hover). */
    bool pointerMove (Window w, int x, int y, const std::function<void()>& pump);

    /** Presses (or releases) button 1 where the pointer is, through XTEST, for a press held
        across pointer moves. */
    bool pointerButton (bool press, const std::function<void()>& pump);

    /** Turns the wheel `notches` times at (x, y) of `w` through XTEST: positive notches up
        (button 4), negative down (button 5); with `shift` Shift is held meanwhile. */
    bool wheel (Window w, int x, int y, int notches, bool shift, const std::function<void()>& pump);

    /** Types `text` (ASCII letters, digits, space) and then the key `finalKeysym` (an X keysym,
        0 for none, e.g. XK_Return) through XTEST, to whichever window has the input focus. */
    bool typeText (const juce::String& text, unsigned long finalKeysym, const std::function<void()>& pump);

    /** Raises `w`'s top-level window above its siblings (pointer input then reaches it). */
    void raise (Window w);

    /** Presses and releases the key of `keysym` (an X keysym, e.g. 0x66 for "f") through XTEST,
        with Alt held (and Control too when `control`). False without XTEST or such a key. */
    bool typeWithAlt (unsigned long keysym, bool control = false);

    /** Moves `w` to (x, y) of the screen and sizes it. */
    void moveResize (Window w, int x, int y, int width, int height);

    //==============================================================================
    /** The pixels of `w` as the screen shows them, child windows included, taken while no
        other program can draw or move a window: the server is grabbed, and when a window of
        another program covers part of `w`, `w` is raised, `pump` runs and it tries again
        (`attempts` times at most). `w` is captured once it has stayed uncovered across one
        `pump`, so that its program has painted what a cover hid. Test programs on one display take turns (a lock file in
        the temporary folder) so that they do not raise their windows over each other's.
        Invalid when `w` is not viewable, reaches off the screen, or stayed covered. */
    juce::Image capture (Window w, const std::function<void()>& pump, int attempts = 20);

    /** As capture(), and the image is also written as a PNG to `file` (kept for people). */
    juce::Image capture (Window w, const juce::File& file, const std::function<void()>& pump, int attempts = 20);

    /** A window's title: _NET_WM_NAME, else WM_NAME (JUCE writes both as UTF-8); empty when it
        has none. */
    static juce::String windowTitle (_XDisplay* display, unsigned long window);

    /** X errors caught on this connection so far. */
    int caughtErrors() const noexcept { return errors; }

private:
    bool isCovered (Window w);
    Window topLevelOf (Window w);
    juce::String titleOf (Window w);
    juce::Image grab (Window w);

    _XDisplay* display = nullptr;
    int errors = 0;

    JUCE_DECLARE_NON_COPYABLE (XTestDisplay)
};

/** Holds the X server on JUCE's own connection in this process: no other program's request runs
    until it goes, while this program's message loop goes on. This program's other connections
    (an XTestDisplay, a GPU view's frame thread) wait for the server meanwhile: keep it short and
    use none of them under it. */
class ServerHeldByJuce
{
public:
    ServerHeldByJuce();
    ~ServerHeldByJuce();

private:
    _XDisplay* display;
    JUCE_DECLARE_NON_COPYABLE (ServerHeldByJuce)
};

/** Sends `juceWindow` (a window of this process's JUCE) an event JUCE ignores, on JUCE's own
    connection. JUCE handles X events when its connection's socket has data, so events that a
    reply already carried into Xlib's queue wait for the next one: this is that next one. */
void wakeJuceEvents (unsigned long juceWindow);

/** Writes an image as a PNG (the parent folder is created). */
void writePng (const juce::Image& image, const juce::File& file);

/** The folder screenshots go to: $LUMENOID_SCREENSHOT_DIR, else <build>/screenshots. */
juce::File screenshotDirectory();

/** True when every pixel of `area` of `image` is pure black (0, 0, 0). */
bool isAllBlack (const juce::Image& image, juce::Rectangle<int> area);
} // namespace lumenoid::testing
