/*
 * Runs the aggregator window across two threads. On the message thread, open() builds the
 * renderer, components and GPU window and wires their callbacks; mouse, preference and layout
 * handling stay there. The frame thread enters through drawFrame(), which computes a frame from
 * the hub and from settings held in atomics or under viewMutex. Its results go back as two
 * published records, the time base under layoutMutex and the align snapshot under snapshotMutex,
 * which the strip, readout and mouse code copy before use. Calls posted to the message thread
 * carry the alive token, which teardown clears first.
 */
#include "layers/aggregator/view/AggregatorWindowController.h"

#include "layers/aggregator/logic/ReadoutInputAssembly.h"
#include "layers/aggregator/logic/ScopeReadout.h"
#include "layers/aggregator/logic/SidebarLayout.h"
#include "layers/aggregator/view/AggregatorWindowDelegate.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "layers/aggregator/view/LayerPanelComponent.h"
#include "layers/aggregator/view/MeasurementReadoutStrip.h"
#include "layers/aggregator/view/ScopeHeaderOverlay.h"
#include "layers/aggregator/view/ScopeReadoutOverlay.h"
#include "layers/aggregator/view/ScopeGlRenderer.h"
#include "platform/GpuWindow.h"
#include "plugin/hub/HubReader.h"
#include "ui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>

namespace lumenoid
{
namespace
{
constexpr float kScopeClearR = Look::red (Look::kBackground), kScopeClearG = Look::green (Look::kBackground),
                kScopeClearB = Look::blue (Look::kBackground); // the scope's background
const juce::Colour kAggregatorPanelBackground { Look::kBackground };
constexpr double kAggregatorFramesPerSecond = 60.0;
} // namespace

//==============================================================================
/** The window's content: the sidebar column, the measurement strip band and the scope area, the
    GPU area component. The header, the readout overlay and the
    scope mouse view are children of the scope area, so their pixels reach the frame through its
    overlay snapshot. */
class AggregatorWindowController::Content : public juce::Component
{
public:
    // Only the sidebar and strip become children here. Header, readout and mouse view join the GPU
    // area in installOverlays(), once the window has been opened.
    Content (AggregatorDisplaySettings& settings, LumenoidInstanceHub& hub) : sidebar (settings, hub)
    {
        setOpaque (true);
        addAndMakeVisible (sidebar);
        addAndMakeVisible (strip);
    }

    void paint (juce::Graphics& g) override { g.fillAll (kAggregatorPanelBackground); }

