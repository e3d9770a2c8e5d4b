#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace lumenoid::testing
{
class XTestDisplay;
}

struct _XDisplay; // Xlib's Display; Xlib's macros are kept out of the files that include this

namespace lumenoid::integration
{
/** Where the Aggregator draws in a capture of its window (scale 1): the scope area right of the
    260-point sidebar and below the 118-point strip band, the plot inset by 12, 46, 12 and 10, and
    per lane the trace's band (the lane inset by 3 points), centre row and full-scale amplitude,
    as the scope renderer lays them out. */
struct PlotGeometry
{
    int left = 0, top = 0, width = 0, height = 0;
    int lanes = 1; ///< 1 for overlay

    float laneHeight() const noexcept { return (float) height / (float) lanes; }
    /** The pixel row of lane j's top border. */
    int laneTop (int j) const noexcept;
    int traceTop (int j) const noexcept;
    int traceBottom (int j) const noexcept;
    float centre (int j) const noexcept;
    /** Pixels of a full-scale value above or below the centre. */
    float amplitude() const noexcept;
    /** The pixel column of a grid line at x (0..1 across the plot). */
    int beatLineColumn (double x) const noexcept;
};

/** The time base of one screenshot: where beat line k (counted from the plot's left edge) sits. */
struct ScopePlot
{
    double visibleBeats = 4;
    double lineShift = 0; ///< fraction of the plot width every grid line is moved right by

    /** A live one-bar view `beatsSinceBarLine` beats into a bar: the samples since the bar line
        fill the plot, so it spans those beats with the bar line at its left edge. */
    static ScopePlot forLiveOneBar (double beatsSinceBarLine);
    /** A frozen view of `bars` bars (4/4) captured with the transport stopped on a bar line. */
    static ScopePlot forFrozen (int bars);

    double beatX (int k) const noexcept { return (double) k / visibleBeats + lineShift; }

    PlotGeometry geometry (const juce::Image& shot, int lanes) const;
};

/** A beat or bar line (green, added over the dark plot). */
bool isGridPixel (juce::Colour c);
/** A bar line (brighter than a beat line). */
bool isBarPixel (juce::Colour c);

/** The first column in [line - 15, line + 15] (within the plot) where lane `lane`'s trace (core
    pixels of colour `argb`) reaches `fraction` of its largest excursion from the lane centre
    across the whole plot; -1000 when none does. Half suits a note that starts with a step; a
    tenth finds where a kick leaves the lane's resting band while it still rises (it takes about
    80 samples to its first peak, many pixels when a short stretch fills the plot). */
int onsetColumn (const juce::Image& shot, const PlotGeometry& g, int lane, juce::uint32 argb, int line,
                 float fraction = 0.5f);
/** The largest distance in pixels of lane `lane`'s trace (colour `argb`) from its centre row
    between columns `from` and `to` (the whole plot when both are 0); -1 when it is not drawn. */
float peakExcursion (const juce::Image& shot, const PlotGeometry& g, int lane, juce::uint32 argb, int from = 0, int to = 0);
/** On which side of the lane's centre the trace first leaves its resting band after `line`, as
    onsetColumn finds it: +1 above, -1 below, 0 when it is not found. */
int onsetSide (const juce::Image& shot, const PlotGeometry& g, int lane, juce::uint32 argb, int line, float fraction = 0.1f);
/** As onsetColumn, for the SUM trace on the overlay plot. */
int sumOnsetColumn (const juce::Image& shot, const PlotGeometry& g, int line);

/** The columns of the beat and bar lines met along pixel row y, left to right: the first column of
    each run of grid pixels inside the plot, its right edge excluded (the lane border runs there). */
std::vector<int> gridLineColumns (const juce::Image& shot, const PlotGeometry& g, int y);

/** Pixels of the SUM trace's near-white core anywhere in the plot. */
int countSumPixels (const juce::Image& shot, const PlotGeometry& g);
/** Core pixels of colour `argb` in lane `lane`'s band. */
int countColourPixels (const juce::Image& shot, const PlotGeometry& g, int lane, juce::uint32 argb);

/** Pixels of the accent green (the header's "live") in the status line of the scope header:
    the right 300 points of the scope area, 14 to 34 points below the strip band. */
int countHeaderLivePixels (const juce::Image& shot);

//==============================================================================
/** The test's own X connection: finds the plug-in's windows, clicks, resizes and captures them.
    Windows are X window ids. */
struct KickBassX11
{
    using Window = unsigned long;

