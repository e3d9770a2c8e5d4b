// JUCE's X11 declarations (its own connection, for ServerHeldByJuce) come with the module header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "support/XTestDisplay.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <X11/keysym.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <random>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// Xlib's per-connection error procedure (declared in Xlib's internal header, exported by libX11).
extern "C" int (*XESetError (Display*, int, int (*) (Display*, xError*, XExtCodes*, int*))) (Display*, xError*, XExtCodes*, int*);

namespace lumenoid::testing
{
namespace
{
// Errors on a test's own connection are counted per connection. Xlib calls an extension's error
// procedure for every error of its display before the process-wide handler, and skips that
// handler when the procedure returns non-zero; the requests that failed then return 0 or null.
std::mutex& registryLock()
{
    // Local to the function, like the map below, so that it exists from its first use on, whatever
    // order statics are set up in.
    static std::mutex m;
    return m;
}

// Maps an open connection to the `errors` counter of its XTestDisplay; read and changed under
// registryLock().
std::map<Display*, int*>& registry()
{
    static std::map<Display*, int*> r;
    return r;
}

// Runs inside Xlib while it reads from `d`, so it makes no Xlib call itself. A connection without
// an entry returns 0, which passes the error on to the process-wide handler.
int countError (Display* d, xError*, XExtCodes*, int* returnCode)
{
    const std::lock_guard<std::mutex> lock (registryLock());
    auto it = registry().find (d);
    if (it == registry().end())
        return 0;
    ++*it->second;
    *returnCode = 0;
    return 1;
}

/** Test programs sharing a display take turns to raise and capture a window, or to move the
    pointer and click: without turns two of them can keep raising their windows over each other's,
    or move the one pointer away from the other's click. Waits 30 s at most. */
struct DisplayTurn
{
    // flock() ties the lock to the opened file, not to the process, so a second DisplayTurn in the
    // same program waits for the first as another program's would. Turns must not nest: a method
    // that holds one must not call, directly or through `pump`, another method that takes one.
    DisplayTurn()
    {
        const juce::String display (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "");
        // The name carries the digits of DISPLAY, so that programs on different displays do not
        // wait for each other: ":99" gives lumenoid-capture99.lock.
        const auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("lumenoid-capture" + display.retainCharacters ("0123456789") + ".lock");
        // O_CLOEXEC keeps the descriptor out of programs started from this one, which would
        // otherwise keep the lock after this object has gone.
        fd = ::open (path.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // Up to 3000 non-blocking tries 10 ms apart make the 30 s limit. After that, or when the
        // file cannot be opened, `held` stays false and the caller goes on without the lock.
        for (int i = 0; fd >= 0 && i < 3000 && ! held; ++i)
        {
            held = ::flock (fd, LOCK_EX | LOCK_NB) == 0;
            if (! held)
                ::usleep (10000);
        }
    }
    ~DisplayTurn()
    {
        if (fd >= 0)
            ::close (fd); // releases the lock
    }
    int fd = -1;
    bool held = false;
};

/** Holds the server for this connection only; released at scope end. */
struct ServerGrab
{
    explicit ServerGrab (Display* d) : display (d) { XGrabServer (display); }
    ~ServerGrab()
    {
        // The flush sends the ungrab at once; left in Xlib's buffer, it would keep the other
        // connections waiting.
        XUngrabServer (display);
        XFlush (display);
    }
    Display* display;
};
} // namespace

XTestDisplay::XTestDisplay() : display (XOpenDisplay (nullptr))
{
    if (display == nullptr)
        return;
    {
        // The entry goes in before the error procedure is installed, so countError() finds it from
        // the first error on. It points at a member, whose address holds because the class cannot
        // be copied.
        const std::lock_guard<std::mutex> lock (registryLock());
        registry()[display] = &errors;
    }
    // XAddExtension registers an extension on the client side alone, which gives this connection a
    // number to hang its error procedure on.
    if (auto* codes = XAddExtension (display))
        XESetError (display, codes->extension, countError);
}

XTestDisplay::~XTestDisplay()
{
    if (display == nullptr)
        return;
    // Closing can still read outstanding errors, so the entry must outlive it. The lock is taken
    // only afterwards, because countError() takes the same non-recursive mutex and would deadlock.
    // The erase uses the old pointer as a key and does not touch the connection.
    XCloseDisplay (display);
    const std::lock_guard<std::mutex> lock (registryLock());
    registry().erase (display);
}

XTestDisplay::Window XTestDisplay::root() const { return DefaultRootWindow (display); }

// Goes depth first and visits `from` itself before its children. A window that goes away before
// its XQueryTree ends only its own branch; the walk continues with its siblings.
void XTestDisplay::visitWindows (const std::function<void (Window)>& visit, Window from)
{
    const Window w = from != 0 ? from : root();
    visit (w);
    ::Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree (display, w, &rootReturn, &parent, &children, &n) == 0)
        return;
    for (unsigned i = 0; i < n; ++i)
        visitWindows (visit, children[i]);
    if (children != nullptr)
        XFree (children);
}

// The process id is read from the top-level window, so a nested window can be asked about too. A
// window that has gone, or a top level without the property, counts as not own.
bool XTestDisplay::isOwnWindow (Window w)
{
    const Window top = topLevelOf (w);
    if (top == 0)
        return false;
    const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool own = false;
    // Xlib hands over format 32 items as longs, 8 bytes each on 64-bit Linux, hence the cast to
    // unsigned long and not to a 32-bit type.
    if (XGetWindowProperty (display, top, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data != nullptr && format == 32 && count == 1)
        own = *reinterpret_cast<unsigned long*> (data) == (unsigned long) ::getpid();
    if (data != nullptr)
        XFree (data);
    return own;
}

// A later match replaces an earlier one and parents come before children, so an 800 x 600 window
// with an 800 x 600 child yields the child. The ownership test stands last because it takes
// several more round trips to the server.
XTestDisplay::Window XTestDisplay::innermostWindowOfSize (int width, int height)
{
    Window found = 0;
    visitWindows ([&] (Window w) {
        XWindowAttributes a {};
        if (XGetWindowAttributes (display, w, &a) != 0 && a.width == width && a.height == height && a.map_state == IsViewable
            && isOwnWindow (w))
            found = w;
    });
    return found;
}

juce::String XTestDisplay::windowTitle (_XDisplay* display, unsigned long w)
{
    const Atom netName = XInternAtom (display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom (display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    juce::String result;
    // The length is in 32-bit units, so 256 reads up to 1024 bytes of title.
    if (XGetWindowProperty (display, w, netName, 0, 256, False, utf8, &type, &format, &count, &after, &data) == Success && data != nullptr)
        result = juce::String::fromUTF8 ((const char*) data, (int) count);
    if (data != nullptr)
        XFree (data);
    // An absent and an empty _NET_WM_NAME both fall back to WM_NAME.
    if (result.isEmpty())
    {
        XTextProperty text {};
        if (XGetWMName (display, w, &text) != 0 && text.value != nullptr)
        {
            result = juce::String::fromUTF8 ((const char*) text.value, (int) text.nitems); // JUCE writes UTF-8 here
            XFree (text.value);
        }
    }
    return result;
}

juce::String XTestDisplay::titleOf (Window w)
{
    return windowTitle (display, w);
}

// Once `found` is set, the short circuit spares the remaining windows their title and process id
// requests, though the walk itself goes on to the end.
XTestDisplay::Window XTestDisplay::findWindowTitled (const juce::String& title)
{
    Window found = 0;
    visitWindows ([&] (Window w) {
        if (found == 0 && titleOf (w) == title && isOwnWindow (w))
            found = w;
    });
    return found;
}

// A window that is gone shows as a failed request, so that answer also adds one to caughtErrors().
bool XTestDisplay::exists (Window w)
{
    XWindowAttributes a {};
    return XGetWindowAttributes (display, w, &a) != 0;
}

bool XTestDisplay::isViewable (Window w)
{
    XWindowAttributes a {};
    return XGetWindowAttributes (display, w, &a) != 0 && a.map_state == IsViewable;
}

juce::Point<int> XTestDisplay::sizeOf (Window w)
{
    XWindowAttributes a {};
    if (XGetWindowAttributes (display, w, &a) == 0)
        return {};
    return { a.width, a.height };
}

void XTestDisplay::click (Window w, int x, int y, const std::function<void()>& pump)
{
    // JUCE also reads the pointer itself (a fake move to where it really is can come between
    // press and release and cancel a button's click): put the pointer where the click goes.
    const DisplayTurn turn;
    // The pointer must be in place before a button event is sent: XSync waits until the server has
    // moved it, and the pump then lets the program handle the move.
    XWarpPointer (display, 0, w, 0, 0, 0, 0, x, y);
    XSync (display, False);
    if (pump)
        pump();
    ::Window child = 0;
    int rootX = x, rootY = y;
    // A button event carries window and root coordinates: with the origin of `w` at (100, 50) on
    // the screen, a click at (10, 20) has the root position (110, 70).
    XTranslateCoordinates (display, w, root(), x, y, &rootX, &rootY, &child);
    for (int type : { ButtonPress, ButtonRelease })
    {
        XEvent e {};
        auto& b = e.xbutton;
        b.type = type;
        b.display = display;
        b.window = w;
        b.root = root();
        b.x = x;
        b.y = y;
        b.x_root = rootX;
        b.y_root = rootY;
        b.button = Button1;
        // X reports the button state from just before the event: nothing held for the press,
        // button 1 held for the release.
        b.state = type == ButtonRelease ? Button1Mask : 0;
        b.same_screen = True;
        b.time = CurrentTime;
        XSendEvent (display, w, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        XFlush (display);
        if (pump)
            pump();
    }
}

namespace
{
bool haveXTest (Display* d)
{
    int event = 0, error = 0, major = 0, minor = 0;
    return d != nullptr && XTestQueryExtension (d, &event, &error, &major, &minor);
}

// XSync returns once the server has handled the fake input, so the events it causes have been
// generated when `pump` runs.
void step (Display* d, const std::function<void()>& pump)
{
    XSync (d, False);
    if (pump)
        pump();
}
} // namespace

bool XTestDisplay::pointerMove (Window w, int x, int y, const std::function<void()>& pump)
{
    if (! haveXTest (display))
        return false;
    const DisplayTurn turn;
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    if (! XTranslateCoordinates (display, w, root(), x, y, &rootX, &rootY, &child))
        return false;
    // XTEST moves the pointer in root coordinates, hence the translation. The last argument of the
    // XTestFake calls is a delay in milliseconds; CurrentTime is 0, so they act at once.
    XTestFakeMotionEvent (display, DefaultScreen (display), rootX, rootY, CurrentTime);
    step (display, pump);
    return true;
}

bool XTestDisplay::pointerButton (bool press, const std::function<void()>& pump)
{
    if (! haveXTest (display))
        return false;
    const DisplayTurn turn;
    XTestFakeButtonEvent (display, 1, press ? True : False, CurrentTime);
    step (display, pump);
    return true;
}

bool XTestDisplay::pointerClick (Window w, int x, int y, int clicks, const std::function<void()>& pump)
{
    // pointerMove() takes and gives back a turn of its own, so it must finish before this method
    // takes one; nested, the inner turn would wait out its 30 s. It also reports a missing XTEST
    // or a vanished window before a button goes down.
    if (! pointerMove (w, x, y, pump))
        return false;
    const DisplayTurn turn; // one turn for the whole click: no other program's pointer between
    for (int i = 0; i < clicks; ++i)
        for (const Bool press : { True, False })
        {
            XTestFakeButtonEvent (display, 1, press, CurrentTime);
            step (display, pump);
        }
    return true;
}

bool XTestDisplay::wheel (Window w, int x, int y, int notches, bool shift, const std::function<void()>& pump)
{
    if (! pointerMove (w, x, y, pump))
        return false;
    const DisplayTurn turn;
    const auto shiftKey = XKeysymToKeycode (display, XK_Shift_L);
    if (shift)
    {
        XTestFakeKeyEvent (display, shiftKey, True, CurrentTime);
        step (display, pump);
    }
    // One notch is a press and a release of the button, so notches = -3 clicks button 5 three
    // times and 0 turns nothing.
    const unsigned button = notches >= 0 ? 4u : 5u;
    for (int i = 0; i < std::abs (notches); ++i)
        for (const Bool press : { True, False })
        {
            XTestFakeButtonEvent (display, button, press, CurrentTime);
            step (display, pump);
        }
    // Released under the same condition as it was pressed; otherwise Shift would stay down for
    // every program on the display.
    if (shift)
    {
        XTestFakeKeyEvent (display, shiftKey, False, CurrentTime);
        step (display, pump);
    }
    return true;
}

bool XTestDisplay::typeText (const juce::String& text, unsigned long finalKeysym, const std::function<void()>& pump)
{
    if (! haveXTest (display))
        return false;
    const DisplayTurn turn;
    const auto shiftKey = XKeysymToKeycode (display, XK_Shift_L);
    // Taps one key, inside Shift when asked. A symbol that the keyboard layout lacks has keycode 0
    // and gives false before a key goes down, so none is left held; the characters before it have
    // been typed by then.
    auto press = [&] (KeySym sym, bool shift) {
        const auto code = XKeysymToKeycode (display, sym);
        if (code == 0)
            return false;
        if (shift)
            XTestFakeKeyEvent (display, shiftKey, True, CurrentTime);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent (display, shiftKey, False, CurrentTime);
        step (display, pump);
        return true;
    };
    for (auto c : text)
    {
        const bool upper = c >= 'A' && c <= 'Z';
        // Key symbols of ASCII characters equal their codes, so 'Q' (81) becomes 'q' (81 - 65 + 97
        // = 113), typed with Shift.
        const KeySym sym = c == ' ' ? XK_space : (KeySym) (upper ? c - 'A' + 'a' : c);
        if (! press (sym, upper))
            return false;
    }
    return finalKeysym == 0 || press ((KeySym) finalKeysym, false);
}

void XTestDisplay::raise (Window w)
{
    XRaiseWindow (display, topLevelOf (w));
    XSync (display, False);
}

bool XTestDisplay::typeKeys (Window w, std::initializer_list<unsigned long> keySyms, const std::function<void()>& pump)
{
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
        return false;
    {
        const DisplayTurn turn;
        // XTEST keys go to the window with the input focus, so the focus request must come before
        // the first key. The server handles the requests of one connection in order, so one XSync
        // at the end is enough.
        XRaiseWindow (display, w);
        XSetInputFocus (display, w, RevertToPointerRoot, CurrentTime);
        for (const auto sym : keySyms)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, (KeySym) sym), True, CurrentTime);
        // Control and "s" go down in that order and come up as "s", then Control, so the modifier
        // is held for the whole press of the key.
        for (auto it = std::rbegin (keySyms); it != std::rend (keySyms); ++it)
            XTestFakeKeyEvent (display, XKeysymToKeycode (display, (KeySym) *it), False, CurrentTime);
        XSync (display, False);
        if (pump)
            pump();
    }
    return true;
}

bool XTestDisplay::typeWithAlt (unsigned long keysym, bool control)
{
    const auto code = XKeysymToKeycode (display, (KeySym) keysym);
    const auto alt = XKeysymToKeycode (display, XK_Alt_L), ctrl = XKeysymToKeycode (display, XK_Control_L);
    // These checks stand before the first press, so returning false leaves no modifier held. The
    // focus is not changed: the chord goes to the window that has it.
    if (! haveXTest (display) || code == 0 || alt == 0 || (control && ctrl == 0))
        return false;
    XTestFakeKeyEvent (display, alt, True, CurrentTime);
    if (control)
        XTestFakeKeyEvent (display, ctrl, True, CurrentTime);
    XTestFakeKeyEvent (display, code, True, CurrentTime);
    XTestFakeKeyEvent (display, code, False, CurrentTime);
    if (control)
        XTestFakeKeyEvent (display, ctrl, False, CurrentTime);
    XTestFakeKeyEvent (display, alt, False, CurrentTime);
    XSync (display, False);
    return true;
}

void XTestDisplay::moveResize (Window w, int x, int y, int width, int height)
{
    XMoveResizeWindow (display, w, x, y, (unsigned) width, (unsigned) height);
    XFlush (display);
}

// Climbs parent by parent until the next step would be the root. The root itself has parent 0 and
// is returned as it is; a window that goes away on the way up gives 0.
XTestDisplay::Window XTestDisplay::topLevelOf (Window w)
{
    for (;;)
    {
        ::Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree (display, w, &rootReturn, &parent, &children, &n) == 0)
            return 0;
        if (children != nullptr)
            XFree (children);
        if (parent == rootReturn || parent == 0)
            return w;
        w = parent;
    }
}

bool XTestDisplay::isCovered (Window w)
{
    // Without a window manager every program's window is a child of the root; the root's
    // children come bottom first. Anything viewable above w's top-level window that meets w
    // would show in a capture of w.
    const Window top = topLevelOf (w);
    XWindowAttributes wa {};
    // When the answer cannot be found it is "covered", so that capture() tries again and takes no
    // wrong pixels.
    if (top == 0 || XGetWindowAttributes (display, w, &wa) == 0)
        return true;
    int wx = 0, wy = 0;
    ::Window child = 0;
    XTranslateCoordinates (display, w, root(), 0, 0, &wx, &wy, &child);
    const juce::Rectangle<int> area (wx, wy, wa.width, wa.height);

    ::Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (XQueryTree (display, root(), &rootReturn, &parent, &children, &n) == 0)
        return true;
    bool above = false, covered = false;
    for (unsigned i = 0; i < n && ! covered; ++i)
    {
        if (children[i] == top)
        {
            above = true;
            continue;
        }
        XWindowAttributes a {};
        // Siblings listed after `top` lie above it. Their x and y are the outer corner of the
        // border, which therefore counts on both sides: a width of 100 with a border of 1 takes up
        // 102.
        if (above && XGetWindowAttributes (display, children[i], &a) != 0 && a.map_state == IsViewable)
            covered = area.intersects (juce::Rectangle<int> (a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width));
    }
    if (children != nullptr)
        XFree (children);
    // A top-level window that was not among the root's children counts as covered too.
    return covered || ! above;
}

// capture() calls this with the server grabbed, so the size read first still holds when XGetImage
// uses it.
juce::Image XTestDisplay::grab (Window w)
{
    XWindowAttributes a {};
    if (XGetWindowAttributes (display, w, &a) == 0 || a.map_state != IsViewable || a.width <= 0 || a.height <= 0)
        return {};
    XImage* xi = XGetImage (display, w, 0, 0, (unsigned) a.width, (unsigned) a.height, AllPlanes, ZPixmap);
    if (xi == nullptr)
        return {}; // off the screen in part, or gone
    juce::Image image (juce::Image::RGB, a.width, a.height, false);
    {
        const juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
        // Shifts a channel down by the trailing zeros of its mask and keeps 8 bits: pixel 0x123456
        // with mask 0xff0000 shifts by 16 and gives 0x12. The test for a zero mask keeps the loop
        // from running forever.
        const auto channel = [] (unsigned long pixel, unsigned long mask) {
            int shift = 0;
            while (mask != 0 && (mask & 1u) == 0)
            {
                mask >>= 1;
                ++shift;
            }
            return (juce::uint8) ((pixel >> shift) & 0xff);
        };
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
            {
                const auto p = XGetPixel (xi, x, y);
                out.setPixelColour (x, y, juce::Colour (channel (p, xi->red_mask), channel (p, xi->green_mask), channel (p, xi->blue_mask)));
            }
    }
    XDestroyImage (xi);
    return image;
}

juce::Image XTestDisplay::capture (Window w, const std::function<void()>& pump, int attempts)
{
    // A window that was covered a moment ago shows black where the cover was until its program
    // has painted there again: it is captured only when it was also uncovered one pump earlier.
    const DisplayTurn turn;
    // An image takes at least two rounds: the first uncovered one sets this and pumps, the next
    // one grabs. With `attempts` = 1 the result is therefore invalid.
    bool wasUncovered = false;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        bool uncovered = false;
        {
            // The check and the grab share one hold on the server, so no other program's window
            // can move in between. The hold ends before the pump because JUCE draws through
            // another connection, whose requests would have to wait.
            const ServerGrab hold (display);
            if (! isViewable (w))
                return {};
            uncovered = ! isCovered (w);
            if (uncovered && wasUncovered)
                return grab (w);
        }
        if (! uncovered)
        {
            XRaiseWindow (display, topLevelOf (w));
            XFlush (display);
        }
        wasUncovered = uncovered;
        if (pump)
            pump(); // let the window's program paint what was hidden
    }
    return {};
}

// A failed capture writes nothing, so a file already at that path stays as it was.
juce::Image XTestDisplay::capture (Window w, const juce::File& file, const std::function<void()>& pump, int attempts)
{
    auto image = capture (w, pump, attempts);
    if (image.isValid())
        writePng (image, file);
    return image;
}

// XSync returns after the server has handled the grab; XGrabServer alone could still sit in the
// buffer when the constructor returns.
ServerHeldByJuce::ServerHeldByJuce() : display (juce::XWindowSystem::getInstance()->getDisplay())
{
    XGrabServer (display);
    XSync (display, False);
}

ServerHeldByJuce::~ServerHeldByJuce()
{
    XUngrabServer (display);
    XFlush (display);
}

void XTestDisplay::movePointer (Window w, int x, int y)
{
    const DisplayTurn turn;
    // With 0 as the source window the pointer moves from wherever it is, to coordinates relative
    // to `w`. This needs no XTEST.
    XWarpPointer (display, 0, w, 0, 0, 0, 0, x, y);
    XSync (display, False);
}

void XTestDisplay::sendDeleteWindow (Window w)
{
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.display = display;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the event to the client that created `w`, whatever events that
    // client selected.
    XSendEvent (display, w, False, NoEventMask, &e);
    XFlush (display);
}

// JUCE's connection created the window, so the event comes back on that same connection and puts
// data on its socket. The flush is needed because a request still in Xlib's buffer would wake
// nothing.
void wakeJuceEvents (unsigned long juceWindow)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.display = display;
    e.xclient.window = juceWindow;
    e.xclient.message_type = XInternAtom (display, "LUMENOID_TEST_WAKE", False);
    e.xclient.format = 32;
    XSendEvent (display, juceWindow, False, NoEventMask, &e);
    XFlush (display);
}

void writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so the old image has to go first or the new
    // one would land behind it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
}

juce::File screenshotDirectory()
{
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv ("LUMENOID_SCREENSHOT_DIR"); env != nullptr && *env != 0)
        return juce::File (env);
    return juce::File (LUMENOID_BUILD_DIR).getChildFile ("screenshots");
}

// The area is clipped to the image first, and alpha is masked out of the comparison. An area
// outside the image, or an invalid image, leaves no pixels to check and gives true, so a caller
// has to rule that out itself.
bool isAllBlack (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if ((image.getPixelAt (x, y).getARGB() & 0xffffffu) != 0)
                return false;
    return true;
}
} // namespace lumenoid::testing