    LayerPanelComponent sidebar;
    MeasurementReadoutStrip strip;
    ScopeHeaderOverlay header;
    ScopeReadoutOverlay readout;
    AggregatorScopeMouseView mouseView;
};

//==============================================================================
AggregatorWindowController::AggregatorWindowController (LumenoidInstanceHub& h)
    : hub (h), alive (makeAliveToken())
{
}

AggregatorWindowController::~AggregatorWindowController()
{
    // The window's shared tear-down: alive token cleared, frame thread stopped (after the frame
    // under way; it deletes the GL objects on its own thread), then the JUCE window and content.
    if (alive != nullptr)
        alive->store (false, std::memory_order_release);
    // Cut before the window is released, so the delegate holds no pointer to a controller that is
    // being torn down.
    if (delegate != nullptr)
        delegate->controller = nullptr;
    if (gpuWindow != nullptr)
        gpuWindow->release();
    gpuWindow.reset();
    // content points into the component tree owned by the window, so it is stale as soon as
    // gpuWindow is reset.
    content = nullptr;
    delegate.reset();

    opened = false;
    alive.reset(); // posted calls keep their copy, which now reads false
}

// Ends drawing ahead of destruction while the window and its components stay in place. The alive
// token is made in the constructor and not set again here, so after this call posted work is
// dropped as well.
void AggregatorWindowController::stopFrameThread()
{
    if (alive != nullptr)
        alive->store (false, std::memory_order_release);
    if (gpuWindow != nullptr)
        gpuWindow->stopFrameThread();
}

//==============================================================================
void AggregatorWindowController::open()
{
    // A repeated call is a no-op. After a failed attempt both conditions are false again, so a
    // later call may retry.
    if (opened || gpuWindow != nullptr)
        return;

    // No display: nothing to open (a GL context needs one); the controller stays closed.
    if (! desktopHasScreen())
        return;

    const auto saved = LayerAggregator::windowState();

    // The frame reads these as atomics from its first frame on.
    applyMeasurementPrefs (LayerAggregator::measurementPrefs());

    // Must exist before the window opens: the frame thread calls glRenderer->create() from
    // gpuStarted() without a null check.
    glRenderer = std::make_unique<ScopeGlRenderer>();
    auto ownedContent = std::make_unique<Content> (displaySettings, hub);
    // Ownership moves into the GpuWindow below; this raw pointer stays valid just as long as that
    // window exists.
    content = ownedContent.get();

    GpuWindow::Options options;
    options.title = juce::String::fromUTF8 ("Lumenoid \xc2\xb7 Aggregator");
    options.background = juce::Colours::black;
    options.minWidth = kMinWidth;
    options.minHeight = kMinHeight;
    options.placement = PlacementRules { kMinWidth, kMinHeight, 1100, 720 };
    options.framesPerSecond = kAggregatorFramesPerSecond;
    // The controller passes itself as the renderer, so the window's frame thread calls back into
    // gpuStarted(), drawFrame(), frameFinished() and gpuStopping().
    gpuWindow = std::make_unique<GpuWindow> (static_cast<GpuViewRenderer&> (*this), alive, std::move (ownedContent), options);

    delegate = std::make_unique<AggregatorWindowDelegate> (this);
    // The window callbacks look the delegate up at call time, because both the failure path below
    // and the destructor reset it.
    gpuWindow->onResized = [this] {
        if (delegate != nullptr)
            delegate->windowDidResize();
    };
    gpuWindow->onCloseButton = [this] {
        if (delegate != nullptr)
            delegate->windowShouldClose();
    };

    // The window shows at once; a missing GL context is told in its body, not here.
    if (! gpuWindow->open ({ saved.x, saved.y, saved.w, saved.h }))
    {
        // Undoes the construction in the destructor's order: back pointer, delegate, window, then
        // the raw content pointer. opened is still false, so the accessors return null and
        // hasWindow() reads false.
        delegate->controller = nullptr;
        delegate.reset();
        gpuWindow.reset();
        content = nullptr;
        return;
    }

    // The strip receives its preferences in installStrip() before the layout, which asks it for
    // its preferred height; the readout is filled last, once the components have their bounds.
    opened = true;
    installOverlays();
    installStrip();
    layoutToWindow();
    refreshReadoutStrip();
}

void AggregatorWindowController::installOverlays()
{
    auto& sidebar = content->sidebar;
    // These callbacks let the sidebar ask for the current compare state when it needs it, so no
    // second copy has to be kept in step.
    sidebar.isPickMode = [this] { return compareMode.load (std::memory_order_acquire); };
    sidebar.pickIndexOf = [] (int slot) { return LayerAggregator::comparePickIndexOf (slot); };
    sidebar.onRowPicked = [] (int slot) { LayerAggregator::pickCompareRow (slot); };
    // The sidebar's tick doubles as the controller's regular message-thread work: it keeps the
    // compare pair valid and picks up header changes that the frame thread has published.
    sidebar.onTick = [this] {
        LayerAggregator::keepComparePairValid (hub);
        refreshHeaderIfChanged();
    };

    auto& header = content->header;
    header.getHeaderTexts = [this] (juce::String& title, juce::String& status, bool& chip) { headerTexts (title, status, chip); };

    auto& readout = content->readout;
    readout.getTimebase = [this] { return getPublishedTimebase(); };
    // The whole read, zoom and write back happens under viewMutex, because frameInputs() reads
    // zoom and centre as a pair. With separate locks a frame could combine the new zoom with the
    // old centre and jump.
    readout.onZoom = [this] (float factor, double anchor) {
        const std::lock_guard<std::mutex> lock (viewMutex);
        ScopeViewState v { viewZoom, viewCentre };
        v.zoomBy (factor, anchor);
        viewZoom = v.zoom;
        viewCentre = v.centre;
    };
    // Panning writes back the centre alone; the zoom is loaded because the view state needs it to
    // work out the move.
    readout.onPan = [this] (double delta) {
        const std::lock_guard<std::mutex> lock (viewMutex);
        ScopeViewState v { viewZoom, viewCentre };
        v.panBy (delta);
        viewCentre = v.centre;
    };
    readout.onResetView = [this] {
        const std::lock_guard<std::mutex> lock (viewMutex);
        viewZoom = 1.0f;
        viewCentre = 0.5;
    };
    readout.getAlignDecor = [this] (float frac) { return buildAlignDecor (frac); };
    // Set here because content was still null when open() called applyMeasurementPrefs(), so
    // applyPrefsToComponents() returned without touching the overlays.
    const auto scenario = LayerAggregator::measurementPrefs().scenario;
    readout.showTimingReadout = scenario == MeasurementScenario::Timing;
    readout.showAlignDecor = scenario == MeasurementScenario::Align;

    // Each event of the mouse view is posted with the alive token, as a native view's would be.
    auto& mouse = content->mouseView;
    mouse.onDown = [this] (float x, float y) { callAsyncWhileAlive (alive, [this, x, y] { scopeMouseDownFromNative (x, y); }); };
    mouse.onDrag = [this] (float x, float y) { callAsyncWhileAlive (alive, [this, x, y] { scopeMouseDragFromNative (x, y); }); };
    mouse.onUp = [this] (float x, float y) { callAsyncWhileAlive (alive, [this, x, y] { scopeMouseUpFromNative (x, y); }); };
    mouse.onMoved = [this] (float x, float y, bool inside) { callAsyncWhileAlive (alive, [this, x, y, inside] { scopeMouseMovedFromNative (x, y, inside); }); };
    mouse.onWheel = [this] (float x, float y, float dx, float dy) { callAsyncWhileAlive (alive, [this, x, y, dx, dy] { scopeMouseWheelFromNative (x, y, dx, dy); }); };
    mouse.onMagnify = [this] (float x, float y, float scale) { callAsyncWhileAlive (alive, [this, x, y, scale] { scopeMagnifyFromNative (x, y, scale); }); };

    // The overlays lie over the scope area in this order; the mouse view has no size until the
    // first layout pass, so until then the readout overlay takes the pointer itself.
    if (auto* area = gpuWindow->getArea())
    {
        area->addAndMakeVisible (header);
        area->addAndMakeVisible (readout);
        mouse.setBounds ({});
        area->addAndMakeVisible (mouse);
        readout.toFront (false);
    }
}

// Combines a locked copy of the published time base with slot counts taken from the hub at this
// moment. The header's own callback and refreshHeaderIfChanged() both use it, so the comparison
// works on the same texts that are drawn.
void AggregatorWindowController::headerTexts (juce::String& title, juce::String& status, bool& showSumChip) const
{
    ScopeTimebaseView tb;
    {
        const std::lock_guard<std::mutex> lock (layoutMutex);
        tb = publishedTimebase;
    }
    int active = 0, visible = 0;
    const HubReader reader (hub);
    reader.forEachActiveSlot ([&] (int slot) {
        ++active;
        // Hidden slots still count as active: five active slots with two hidden read "3 / 5
        // visible".
        visible += reader.isShownInLayers (slot) ? 1 : 0;
    });
    const bool haveSidebar = content != nullptr;
    const auto texts = ScopeHeaderTexts::make (tb.hasTraces, tb.frozen, tb.bpm, tb.visibleBeats, haveSidebar,
                                               haveSidebar && content->sidebar.getMode() == LayerDisplayMode::Lanes,
                                               haveSidebar && content->sidebar.isSumOn(), active, visible);
    title = juce::String::fromUTF8 (texts.title.c_str());
    status = juce::String::fromUTF8 (texts.status.c_str());
    showSumChip = texts.showSumChip;
}

void AggregatorWindowController::refreshHeaderIfChanged()
{
    // The header repaints only when what it shows changed: every repaint of a scope overlay is a
    // new overlay snapshot for the frame thread.
    if (content == nullptr)
        return;
    juce::String title, status;
    bool chip = false;
    headerTexts (title, status, chip);
    if (title == shownTitle && status == shownStatus && chip == shownSumChip)
        return;
    // Remembered for the next comparison. The title holds the span in whole milliseconds, so a
    // tempo drift that rounds to the same number costs no repaint.
    shownTitle = title;
    shownStatus = status;
    shownSumChip = chip;
    content->header.repaint();
}

void AggregatorWindowController::applyDisplayControls (int mode, bool sum, int bars)
{
    if (content == nullptr)
        return;
    // Any mode other than 1 selects overlay, and the current freeze state is handed back so that
    // this call leaves it as it is.
    content->sidebar.applyDisplay (mode == 1 ? LayerDisplayMode::Lanes : LayerDisplayMode::Overlay, sum,
                                   content->sidebar.isFrozen(), bars);
}

// This and the four accessors below return null before a successful open() and during teardown.
// The pointers lead into the window's content, so callers must not keep them beyond the window's
// life.
LayerPanelComponent* AggregatorWindowController::getSidebar() const noexcept { return content != nullptr ? &content->sidebar : nullptr; }
ScopeHeaderOverlay* AggregatorWindowController::getHeaderOverlay() const noexcept { return content != nullptr ? &content->header : nullptr; }
ScopeReadoutOverlay* AggregatorWindowController::getReadoutOverlay() const noexcept { return content != nullptr ? &content->readout : nullptr; }
AggregatorScopeMouseView* AggregatorWindowController::getMouseView() const noexcept { return content != nullptr ? &content->mouseView : nullptr; }
MeasurementReadoutStrip* AggregatorWindowController::getStrip() const noexcept { return content != nullptr ? &content->strip : nullptr; }

void AggregatorWindowController::installStrip()
{
    auto& strip = content->strip;
    // Loaded before onPrefsChanged is attached, so this first setPrefs() cannot write the
    // preferences back to where they came from.
    strip.setPrefs (LayerAggregator::measurementPrefs());
    strip.onPrefsChanged = [] (const AggregatorMeasurementPrefs& p) { LayerAggregator::setMeasurementPrefs (p); };
    // The polarity lives in the hub, not in the strip: it is written there first, and the refresh
    // then reads it back for the new readout.
    strip.onFlipLane = [this] (int slot, bool inverted) {
        hub.setPolarityInverted (slot, inverted);
        refreshReadoutStrip();
    };
    strip.onRefreshRequest = [this] { refreshReadoutStrip(); };
    strip.onClearMarks = [this] { clearAlignMarkers(); };
    // Edits a copy of the strip's preferences and publishes it whole. Snapping takes effect the
    // next time moveMarker() runs.
    strip.onSnapChanged = [this] (bool on) {
        auto p = content->strip.getPrefs();
        p.alignSnapLowEnd = on;
        publishStripPrefs (p);
    };
    // Unlike the snap switch this refreshes at once, because the mark slot goes into the readout
    // model.
    strip.onMarkSlot = [this] (int slot) {
        auto p = content->strip.getPrefs();
        p.alignMarkSlot = slot;
        publishStripPrefs (p);
        refreshReadoutStrip();
    };
    strip.onHeightChanged = [this] { layoutToWindow(); };
    strip.setVisible (true);
}

// Updates the strip and then calls its change callback by hand, so that edits made by the
// controller are stored through the same route as the strip's own.
void AggregatorWindowController::publishStripPrefs (const AggregatorMeasurementPrefs& p)
{
    content->strip.setPrefs (p);
    if (content->strip.onPrefsChanged)
        content->strip.onPrefsChanged (p);
}

// Safe to call at any stage of the window's life: a closed window returns here, a hidden one in
// layoutScopeOverlays().
void AggregatorWindowController::layoutToWindow()
{
    if (gpuWindow == nullptr || ! gpuWindow->isOpen())
        return;
    const auto r = gpuWindow->getContentRect();
    layoutScopeOverlays (r.w, r.h);
}

juce::String AggregatorWindowController::hubName (int slot) const
{
    return juce::String::fromUTF8 (hub.getName (slot).c_str());
}

ScopeTimebaseView AggregatorWindowController::copyTimebase() const
{
    const std::lock_guard<std::mutex> lock (layoutMutex);
    return publishedTimebase;
}

// Copies the requested parts into a buffer the caller keeps. Refresh, decor and mouse handling use
// a buffer of their own, so one does not overwrite what another is working from, and the frame
// thread waits on the lock just for the copying.
void AggregatorWindowController::copySnapshot (AlignTraceSnapshot& into, AlignSnapshotParts parts) const
{
    const std::lock_guard<std::mutex> lock (snapshotMutex);
    copyAlignSnapshot (alignSnapshot, into, parts);
}

int AggregatorWindowController::preferredMarkSlotNow() const
{
    const auto p = LayerAggregator::measurementPrefs();
    return preferredMarkSlot (p.alignMarkSlot, p.compareA);
}

//==============================================================================
void AggregatorWindowController::refreshReadoutStrip()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (content == nullptr || gpuWindow == nullptr || ! gpuWindow->isShowing())
        return;
    auto& strip = content->strip;
    const auto& prefs = strip.getPrefs();