    KickBassX11();
    ~KickBassX11();

    /** The innermost viewable window of exactly this size (the plug-in's own editor window). */
    Window innermostWindowOfSize (int width, int height);
    /** The launcher rail's tiles, left to right. */
    enum Tile
    {
        aggTile = 0,
        spectrumTile = 1,
        vectTile = 2,
        cubeTile = 3
    };

    /** Presses and releases button 1 on a tile of the editor's launcher rail. */
    void clickTile (Window editor, int tile);
    /** The centre of a tile in the editor window's coordinates. */
    static juce::Point<int> tileCentre (int tile);
    void clickAggTile (Window editor) { clickTile (editor, aggTile); }
    /** Pumps messages until a window with this title appears (2 s at most); 0 if none. */
    Window waitForWindowTitled (const juce::String& title);
    /** Pumps messages until a window titled "Lumenoid · Aggregator" appears (2 s at most); 0 if none. */
    Window waitForAggregator();
    /** Clicks a tile of this process's plug-in editor of the given size and waits until the window
        with this title shows; 0 if it did not. Under load the plug-in's own editor window can map
        after the host's, so a click that opened nothing is sent again (three clicks at most). */
    Window openWindowFromTile (int tile, const juce::String& title, int editorWidth, int editorHeight);
    /** openWindowFromTile for the AGG tile and the Aggregator. */
    Window openAggregatorFromTile (int editorWidth, int editorHeight);
    /** Moves the window to the screen's top-left corner and sizes it; pumps until it took the size. */
    void resize (Window w, int width, int height);
    /** Lets the window draw and captures it in-process while nothing covers it (raising it when
        something does), writing the capture to `file`; invalid when it could not be captured. */
    juce::Image capture (Window w, const juce::File& file);
    /** Captures the window until it shows a new picture that stands still: its scope area (right
        of the sidebar, below the strip band) is not black, differs from `unlike`'s (when that is
        valid: the picture before the change under test) and is the same in two captures in a
        row, messages pumped between them. `shot` is the later of the two, also written to `file`
        (unless that is File()). A window shows what the host and the message thread set only once
        its frame thread has drawn it, late on a loaded machine: this waits for that with a
        generous limit, and fails saying what it waited for. For pictures that do not change with
        time (a parked or stopped transport). */
    ::testing::AssertionResult captureStill (Window w, const juce::File& file, juce::Image& shot, const juce::Image& unlike = {});
    /** True when the plot of a capture is all black (or the capture is missing): nothing drew. */
    static bool isBlack (const juce::Image& shot);
    /** True when both captures are valid, of one size, and their scope areas (right of the
        sidebar, below the strip band) are the same pixel for pixel. */
    static bool sameScope (const juce::Image& a, const juce::Image& b);
    /** A 40 x 40 patch around a tile's centre of the plug-in editor of the given size as the screen
        shows it, the pointer moved off the tile first (a tile under the pointer shows its hover
        highlight); invalid when it could not be captured. */
    juce::Image tilePatch (int tile, int editorWidth, int editorHeight);
    /** Pixels of two same-sized images that differ by more than 24 in a channel; -1 when either is
        invalid or the sizes differ. */
    static int differingPixels (const juce::Image& a, const juce::Image& b);

    /** The connection itself, for the checks it offers. */
    lumenoid::testing::XTestDisplay& server() const noexcept { return *connection; }

    _XDisplay* display = nullptr;

private:
    std::unique_ptr<lumenoid::testing::XTestDisplay> connection;
};
} // namespace lumenoid::integration
