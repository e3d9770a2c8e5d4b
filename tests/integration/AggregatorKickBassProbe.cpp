/*
 * Measures what the Aggregator's scope drew by reading pixels of a window capture, and drives the
 * plug-in's windows over X11 to get such captures. The usual path opens the window from a launcher
 * tile, resizes it, captures it once its picture stands still and derives a PlotGeometry from the
 * capture's size. Pixel tests by colour then tell traces, the SUM and grid lines apart, and the
 * onset, peak and count functions work on them. Columns and rows are window coordinates
 * throughout, so a geometry fits only captures of the size it was computed from.
 */
#include "AggregatorKickBassProbe.h"
#include "IntegrationSupport.h"
#include "plugin/editor/ListenerLauncherRail.h"
#include "plugin/editor/LumenoidAudioProcessorEditor.h"
#include "support/XTestDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lumenoid::integration
{
namespace
{
// The Aggregator window's layout in points (scale 1 under Xvfb).
constexpr int kSidebarWidth = 260, kStripHeight = 118;
// Width and height hold both margins together: 12 + 12 = 24 across and 46 + 10 = 56 down.
constexpr float kInsetLeft = 12, kInsetTop = 46, kInsetWidth = 24, kInsetHeight = 56, kLaneInset = 3;
constexpr float kLanesAmplitude = 0.32f, kOverlayAmplitude = 0.45f;
constexpr int kOnsetSearch = 15;

// Compares channel by channel, limits included, and ignores alpha. For 0xff6ee5a0 with tolerance
// 40, red 110 accepts 70 to 150.
bool near (juce::Colour c, juce::uint32 argb, int tolerance)
{
    const auto want = juce::Colour (argb);
    return std::abs (c.getRed() - want.getRed()) <= tolerance && std::abs (c.getGreen() - want.getGreen()) <= tolerance
           && std::abs (c.getBlue() - want.getBlue()) <= tolerance;
}

// The SUM trace's core: (234, 255, 243) at opacity 0.92 over whatever lies below.
bool isSumPixel (juce::Colour c) { return c.getRed() > 200 && c.getGreen() > 225 && c.getBlue() > 210; }

// A trace's core is opaque in its own colour; anti-aliasing is not used.
bool isTracePixel (juce::Colour c, juce::uint32 argb) { return near (c, argb, 24); }

// Gives, per plot column, the farthest distance of a matching pixel's middle from the lane centre.
// A column without a match keeps -1, which tells "no trace" from a trace lying on the centre (0).
// Index 0 is column g.left, so callers subtract g.left from a window column.
template <typename IsTrace>
std::vector<float> excursions (const juce::Image& shot, const PlotGeometry& g, int lane, IsTrace&& isTrace)
{
    std::vector<float> dev ((size_t) g.width, -1.0f);
    const int y0 = std::max (0, g.traceTop (lane)), y1 = std::min (shot.getHeight() - 1, g.traceBottom (lane));
    for (int i = 0; i < g.width; ++i)
        for (int y = y0; y <= y1; ++y)
            if (isTrace (shot.getPixelAt (g.left + i, y)))
                dev[(size_t) i] = std::max (dev[(size_t) i], std::abs ((float) y + 0.5f - g.centre (lane)));
    return dev;
}

// Measures the threshold against the largest excursion in the whole plot, not just near the line:
// with a peak of 40 pixels and fraction 0.5, the first column in the search range reaching 20
// wins. The plot needs at least one column, as the maximum is dereferenced.
template <typename IsTrace>
int firstExcursion (const juce::Image& shot, const PlotGeometry& g, int lane, int line, float fraction, IsTrace&& isTrace)
{
    const auto dev = excursions (shot, g, lane, isTrace);
    const float largest = *std::max_element (dev.begin(), dev.end());
    if (largest <= 0.0f)
        return -1000;
    for (int x = std::max (g.left, line - kOnsetSearch); x <= std::min (g.left + g.width - 1, line + kOnsetSearch); ++x)
        if (dev[(size_t) (x - g.left)] >= fraction * largest)
            return x;
    // Lies left of any plot column, so callers can detect a miss with x < g.left.
    return -1000;
}
} // namespace

int PlotGeometry::laneTop (int j) const noexcept { return (int) std::floor ((float) top + (float) j * laneHeight()); }
// Rounds down while traceBottom rounds up, so rows the band only partly covers are scanned too.
// With top 164, height 400 and 3 lanes, lane 1 spans 300.33 to 427.67 and yields rows 300 to 428,
// both included.
int PlotGeometry::traceTop (int j) const noexcept
{
    return lanes > 1 ? (int) std::floor ((float) top + (float) j * laneHeight() + kLaneInset) : top;
}
int PlotGeometry::traceBottom (int j) const noexcept
{
    return lanes > 1 ? (int) std::ceil ((float) top + (float) (j + 1) * laneHeight() - kLaneInset) : top + height;
}
float PlotGeometry::centre (int j) const noexcept
{
    return lanes > 1 ? (float) top + ((float) j + 0.5f) * laneHeight() : (float) top + 0.5f * (float) height;
}
// Takes the lane's inset off twice, above and below: 4 lanes in 400 pixels give 0.32 * (100 - 6) =
// 30.08, while the overlay gives 0.45 * 400 = 180.
float PlotGeometry::amplitude() const noexcept
{
    return lanes > 1 ? kLanesAmplitude * (laneHeight() - 2 * kLaneInset) : kOverlayAmplitude * (float) height;
}
// Expects the fraction that beatX returns. In a 1000-pixel plot at left 272, beat 1 of 4 is x =
// 0.25 and lands on column 522.
int PlotGeometry::beatLineColumn (double x) const noexcept { return (int) std::floor (x * width + left); }

ScopePlot ScopePlot::forLiveOneBar (double beatsSinceBarLine) { return { beatsSinceBarLine, 0.0 }; }
ScopePlot ScopePlot::forFrozen (int bars) { return { 4.0 * bars, 0.0 }; }

// Depends on the capture's size and the lane count, not on the time base. A 1284 x 574 capture
// gives left 272, top 164, width 1000 and height 400. A lane count below 1 becomes 1, which keeps
// laneHeight from dividing by zero and selects the overlay layout.
PlotGeometry ScopePlot::geometry (const juce::Image& shot, int lanes) const
{
    PlotGeometry g;
    g.left = kSidebarWidth + (int) kInsetLeft;
    g.top = kStripHeight + (int) kInsetTop;
    g.width = shot.getWidth() - kSidebarWidth - (int) kInsetWidth;
    g.height = shot.getHeight() - kStripHeight - (int) kInsetHeight;
    g.lanes = std::max (lanes, 1);
    return g;
}

bool isGridPixel (juce::Colour c) { return c.getGreen() >= 45 && c.getGreen() > c.getRed() + 20; }
// Every bar pixel is a grid pixel as well, so gridLineColumns reports bar and beat lines alike.
bool isBarPixel (juce::Colour c) { return isGridPixel (c) && c.getGreen() >= 95; }

int onsetColumn (const juce::Image& shot, const PlotGeometry& g, int lane, juce::uint32 argb, int line, float fraction)
{
    return firstExcursion (shot, g, lane, line, fraction, [argb] (juce::Colour c) { return isTracePixel (c, argb); });
}

float peakExcursion (const juce::Image& shot, const PlotGeometry& g, int lane, juce::uint32 argb, int from, int to)
{
    const auto dev = excursions (shot, g, lane, [argb] (juce::Colour c) { return isTracePixel (c, argb); });
    if (from == 0 && to == 0)
        return *std::max_element (dev.begin(), dev.end());
    // Stays -1 when the clamped range is empty or holds no trace pixel.
    float largest = -1.0f;
    for (int x = std::max (from, g.left); x <= std::min (to, g.left + g.width - 1); ++x)
        largest = std::max (largest, dev[(size_t) (x - g.left)]);
    return largest;
}

int onsetSide (const juce::Image& shot, const PlotGeometry& g, int lane, juce::uint32 argb, int line, float fraction)
{
    const int x = onsetColumn (shot, g, lane, argb, line, fraction);
    // Catches the -1000 of a failed search before it is used as a column.
    if (x < g.left)
        return 0;
    // The farthest trace pixel of the onset column: the first swing's side.
    float far = 0.0f;
    for (int c = x; c <= x; ++c)
        for (int y = std::max (0, g.traceTop (lane)); y <= std::min (shot.getHeight() - 1, g.traceBottom (lane)); ++y)
            if (isTracePixel (shot.getPixelAt (c, y), argb))
            {
                // Rows grow downwards, so centre minus row is positive above the centre. The
                // strict comparison below keeps the upper pixel when both sides are equally far.
                const float d = g.centre (lane) - ((float) y + 0.5f);
                if (std::abs (d) > std::abs (far))
                    far = d;
            }
    return far > 0.0f ? 1 : (far < 0.0f ? -1 : 0);
}

// Searches lane 0, so it needs a geometry made for one lane, where that band is the whole plot.
int sumOnsetColumn (const juce::Image& shot, const PlotGeometry& g, int line)
{
    return firstExcursion (shot, g, 0, line, 0.5f, isSumPixel);
}

// Reports a column only on the step from non-grid to grid, so a line two pixels wide at 522 and
// 523 yields 522 alone. A line starting at g.left counts too, since the scan begins outside any
// line.
std::vector<int> gridLineColumns (const juce::Image& shot, const PlotGeometry& g, int y)
{
    std::vector<int> columns;
    bool inLine = false;
    for (int x = g.left; x < g.left + g.width; ++x)
    {
        const bool grid = isGridPixel (shot.getPixelAt (x, y));
        if (grid && ! inLine)
            columns.push_back (x);
        inLine = grid;
    }
    return columns;
}

// Over black, the core's 0.92 opacity leaves about (215, 235, 224), which still clears the limits
// of 200, 225 and 210.
int countSumPixels (const juce::Image& shot, const PlotGeometry& g)
{
    int n = 0;
    for (int y = g.top; y < g.top + g.height; ++y)
        for (int x = g.left; x < g.left + g.width; ++x)
            n += isSumPixel (shot.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

int countColourPixels (const juce::Image& shot, const PlotGeometry& g, int lane, juce::uint32 argb)
{
    int n = 0;
    for (int y = g.traceTop (lane); y <= g.traceBottom (lane); ++y)
        for (int x = g.left; x < g.left + g.width; ++x)
            n += isTracePixel (shot.getPixelAt (x, y), argb) ? 1 : 0;
    return n;
}

int countHeaderLivePixels (const juce::Image& shot)
{
    int n = 0;
    // Covers rows 132 to 151; the left bound keeps a narrow window's sidebar out of the count.
    for (int y = kStripHeight + 14; y < kStripHeight + 34; ++y)
        for (int x = std::max (kSidebarWidth, shot.getWidth() - 300); x < shot.getWidth(); ++x)
            n += near (shot.getPixelAt (x, y), 0xff6ee5a0, 40) ? 1 : 0;
    return n;
}

//==============================================================================
KickBassX11::KickBassX11() : connection (std::make_unique<lumenoid::testing::XTestDisplay>())
{
    // Null without an X connection; the waiting and opening methods test this and return 0 instead
    // of calling Xlib.
    display = connection->get();
}

KickBassX11::~KickBassX11() = default;

KickBassX11::Window KickBassX11::innermostWindowOfSize (int width, int height)
{
    // The host's window, its editor wrapper and the plug-in's own window all have the editor's
    // size; the plug-in's is the innermost, met last. Only this process's windows count.
    return connection->innermostWindowOfSize (width, height);
}

// Works from the editor's own constants: the rail's top is kHeight - 90. An editor shown at
// another size would have its tiles elsewhere, so the sizes passed to the other methods should
// match those constants.
juce::Point<int> KickBassX11::tileCentre (int tile)
{
    // The rail sits at the bottom of the editor, inside its margin (see the editor's layout).
    constexpr int kMargin = 10, kBottomGap = 16, kRailHeight = 64;
    const int railWidth = LumenoidAudioProcessorEditor::kWidth - 2 * kMargin;
    const int railTop = LumenoidAudioProcessorEditor::kHeight - kMargin - kBottomGap - kRailHeight;
    const auto centre = ListenerLauncherRail::tileBoundsFor (railWidth, kRailHeight)[(size_t) tile].getCentre();
    return { kMargin + centre.x, railTop + centre.y };
}

void KickBassX11::clickTile (Window editor, int tile)
{
    const auto c = tileCentre (tile);
    connection->click (editor, c.x, c.y, [] { pumpMessages (60); });
}

juce::Image KickBassX11::tilePatch (int tile, int editorWidth, int editorHeight)
{
    const auto editor = innermostWindowOfSize (editorWidth, editorHeight);
    connection->movePointer (editor, 4, 4);
    // Gives the editor time to repaint without the hover highlight before the capture.
    pumpMessages (100);
    const auto shot = connection->capture (editor, [] { pumpMessages (60); });
    const auto c = tileCentre (tile);
    // The clipped image shares the full capture's pixels; the copy makes the patch independent of
    // them.
    return shot.isValid() ? shot.getClippedImage ({ c.x - 20, c.y - 20, 40, 40 }).createCopy() : juce::Image();
}

int KickBassX11::differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return -1;
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            // A pixel counts once however many channels differ, and a difference of exactly 24
            // does not count.
            n += (std::abs (p.getRed() - q.getRed()) > 24 || std::abs (p.getGreen() - q.getGreen()) > 24
                  || std::abs (p.getBlue() - q.getBlue()) > 24)
                     ? 1
                     : 0;
        }
    return n;
}

KickBassX11::Window KickBassX11::waitForAggregator()
{
    // The escaped bytes are the UTF-8 middle dot, so the title must go through fromUTF8; a plain
    // char literal is read as ASCII.
    return waitForWindowTitled (juce::String::fromUTF8 ("Lumenoid \xc2\xb7 Aggregator"));
}

KickBassX11::Window KickBassX11::waitForWindowTitled (const juce::String& title)
{
    Window found = 0;
    if (display != nullptr) // no X connection: no window, and the caller's check fails
        pumpUntil ([&] { return (found = connection->findWindowTitled (title)) != 0; });
    return found;
}

KickBassX11::Window KickBassX11::openAggregatorFromTile (int editorWidth, int editorHeight)
{
    return openWindowFromTile (aggTile, juce::String::fromUTF8 ("Lumenoid \xc2\xb7 Aggregator"), editorWidth, editorHeight);
}

// Looks the editor up afresh before each click, as its innermost window may have changed. Only a
// missing target window leads to another click: a missing editor, or a window found but not
// viewable in time, ends with 0.
KickBassX11::Window KickBassX11::openWindowFromTile (int tile, const juce::String& title, int editorWidth, int editorHeight)
{
    // A click the editor lost while it settled is made again, once the window had all the time a
    // loaded machine needs to come.
    for (int click = 0; click < 3 && display != nullptr; ++click)
    {
        Window editor = 0;
        if (! pumpUntil ([&] { return (editor = innermostWindowOfSize (editorWidth, editorHeight)) != 0; }))
            return 0;
        pumpMessages (200); // fewer lost clicks on a window that mapped just now; a lost one is retried
        clickTile (editor, tile);
        if (const auto window = waitForWindowTitled (title); window != 0)
            return pumpUntil ([&] { return connection->isViewable (window); }) ? window : 0;
    }
    return 0;
}

void KickBassX11::resize (Window w, int width, int height)
{
    // The window shows at once while its own placement may still be on its way to the server: a
    // size taken can be replaced by the window's opening size a moment later. The size counts
    // once it held for a while; a resize undone is made again.
    auto hasSize = [&] {
        XWindowAttributes a {};
        return XGetWindowAttributes (display, w, &a) != 0 && a.width == width && a.height == height;
    };
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        XMoveResizeWindow (display, w, 0, 0, (unsigned) width, (unsigned) height);
        // Xlib buffers requests, so the flush sends the resize before the wait begins.
        XFlush (display);
        if (! pumpUntil (hasSize))
            continue;
        // Holds for half a second and checks again, so that a late placement undoing the size is
        // noticed and starts the next attempt.
        pumpMessages (500);
        if (hasSize())
            return;
    }
    ADD_FAILURE() << "the window took and kept the size " << width << " x " << height << " (five tries, each waited for)";
}