    ReadoutSources src;
    src.scenario = prefs.scenario;
    src.daw = prefs.daw;
    // Read once and reused for completeReadoutModel() below, so the model agrees with itself about
    // frozen or live even if a frame is published in between.
    src.frozen = copyTimebase().frozen;
    src.hubName = [this] (int slot) { return hubName (slot); };
    src.polarityInverted = [this] (int slot) { return HubReader (hub).isPolarityInverted (slot); };

    // Only what the readout reads: the pick's header fields, slots and colours, and in PHASE the
    // two signed low-pass column vectors.
    AlignSnapshotParts parts;
    parts.lowPassPeaks = prefs.scenario == MeasurementScenario::Phase;
    copySnapshot (refreshCopy, parts);

    // Assembles the input from the copied snapshot and the markers, then builds the model from it.
    // The correlation smoother is a member, so its state carries over from one refresh to the
    // next.
    auto model = buildScenarioReadout (assembleScenarioReadoutInput (src, refreshCopy, alignMarkers, correlationSmoother,
                                                                     juce::Time::getMillisecondCounter()));
    completeReadoutModel (model, copyTimebase().mode, src.frozen, prefs.alignMarkSlot);
    strip.setModel (model);

    // The readout overlay draws the markers' decor, so it has to follow the strip in this
    // scenario; in others the repaint would cost an overlay snapshot for nothing.
    if (prefs.scenario == MeasurementScenario::Align)
        content->readout.repaint();
    // Comes after setModel(), because the layout asks the strip for its preferred height and moves
    // the scope area to match.
    layoutToWindow();
}

