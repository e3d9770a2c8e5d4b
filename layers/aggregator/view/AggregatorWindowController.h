#pragma once

#include "layers/aggregator/logic/AggregatorDisplaySettings.h"
#include "layers/aggregator/logic/AggregatorLayout.h"
#include "layers/aggregator/logic/AlignMarkers.h"
#include "layers/aggregator/logic/AlignScopeDecor.h"
#include "layers/aggregator/logic/AlignTraceSnapshot.h"
#include "layers/aggregator/logic/LayerScopeRenderer.h"
#include "layers/aggregator/logic/MeasurementScenarioTypes.h"
#include "layers/aggregator/logic/PhaseCorrelation.h"
#include "layers/aggregator/logic/ScopeFrame.h"
#include "layers/aggregator/logic/ScopeTimebaseView.h"
#include "platform/DeferredCall.h"
#include "platform/GpuView.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace lumenoid
{
class AggregatorScopeMouseView;
class AggregatorWindowDelegate;
class LayerPanelComponent;
class MeasurementReadoutStrip;
class ScopeHeaderOverlay;
class ScopeReadoutOverlay;
class GpuWindow;
class LayerWindow;
class ScopeGlRenderer;

//==============================================================================
/** The Aggregator window: a layer window whose scope area is drawn by its own frame thread into a
    GL child window, with the sidebar (260 points on the left) and the measurement strip (a band
    along the top of the scope column) as JUCE components beside it.

    Threads: everything here runs on the message thread except the frame (the GpuViewRenderer
    calls), which runs on the window's frame thread. The frame never touches a JUCE component or the window: the area's size,
    scale and visibility reach it through the GPU layer (copied under its mutex), the display
    settings and the compare pair as atomics, the view zoom under `viewMutex`. It hands back only
    `publishedTimebase` (under `layoutMutex`), `alignSnapshot` (under `snapshotMutex`) and
    requests posted to the message thread that carry a copy of `alive`. No code holds two of these
    mutexes at once.

    The window's life cycle (open without a flash, hide, show, the ordered tear-down) is the shared
    GpuWindow's: tear-down clears `alive`, then stops the frame thread (which releases the GL
    objects, its context and child window) before anything the frame touches is destroyed. */
class AggregatorWindowController : private GpuViewRenderer
{
public:
    /** Height of the measurement strip band in points while the strip shows its hint. */
    static constexpr int kStripHintHeight = AggregatorLayout::kStripHintHeight;
    /** Width of the sidebar in points. */
    static constexpr int kSidebarWidth = AggregatorLayout::kSidebarWidth;
    /** Smallest content size of the window in points. */
    static constexpr int kMinWidth = 520, kMinHeight = 320;

    /** A closed controller that will draw the slots of `hub` (the process-wide hub by default). */
    explicit AggregatorWindowController (LumenoidInstanceHub& hub = LumenoidInstanceHub::get());

    /** Tears everything down in order (see the class comment). [message thread] */
    ~AggregatorWindowController() override;

    /** Builds the window, shows it in front at once and starts the frame thread, which draws once
        its GL context is there; once in the life of the controller. Never waits for the frame
        thread. Without a display nothing appears and isOpen() stays false for good (the layer
        then drops this controller so that a later toggle tries again); without a GL 3.2 core
        context the window says so in its body (hasFailed()). [message thread] */
    void open();

    /** True after a successful open(). */
    bool isOpen() const noexcept { return opened; }

    /** True while the window exists (after a successful open()). */
    bool hasWindow() const noexcept;

    /** True when the window opened but its frame thread found no GL context: it says why in its
        body and draws nothing. */
    bool hasFailed() const noexcept;

    /** True when the window exists and is showing. */
    bool isWindowVisible() const;

    /** Shows (in front) or hides the window. A hidden window's frame thread sleeps and draws
        nothing; the controller and its state stay. Does nothing without a window. */
    void setVisible (bool visible);

    /** Brings a visible window to the front. */
    void bringToFront();

    /** The window's content rectangle in desktop points, the same kind that open() places from;
        -1, -1, 1100, 720 without a window. */
    AggregatorWindowState currentWindowFrame() const;

    /** Applies a changed preference record to the open window: compare mode, the align snapshot
        switch and the compare pair reach the frame as atomics; the stored record's mark slot is
        repaired against its pair (LayerAggregator::repairAlignMarkSlot); then the layout is redone. */
    void applyMeasurementPrefs (const AggregatorMeasurementPrefs& prefs);

    /** Empties the alignment markers, ends any marker drag (`dragSlot` -1), repaints the readout
        overlay and refreshes the strip. Runs for a changed compare pair, the strip's "clear marks"
        and the clears that frames request. [message thread] */
    void clearAlignMarkers();

    /** The hub slot whose marker follows the mouse, -1 when none. [message thread] */
    std::int32_t getDragSlot() const noexcept { return dragSlot; }

    /** The ALIGN markers by hub slot. [message thread] */
    const AlignMarkerMap& getAlignMarkers() const noexcept { return alignMarkers; }

    /** Builds the strip's model from the published snapshot, the markers, the hub's names and
        polarity flags and the strip's preferences (with the smoothed PHASE correlation), hands it
        to the strip and lays the overlays out again. Nothing while the window is hidden.
        [message thread] */
    void refreshReadoutStrip();

    /** The ALIGN decoration of the frozen scope for a hover fraction: what the readout overlay
        draws over the plot. Not valid on a live scope or without traces. [message thread] */
    AlignScopeDecor buildAlignDecor (float hoverFraction);

    /** Places the children for a content size in points and publishes the plot rectangle. Does
        nothing while the window is hidden. */
    void layoutScopeOverlays (int width, int height);

    //==============================================================================
    /** A whole copy of the last published time base and plot layout. [any thread] */
    ScopeTimebaseView getPublishedTimebase() const;

    /** A whole copy of the last published trace snapshot for the ALIGN and PHASE tools. [any thread] */
    AlignTraceSnapshot getAlignSnapshot() const;

    /** Sets the visible part of the scope window: zoom 1..4096, centre 0..1. [message thread] */
    void setView (float zoom, double centre);

    /** The display settings the sidebar writes and every frame reads. [any thread] */
    using DisplaySettings = AggregatorDisplaySettings;
    DisplaySettings displaySettings;

    /** Sets the sidebar's controls as a user would (mode, SUM and bars; FREEZE stays), so that the
        sidebar shows what the scope draws. Does nothing without a window. [message thread] */
    void applyDisplayControls (int mode, bool sum, int bars);

    //==============================================================================
    // Pointer input of the scope mouse view, posted to the message thread with the alive token;
    // x and y in the scope area's points.
    void scopeMouseDownFromNative (float x, float y);
    void scopeMouseDragFromNative (float x, float y);
    void scopeMouseUpFromNative (float x, float y);
    void scopeMouseMovedFromNative (float x, float y, bool inside);
    void scopeMouseWheelFromNative (float x, float y, float dx, float dy);
    void scopeMagnifyFromNative (float x, float y, float scale);

    /** Stops the frame thread (bounded; never from itself), touching nothing of JUCE. Used when
        the controller must be left behind at process exit, off the message thread or after the
        message manager has gone. */
    void stopFrameThread();

    //==============================================================================
    /** The scope's GPU view (frame thread, frame counts, read-back); null before open(). */
    GpuView* getGpuView() const noexcept;

    /** The window, for tests and for placing other windows beside it; null before open(). */
    LayerWindow* getWindow() const noexcept;

    /** The GPU area component (the scope area), null before open(). */
    GpuAreaComponent* getScopeArea() const noexcept;

    /** The sidebar, header, readout overlay and scope mouse view; null before open(). */
    LayerPanelComponent* getSidebar() const noexcept;
    ScopeHeaderOverlay* getHeaderOverlay() const noexcept;
    ScopeReadoutOverlay* getReadoutOverlay() const noexcept;
    AggregatorScopeMouseView* getMouseView() const noexcept;
    MeasurementReadoutStrip* getStrip() const noexcept;

    /** Marker clears requested by frames that reached the message thread while alive. */
    int getMarkerClearCount() const noexcept { return markerClears; }

private:
    friend class AggregatorWindowDelegate;
    class Content;

    // GpuViewRenderer [frame thread]
    bool gpuStarted() override;
    void drawFrame (int width, int height, float scale) override;
    void frameFinished() override;
    void gpuStopping() override;

    ScopeFrameInputs frameInputs() const;
    void requestClearAlignMarkers();
    void storeWindowFrame();
    int currentStripHeight() const noexcept;
    void installOverlays();
    void refreshHeaderIfChanged();
    void headerTexts (juce::String& title, juce::String& status, bool& showSumChip) const;
    void installStrip();
    void applyPrefsToComponents (const AggregatorMeasurementPrefs& prefs);
    void publishStripPrefs (const AggregatorMeasurementPrefs& prefs);
    void layoutToWindow();
    int preferredMarkSlotNow() const;
    void moveMarker (int slot, float fraction, float x, float y);
    void copySnapshot (AlignTraceSnapshot& into, AlignSnapshotParts parts) const;
    ScopeTimebaseView copyTimebase() const;
    juce::String hubName (int slot) const;

    //==============================================================================
    // Life
    bool opened = false;

    LumenoidInstanceHub& hub;

    // Frame-thread work: the frame's CPU side, the draw list builder and its GL executor
    ScopeFrame frame;
    LayerScopeRenderer renderer;
    std::unique_ptr<ScopeGlRenderer> glRenderer;

    // The published copy of the frame's time base
    mutable std::mutex layoutMutex;
    ScopeTimebaseView publishedTimebase; // guarded by layoutMutex

    mutable std::mutex snapshotMutex;
    AlignTraceSnapshot alignSnapshot; // guarded by snapshotMutex

    // Measurement: written on the message thread, read by the frame
    std::atomic<bool> compareMode { true };
    std::atomic<bool> publishAlignSnapshot { true };
    std::atomic<std::int32_t> compareA { -1 }, compareB { -1 };
    std::atomic<int> stripHeightPts { kStripHintHeight }; // the strip's preferred height, points
    std::int32_t dragSlot = -1;                           // message thread
    AlignMarkerMap alignMarkers;                          // message thread
    PhaseCorrelationSmoother correlationSmoother;         // message thread
    // Storage kept between the message thread's snapshot copies (refresh, decoration, mouse), so
    // that a warm copy does not allocate and holds snapshotMutex only for the copy.
    AlignTraceSnapshot refreshCopy, decorCopy, mouseCopy;
    int markerClears = 0;                 // message thread
    juce::String shownTitle, shownStatus; // the header as last painted (message thread)
    bool shownSumChip = false;
    std::atomic<bool> markerClearPending { false };

    // View (message thread writes, frame reads)
    mutable std::mutex viewMutex;
    float viewZoom = 1.0f;   // guarded by viewMutex
    double viewCentre = 0.5; // guarded by viewMutex

    // The window and its frame thread (the content is the GPU window's)
    std::unique_ptr<GpuWindow> gpuWindow;
    Content* content = nullptr;
    std::unique_ptr<AggregatorWindowDelegate> delegate;

    AliveToken alive;

    AggregatorWindowController (const AggregatorWindowController&) = delete;
    AggregatorWindowController& operator= (const AggregatorWindowController&) = delete;
};
} // namespace lumenoid