juce::Image KickBassX11::capture (Window w, const juce::File& file)
{
    pumpMessages (300);
    return connection->capture (w, file, [] { pumpMessages (150); });
}

::testing::AssertionResult KickBassX11::captureStill (Window w, const juce::File& file, juce::Image& shot, const juce::Image& unlike)
{
    // Starts from whatever the caller left in `shot`: an invalid image there forces two fresh
    // captures, a valid one counts as the first of the pair. `unlike` must be a separate Image
    // object, since it is a reference and `shot` is reassigned on every attempt.
    juce::Image previous;
    int attempts = 0;
    const auto start = juce::Time::getMillisecondCounter();
    // A failed capture also counts as black here, so it keeps the wait going.
    const auto isNew = [&] (const juce::Image& s) { return ! isBlack (s) && ! (unlike.isValid() && sameScope (unlike, s)); };
    const bool still = pumpUntil (
        [&] {
        ++attempts;
        previous = shot;
        shot = connection->capture (w, [] { pumpMessages (150); });
        return isNew (shot) && sameScope (previous, shot);
        },
        kLoadedWaitMs);
    // Written on failure too, so the file shows the last picture the wait saw.
    if (shot.isValid() && file != juce::File())
        lumenoid::testing::writePng (shot, file);
    if (still)
        return ::testing::AssertionSuccess();
    // The missing case is tested before the black one, because isBlack is also true for an invalid
    // image.
    return ::testing::AssertionFailure() << "waited " << (juce::Time::getMillisecondCounter() - start) << " ms (" << attempts
                                         << " captures) for the window to show a new scope, not black"
                                         << (unlike.isValid() ? " and unlike the one before" : "")
                                         << ", the same in two captures in a row; the last was "
                                         << (! shot.isValid() ? "missing (the window not viewable or covered)"
                                             : isBlack (shot) ? "black"
                                             : ! isNew (shot) ? "still the one before"
                                                              : "still changing");
}

// The strip band and sidebar are left out, so changes there do not keep a capture from standing
// still. Valid images of equal size with no scope area compare as the same.
bool KickBassX11::sameScope (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    for (int y = kStripHeight; y < a.getHeight(); ++y)
        for (int x = kSidebarWidth; x < a.getWidth(); ++x)
            if (pa.getPixelColour (x, y) != pb.getPixelColour (x, y))
                return false;
    return true;
}

bool KickBassX11::isBlack (const juce::Image& shot)
{
    // At 300 pixels wide or 198 high, the margins used below leave no point to sample, so such a
    // capture counts as black.
    if (! shot.isValid() || shot.getWidth() <= kSidebarWidth + 40 || shot.getHeight() <= kStripHeight + 80)
        return true;
    // Samples every seventh pixel inside the margins; one that is not exactly opaque black is
    // enough to return false.
    for (int y = kStripHeight + 60; y < shot.getHeight() - 20; y += 7)
        for (int x = kSidebarWidth + 20; x < shot.getWidth() - 20; x += 7)
            if (shot.getPixelAt (x, y).getARGB() != 0xff000000)
                return false;
    return true;
}
} // namespace lumenoid::integration