// Reached from the readout overlay through getAlignDecor. Time base and snapshot are copied under
// different locks, one after the other, so the two may stem from neighbouring frames.
AlignScopeDecor AggregatorWindowController::buildAlignDecor (float hoverFraction)
{
    copySnapshot (decorCopy, {});
    return buildAlignScopeDecor (
        decorCopy, copyTimebase(), alignMarkers, [this] (int slot) { return hubName (slot); },
        hoverFraction);
}

//==============================================================================
void AggregatorWindowController::scopeMouseDownFromNative (float x, float y)
{
    if (content == nullptr || content->strip.getPrefs().scenario != MeasurementScenario::Align)
        return;
    // Markers are set on a frozen capture alone: on a live trace the same fraction of the plot
    // would stand for different samples in the next frame.
    const auto tb = copyTimebase();
    if (! tb.frozen)
        return;

    // Envelopes for snapping, peaks for resolving an overlay click.
    copySnapshot (mouseCopy, { true, true, false });
    const auto down = decideAlignMouseDown (tb, mouseCopy, alignMarkers, preferredMarkSlotNow(), x, y);
    // Grabbing an existing marker just records its slot, so a click without movement leaves it in
    // place. Placing one sets it at the click and starts a drag with the same press.
    if (down.kind == AlignMouseDown::Kind::Grab)
    {
        dragSlot = down.slot;
        return;
    }
    if (down.kind != AlignMouseDown::Kind::Place)
        return;
    dragSlot = down.slot;
    moveMarker (down.slot, down.fraction, x, y);
}

