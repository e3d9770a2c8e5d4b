#include "layers/aggregator/view/AggregatorWindowController.h"

#include "layers/aggregator/view/AggregatorWindowDelegate.h"
#include "layers/aggregator/view/LayerAggregator.h"
#include "layers/aggregator/view/ScopeGlRenderer.h"
#include "platform/LayerWindow.h"
#include "ui/Look.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>

namespace lumenoid
{
namespace
{
constexpr float kClearR = Look::red (Look::kBackground), kClearG = Look::green (Look::kBackground),
                kClearB = Look::blue (Look::kBackground); // the scope's background
const juce::Colour kPanelBackground { Look::kBackground };
constexpr int kAttachTimeoutMs = 5000; // context creation in software GL takes well under this
constexpr double kFramesPerSecond = 60.0;
} // namespace

//==============================================================================
/** The window's content: the sidebar column and the strip band are placeholders until their
    components exist; the scope area is the GPU area component. */
class AggregatorWindowController::Content : public juce::Component
{
public:
    Content()
    {
        setOpaque (true);
        addAndMakeVisible (sidebar);
        addAndMakeVisible (strip);
    }

    void paint (juce::Graphics& g) override { g.fillAll (kPanelBackground); }

    juce::Component sidebar, strip;
};

//==============================================================================
AggregatorWindowController::AggregatorWindowController (LumenoidInstanceHub& h)
    : hub (h), alive (makeAliveToken())
{
}

AggregatorWindowController::~AggregatorWindowController()
{
    // 1. Nothing posted earlier may touch this controller any more.
    if (alive != nullptr)
        alive->store (false, std::memory_order_release);

    // 2. Stop the frame thread and wait for a frame under way; the thread releases its GL context
    //    and the child window before the JUCE window below goes.
    stopFrameThread();

    // 3. The window, its delegate detached first, then the scope area and the content.
    if (window != nullptr)
    {
        window->onCloseButton = nullptr;
        window->onResized = nullptr;
        window->onMoved = nullptr;
        window->onDidLeaveFullScreen = nullptr;
    }
    if (delegate != nullptr)
        delegate->controller = nullptr;
    if (window != nullptr)
    {
        window->hide();
        window->setContent (nullptr);
    }
    window.reset();
    delegate.reset();
    gpuView.reset(); // removes the scope area from the content
    content.reset();

    opened = false;
    alive.reset(); // posted calls keep their copy, which now reads false
}

void AggregatorWindowController::stopFrameThread()
{
    if (alive != nullptr)
        alive->store (false, std::memory_order_release);
    if (gpuView != nullptr)
        gpuView->stop();
}

//==============================================================================
void AggregatorWindowController::open()
{
    if (opened || window != nullptr)
        return;

    // No display: nothing to open (a GL context needs one); the controller stays closed.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        return;

    const auto saved = LayerAggregator::windowState();

    glRenderer = std::make_unique<ScopeGlRenderer>();
    gpuView = std::make_unique<GpuView> (static_cast<GpuViewRenderer&> (*this), alive, kFramesPerSecond);
    content = std::make_unique<Content>();
    content->addAndMakeVisible (gpuView->getArea());

    window = std::make_unique<LayerWindow> (juce::String::fromUTF8 ("Lumenoid \xc2\xb7 Aggregator"),
                                            juce::Colours::black, kMinWidth, kMinHeight);
    window->setContent (content.get());

    delegate = std::make_unique<AggregatorWindowDelegate> (this);
    window->onResized = [this]
    {
        if (delegate != nullptr)
            delegate->windowDidResize();
    };
    window->onMoved = [this]
    {
        if (delegate != nullptr)
            delegate->windowDidMove();
    };
    window->onCloseButton = [this]
    {
        if (delegate != nullptr)
            delegate->windowShouldClose();
    };

    window->open ({ saved.x, saved.y, saved.w, saved.h }, PlacementRules { kMinWidth, kMinHeight, 1100, 720 });

    opened = true;
    applyMeasurementPrefs (LayerAggregator::measurementPrefs());
    const auto r = window->getContentRect();
    layoutScopeOverlays (r.w, r.h);

    // Last step: the frame thread starts only once every child exists. Without a GL context the
    // window is taken down again and the controller stays closed for good.
    if (! gpuView->start (window->getNativeWindowId(), kAttachTimeoutMs))
    {
        window->onResized = nullptr;
        window->onMoved = nullptr;
        window->onCloseButton = nullptr;
        delegate->controller = nullptr;
        window->hide();
        window->setContent (nullptr);
        window.reset();
        delegate.reset();
        gpuView.reset();
        content.reset();
        opened = false;
    }
}

bool AggregatorWindowController::isWindowVisible() const { return window != nullptr && window->isShowing(); }

void AggregatorWindowController::setVisible (bool visible)
{
    if (window == nullptr)
        return;

    if (visible)
    {
        window->show();
        const auto r = window->getContentRect();
        layoutScopeOverlays (r.w, r.h);
        if (gpuView != nullptr)
            gpuView->setActive (true);
        return;
    }

    // Hidden: the frame thread stops drawing before the window goes, and sleeps until shown.
    if (gpuView != nullptr)
        gpuView->setActive (false);
    window->hide();
    if (gpuView != nullptr)
        gpuView->updateGeometry(); // unmaps the child window
}

void AggregatorWindowController::bringToFront()
{
    if (window != nullptr)
        window->bringToFront();
}

AggregatorWindowState AggregatorWindowController::currentWindowFrame() const
{
    if (window == nullptr)
        return {};
    const auto r = window->getContentRect();
    return { r.x, r.y, r.w, r.h };
}

void AggregatorWindowController::storeWindowFrame() { LayerAggregator::setWindowState (currentWindowFrame()); }

void AggregatorWindowController::applyMeasurementPrefs (const AggregatorMeasurementPrefs& p)
{
    compareMode.store (p.scenario == MeasurementScenario::Align, std::memory_order_release);
    publishAlignSnapshot.store (p.scenario == MeasurementScenario::Align || p.scenario == MeasurementScenario::Phase,
                                std::memory_order_release);
    compareA.store (p.compareA, std::memory_order_release);
    compareB.store (p.compareB, std::memory_order_release);
    LayerAggregator::repairAlignMarkSlot();

    if (window != nullptr)
    {
        const auto r = window->getContentRect();
        layoutScopeOverlays (r.w, r.h);
    }
}

int AggregatorWindowController::currentStripHeight() const noexcept
{
    return stripHeightPts.load (std::memory_order_acquire);
}

void AggregatorWindowController::layoutScopeOverlays (int width, int height)
{
    if (window == nullptr || ! window->isShowing() || content == nullptr)
        return;

    const int stripHeight = currentStripHeight();
    const int scopeWidth = width >= kSidebarWidth + 1 ? width - kSidebarWidth : 0;
    const int scopeHeight = height - stripHeight > 0 ? height - stripHeight : 0;

    // JUCE counts y downwards: the strip is the band along the top of the scope column and the
    // scope area lies below it.
    content->sidebar.setBounds (0, 0, kSidebarWidth, std::max (0, height));
    content->strip.setBounds (kSidebarWidth, 0, scopeWidth, stripHeight);
    if (gpuView != nullptr)
    {
        gpuView->getArea().setBounds (kSidebarWidth, stripHeight, scopeWidth, scopeHeight);
        gpuView->updateGeometry();
    }

    if (scopeWidth != 0 && height - stripHeight > 0)
    {
        const std::lock_guard<std::mutex> lock (layoutMutex);
        fillScopePlotLayout (publishedTimebase, (float) scopeWidth, (float) scopeHeight);
    }
}

//==============================================================================
ScopeTimebaseView AggregatorWindowController::getPublishedTimebase() const
{
    const std::lock_guard<std::mutex> lock (layoutMutex);
    return publishedTimebase;
}

AlignTraceSnapshot AggregatorWindowController::getAlignSnapshot() const
{
    const std::lock_guard<std::mutex> lock (snapshotMutex);
    return alignSnapshot;
}

void AggregatorWindowController::setView (float zoom, double centre)
{
    const std::lock_guard<std::mutex> lock (viewMutex);
    viewZoom = juce::jlimit (1.0f, 4096.0f, zoom);
    viewCentre = juce::jlimit (0.0, 1.0, centre);
}

void AggregatorWindowController::requestClearAlignMarkers()
{
    // [frame thread] One pending request at a time; the clearing runs on the message thread.
    if (markerClearPending.exchange (true, std::memory_order_acq_rel))
        return;
    if (! callAsyncWhileAlive (alive, [this] { clearAlignMarkers(); }))
        markerClearPending.store (false, std::memory_order_release);
}

void AggregatorWindowController::clearAlignMarkers()
{
    markerClearPending.store (false, std::memory_order_release);
    dragSlot = -1;
    ++markerClears;
}

//==============================================================================
bool AggregatorWindowController::gpuStarted() { return glRenderer->create(); }

void AggregatorWindowController::gpuStopping() { glRenderer->release(); }

void AggregatorWindowController::frameFinished() { glRenderer->frameSubmitted(); }

ScopeFrameInputs AggregatorWindowController::frameInputs() const
{
    // [frame thread] Copies of what the message thread keeps current; no component is read.
    ScopeFrameInputs in;
    in.hasSidebar = true; // displaySettings are the sidebar column's settings (its defaults until it writes them)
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
    frame.compute (hub, in);
    if (frame.shouldClearAlignMarkers())
        requestClearAlignMarkers();
    if (frame.hasAlignSnapshot())
    {
        const std::lock_guard<std::mutex> lock (snapshotMutex);
        std::swap (alignSnapshot, frame.getAlignSnapshot()); // the frame refills its copy next time
    }

    // The drawable is the scope area alone: the sidebar and the strip are JUCE components beside
    // it. The frame places the scope in the whole content, so hand it that size and draw at (0, 0).
    const int contentW = tw + (int) std::lround ((float) kSidebarWidth * s);
    const int contentH = th + (int) std::lround (in.stripHeightPts * s);
    const auto area = frame.placeScope (contentW, contentH, s);
    {
        const std::lock_guard<std::mutex> lock (layoutMutex);
        publishedTimebase = frame.getTimebase();
    }

    ScopeGlRenderer::clear (tw, th, kClearR, kClearG, kClearB, 1.0f);
    if (area.drawable
        && renderer.buildDrawList (0.0f, 0.0f, area.width, area.height, frame.getDrawTraces(), frame.getGridLines(), frame.getMode(), s))
        glRenderer->execute (renderer.getVertices(), renderer.getItems(), tw, th);
}
} // namespace lumenoid