// Expects the caller to have refilled mouseCopy for this event, as the mouse-down and drag
// handlers do. The hover point is moved along with the marker, so the readout follows the pointer
// during a drag.
void AggregatorWindowController::moveMarker (int slot, float fraction, float x, float y)
{
    // Snaps at every step when the option is on; mouseCopy holds the envelopes it snaps to.
    setMarkerAtHubSlot (alignMarkers, slot, fraction, content->strip.getPrefs().alignSnapLowEnd, mouseCopy);
    content->readout.setHoverPoint ({ x, y }, true);
    refreshReadoutStrip();
    content->readout.repaint();
}

void AggregatorWindowController::scopeMouseDragFromNative (float x, float y)
{
    // A negative dragSlot means that no drag is running, for instance because the press hit
    // neither a marker nor a place for one, or because the markers were cleared since.
    if (dragSlot < 0 || content == nullptr)
        return;
    const auto tb = copyTimebase();
    // Unfreezing during a drag halts the marker but keeps dragSlot, so the drag can resume if the
    // scope is frozen again before the release.
    if (! tb.frozen)
        return;
    copySnapshot (mouseCopy, { true, true, false });
    const auto hit = scopePlotHitTest (tb, mouseCopy, alignMarkers, preferredMarkSlotNow(), x, y);
    // A pointer outside the plot leaves the marker at its last position instead of pulling it to
    // the edge.
    if (! hit.hit)
        return;
    // Uses the slot taken at the press, not the lane under the pointer, so dragging across lanes
    // keeps moving the same marker.
    moveMarker (dragSlot, hit.fraction, x, y);
}

void AggregatorWindowController::scopeMouseUpFromNative (float, float) { dragSlot = -1; }

void AggregatorWindowController::scopeMouseMovedFromNative (float x, float y, bool inside)
{
    if (content != nullptr)
        content->readout.nativeMoved (x, y, inside);
}

void AggregatorWindowController::scopeMouseWheelFromNative (float x, float y, float dx, float dy)
{
    if (content != nullptr)
        content->readout.nativeWheel (x, y, dx, dy);
}

void AggregatorWindowController::scopeMagnifyFromNative (float x, float y, float scale)
{
    if (content != nullptr)
        content->readout.nativeMagnify (x, y, scale);
}

bool AggregatorWindowController::hasFailed() const noexcept { return gpuWindow != nullptr && gpuWindow->hasFailed(); }

// A hidden window still counts as open, which setVisible() relies on to show it again;
// isWindowVisible() asks whether it is showing.
bool AggregatorWindowController::hasWindow() const noexcept { return gpuWindow != nullptr && gpuWindow->isOpen(); }

GpuView* AggregatorWindowController::getGpuView() const noexcept { return gpuWindow != nullptr ? gpuWindow->getView() : nullptr; }

LayerWindow* AggregatorWindowController::getWindow() const noexcept { return gpuWindow != nullptr ? gpuWindow->getWindow() : nullptr; }

GpuAreaComponent* AggregatorWindowController::getScopeArea() const noexcept { return gpuWindow != nullptr ? gpuWindow->getArea() : nullptr; }

bool AggregatorWindowController::isWindowVisible() const { return gpuWindow != nullptr && gpuWindow->isShowing(); }

void AggregatorWindowController::setVisible (bool visible)
{
    if (gpuWindow == nullptr || ! gpuWindow->isOpen())
        return;

    if (visible)
    {
        // Must come first: layoutScopeOverlays() and refreshReadoutStrip() both return early while
        // the window is not showing, so the opposite order would leave stale bounds and readings.
        gpuWindow->show();
        layoutToWindow();
        if (content != nullptr)
            content->strip.updateRefreshTimer (true);
        refreshReadoutStrip();
        return;
    }
    if (content != nullptr)
    {
        // Clears the hover point and stops the strip's refresh timer before hiding, so no hover
        // mark is left for the next show and no timed refresh runs for a hidden window.
        content->readout.setHoverPoint ({}, false);
        content->strip.updateRefreshTimer (false);
    }
    gpuWindow->hide();
}

void AggregatorWindowController::bringToFront()
{
    if (gpuWindow != nullptr)
        gpuWindow->bringToFront();
}

AggregatorWindowState AggregatorWindowController::currentWindowFrame() const
{
    if (gpuWindow == nullptr || ! gpuWindow->isOpen())
        return {};
    // The same four content values that open() passes to the window, so a stored frame restores to
    // the same place and size.
    const auto r = gpuWindow->getContentRect();
    return { r.x, r.y, r.w, r.h };
}

// Meant for a window that is still open: a closed one gives a default state, which would replace
// the stored frame.
void AggregatorWindowController::storeWindowFrame() { LayerAggregator::setWindowState (currentWindowFrame()); }

// Publishes the preferences in two stages: the atomics at once, for the next frame, and the
// components on the message thread. Align and Phase both need the snapshot from the frame thread,
// while compare mode belongs to Align alone.
void AggregatorWindowController::applyMeasurementPrefs (const AggregatorMeasurementPrefs& p)
{
    compareMode.store (p.scenario == MeasurementScenario::Align, std::memory_order_release);
    publishAlignSnapshot.store (p.scenario == MeasurementScenario::Align || p.scenario == MeasurementScenario::Phase,
                                std::memory_order_release);
    compareA.store (p.compareA, std::memory_order_release);
    compareB.store (p.compareB, std::memory_order_release);
    LayerAggregator::repairAlignMarkSlot();

    // A host may restore its state on another thread: the components follow on the message thread.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    // Without a message manager, or on another thread, the update is posted. The lambda holds its
    // own copy of p, since the caller's reference may be gone by the time it runs.
    if (mm != nullptr && mm->isThisTheMessageThread())
        applyPrefsToComponents (p);
    else
        callAsyncWhileAlive (alive, [this, p] { applyPrefsToComponents (p); });
}

void AggregatorWindowController::applyPrefsToComponents (const AggregatorMeasurementPrefs& p)
{
    if (content == nullptr)
        return;
    content->readout.showTimingReadout = p.scenario == MeasurementScenario::Timing;
    content->readout.showAlignDecor = p.scenario == MeasurementScenario::Align;
    content->readout.repaint();
    content->strip.setPrefs (p);
    // Keeps the refresh timer off for a hidden window whatever scenario was just set;
    // setVisible(true) turns it on.
    if (gpuWindow == nullptr || ! gpuWindow->isShowing())
        content->strip.updateRefreshTimer (false);
    layoutToWindow();
    refreshReadoutStrip();
}

int AggregatorWindowController::currentStripHeight() const noexcept
{
    return stripHeightPts.load (std::memory_order_acquire);
}

void AggregatorWindowController::layoutScopeOverlays (int width, int height)
{
    if (gpuWindow == nullptr || ! gpuWindow->isShowing() || content == nullptr)
        return;

    // The strip's height (at the width it is given) is the one strip value the frame reads.
    stripHeightPts.store (content->strip.preferredHeightFor (AggregatorLayout::scopeColumnWidth (width)), std::memory_order_release);
    // The scope column's width follows from the window width alone, so the strip's height could be
    // worked out above, before the split that depends on it.
    const auto split = AggregatorLayout::split (width, height, currentStripHeight());
    const auto bounds = [] (const PtRect& r) { return juce::Rectangle<int> (r.x, r.y, r.w, r.h); };

    // JUCE counts y downwards: the strip is the band along the top of the scope column and the
    // scope area lies below it.
    content->sidebar.setBounds (bounds (split.sidebar));
    content->strip.setBounds (bounds (split.strip));
    if (auto* area = gpuWindow->getArea())
        area->setBounds (bounds (split.scope)); // the GPU layer follows

    // Header and readout cover the scope area; the mouse view lies on the same rectangle in front
    // of them, with the readout's cursor (JUCE shows the cursor of the component under the pointer).
    const juce::Rectangle<int> scopeArea (0, 0, split.scope.w, split.scope.h);
    // The three overlays are children of the GPU area, so their rectangle starts at (0, 0) and not
    // at the split's scope position.
    content->header.setBounds (scopeArea);
    content->readout.setBounds (scopeArea);
    content->mouseView.setBounds (scopeArea);
    content->mouseView.gateExclusion = {};
    content->mouseView.setMouseCursor (content->readout.currentCursor());
    // Reverses the order set in installOverlays(): now that the mouse view has a size, it takes
    // the pointer instead of the readout overlay.
    content->mouseView.toFront (false);

    if (! split.scope.isEmpty())
    {
        // Refits the plot fields right after a resize, so hit tests made before the next frame
        // already use the new size. The frame thread writes the same record, hence the lock.
        const std::lock_guard<std::mutex> lock (layoutMutex);
        fillScopePlotLayout (publishedTimebase, (float) split.scope.w, (float) split.scope.h);
    }
}

//==============================================================================
ScopeTimebaseView AggregatorWindowController::getPublishedTimebase() const
{
    const std::lock_guard<std::mutex> lock (layoutMutex);
    return publishedTimebase;
}

// Returns a full copy, unlike copySnapshot(), which takes just the requested parts.
AlignTraceSnapshot AggregatorWindowController::getAlignSnapshot() const
{
    const std::lock_guard<std::mutex> lock (snapshotMutex);
    return alignSnapshot;
}

void AggregatorWindowController::setView (float zoom, double centre)
{
    const std::lock_guard<std::mutex> lock (viewMutex);
    // Both values change under one lock. At zoom 4 and centre 0.5 the frame shows the window from
    // 0.375 to 0.625.
    viewZoom = juce::jlimit (1.0f, 4096.0f, zoom);
    viewCentre = juce::jlimit (0.0, 1.0, centre);
}

void AggregatorWindowController::requestClearAlignMarkers()
{
    // [frame thread] One pending request at a time; the clearing runs on the message thread.
    if (markerClearPending.exchange (true, std::memory_order_acq_rel))
        return;
    // If the call could not be posted, the flag has to drop here; left set, it would block later
    // requests.
    if (! callAsyncWhileAlive (alive, [this] { clearAlignMarkers(); }))
        markerClearPending.store (false, std::memory_order_release);
}

// The pending flag drops before the markers are cleared, so a frame that asks for another clearing
// in the meantime can post it.
void AggregatorWindowController::clearAlignMarkers()
{
    JUCE_ASSERT_MESSAGE_THREAD
    markerClearPending.store (false, std::memory_order_release);
    alignMarkers.clear();
    // Ends a running drag too, or its next movement would set a marker again straight after the
    // clearing.
    dragSlot = -1;
    ++markerClears;
    if (content != nullptr)
        content->readout.repaint();
    refreshReadoutStrip();
}

//==============================================================================
bool AggregatorWindowController::gpuStarted() { return glRenderer->create(); }

// Releases the GL objects on the frame thread that made them; the renderer object itself stays
// with the controller.
void AggregatorWindowController::gpuStopping() { glRenderer->release(); }

void AggregatorWindowController::frameFinished() { glRenderer->frameSubmitted(); }

ScopeFrameInputs AggregatorWindowController::frameInputs() const
{
    // [frame thread] Copies of what the message thread keeps current; no component is read.
    ScopeFrameInputs in;
    in.hasSidebar = true; // displaySettings are the sidebar column's settings (its defaults until it writes them)
    // The atomics are loaded one by one, so a frame may catch a change halfway, such as a new
    // compareA with the old compareB; the following frame has both. Zoom and centre, which must
    // match, share a lock instead.
    in.mode = displaySettings.mode.load (std::memory_order_acquire);
    in.sum = displaySettings.sum.load (std::memory_order_acquire);
    in.freeze = displaySettings.freeze.load (std::memory_order_acquire);
    in.bars = displaySettings.bars.load (std::memory_order_acquire);
    {
        const std::lock_guard<std::mutex> lock (viewMutex);
        in.viewZoom = viewZoom;
        in.viewCentre = viewCentre;
    }
    in.compareMode = compareMode.load (std::memory_order_acquire);
    in.publishAlignSnapshot = publishAlignSnapshot.load (std::memory_order_acquire);
    in.compareA = compareA.load (std::memory_order_acquire);
    in.compareB = compareB.load (std::memory_order_acquire);
    in.stripHeightPts = (float) stripHeightPts.load (std::memory_order_acquire);
    return in;
}

void AggregatorWindowController::drawFrame (int tw, int th, float s)
{
    // GpuView has checked `alive`, the visibility and the drawable before calling.
    const auto in = frameInputs();
    // The computation runs outside the controller's locks; they are taken afterwards, briefly, to
    // publish its results.
    frame.compute (hub, in);
    if (frame.shouldClearAlignMarkers())
        requestClearAlignMarkers();
    if (frame.hasAlignSnapshot())
    {
        const std::lock_guard<std::mutex> lock (snapshotMutex);
        // Swapping holds the lock for a moment instead of for a whole copy and lets both sides
        // reuse their buffers.
        std::swap (alignSnapshot, frame.getAlignSnapshot()); // the frame refills its copy next time
    }

    // The drawable is the scope area of the window's split (the GPU layer covers it alone): the
    // plot is laid out in it and the list drawn at (0, 0) across the whole of it.
    const float pointsPerPixel = 1.0f / (s > 0.0f ? s : 1.0f);
    // tw and th are pixels, while the plot fields are in points: 1600 pixels at a scale of 2 give
    // 800 points. A scale of 0 or below counts as 1.
    const float areaW = (float) tw, areaH = (float) th;
    const bool drawable = areaW > 1.0f && areaH > 1.0f;
    {
        const std::lock_guard<std::mutex> lock (layoutMutex);
        // Replaces the whole record, plot fields included, so the layout is filled in again under
        // the same lock; otherwise readers could see a new time base without its plot.
        publishedTimebase = frame.getTimebase();
        fillScopePlotLayout (publishedTimebase, areaW * pointsPerPixel, areaH * pointsPerPixel);
    }

    // Clears even when nothing can be drawn, so an empty scope shows its background and not an
    // earlier image.
    ScopeGlRenderer::clear (tw, th, kScopeClearR, kScopeClearG, kScopeClearB, 1.0f);
    // The list is built in pixels and executed just when buildDrawList() returns true.
    if (drawable
        && renderer.buildDrawList (0.0f, 0.0f, areaW, areaH, frame.getDrawTraces(), frame.getGridLines(), frame.getMode(), s))
        glRenderer->execute (renderer, tw, th);
}
} // namespace lumenoid
