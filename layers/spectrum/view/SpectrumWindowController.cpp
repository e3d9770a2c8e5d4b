/*
 * Runs the Spectrum window across two threads: the message thread builds and lays out the window,
 * its side panel and its hover overlay, while the frame thread analyses and draws. Panel clicks
 * land in a mutex-guarded view state that the next frame takes; the frame's results come back as
 * copies under their own mutexes and atomics, read by the panel's tick, the overlay and the probe
 * board. Order matters at both ends: the GL renderer and the window must exist before the panel
 * and overlay are attached, and tear-down detaches the overlay before it releases the window.
 */
#include "layers/spectrum/view/SpectrumWindowController.h"

#include "ui/Look.h"

#include "layers/spectrum/view/SpectrumGlRenderer.h"
#include "layers/spectrum/view/SpectrumHoverOverlay.h"
#include "layers/spectrum/view/SpectrumPanelComponent.h"
#include "layers/spectrum/view/SpectrumProbeBoard.h"
#include "layers/spectrum/view/SpectrumWindowDelegate.h"
#include "platform/GpuWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace lumenoid
{
namespace
{
constexpr std::uint32_t kSpectrumWindowBackground = 0xff0a1628;
constexpr std::uint32_t kPlaceholderBackground = Look::kDeepBackground;
// The same colour as kSpectrumWindowBackground, as GL floats: 0x0a, 0x16 and 0x28 are 10, 22 and
// 40. Change both together, or the GPU area and the JUCE content around it will differ.
constexpr float kSpectrumClearR = 10.0f / 255.0f, kSpectrumClearG = 22.0f / 255.0f, kSpectrumClearB = 40.0f / 255.0f;
constexpr double kSpectrumFramesPerSecond = 60.0;

/** The panel's place until the panel component exists: its background alone. */
class PanelPlaceholder : public juce::Component
{
public:
    PanelPlaceholder() { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (kPlaceholderBackground)); }
};
} // namespace

//==============================================================================
/** The window's content: the panel on the left, the GPU area right of it (both at full height);
    the overlay is a child of the GPU area. */
class SpectrumWindowController::Content : public juce::Component
{
public:
    Content() : panel (std::make_unique<PanelPlaceholder>())
    {
        setOpaque (true);
        addAndMakeVisible (*panel);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (kSpectrumWindowBackground)); }

    std::unique_ptr<juce::Component> panel;
    // Owned here but parented to the GPU area, so the destructor and setOverlay detach it from the
    // area, not from this component.
    std::unique_ptr<juce::Component> overlay;
};

//==============================================================================
SpectrumWindowController::SpectrumWindowController (LumenoidInstanceHub& h) : hub (h)
{
    // Makes the board exist before a frame thread of this controller first publishes into it.
    SpectrumProbeBoard::get();
}

SpectrumWindowController::~SpectrumWindowController()
{
    // Cut first, so the delegate holds no pointer to a controller that is being taken apart.
    if (delegate != nullptr)
        delegate->controller = nullptr;
    if (gpuWindow != nullptr)
    {
        // The overlay and the panel go before the window: children of the area and the content.
        if (content != nullptr)
        {
            if (content->overlay != nullptr)
                if (auto* parent = content->overlay->getParentComponent())
                    parent->removeChildComponent (content->overlay.get());
            content->overlay.reset();
        }
        // The raw views point into the content, so they are cleared before the window that was
        // given the content is released.
        overlayView = nullptr;
        panelView = nullptr;
        gpuWindow->release();
    }
    gpuWindow.reset();
    content = nullptr;
    delegate.reset();
    // The board is shared by the whole process, so a controller that did not open leaves it alone
    // and cannot wipe what another one published.
    if (opened)
        SpectrumProbeBoard::get().setWindow (false, false);
    opened = false;
}

void SpectrumWindowController::stopFrameThread()
{
    if (gpuWindow != nullptr)
        gpuWindow->stopFrameThread();
}

//==============================================================================
void SpectrumWindowController::open (juce::Component*)
{
    // A hidden window still counts as open. After a failed GpuWindow::open both tests pass again,
    // so a later call may retry.
    if (opened || gpuWindow != nullptr)
        return;
    if (! desktopHasScreen())
        return;

    // Must exist before the window opens: once the frame thread starts, gpuStarted() uses this
    // pointer without a null check.
    glRenderer = std::make_unique<SpectrumGlRenderer>();
    auto ownedContent = std::make_unique<Content>();
    // Kept as a raw pointer because ownership moves into the window below; it has to be nulled
    // wherever gpuWindow is reset.
    content = ownedContent.get();

    GpuWindow::Options options;
    options.title = juce::String::fromUTF8 ("Lumenoid \xc2\xb7 Spectrum");
    options.background = juce::Colour (kSpectrumWindowBackground);
    options.minWidth = kMinWidth;
    options.minHeight = kMinHeight;
    options.placement = PlacementRules { kMinWidth, kMinHeight, kDefaultWidth, kDefaultHeight };
    options.framesPerSecond = kSpectrumFramesPerSecond;
    options.ticksWhileHidden = true; // peak hold stays current while hidden
    gpuWindow = std::make_unique<GpuWindow> (static_cast<GpuViewRenderer&> (*this), std::move (ownedContent), options);

    delegate = std::make_unique<SpectrumWindowDelegate> (this);
    // The three handlers look the delegate up at call time, since both a failed open and the
    // destructor reset it.
    gpuWindow->onResized = [this] {
        if (delegate != nullptr)
            delegate->windowDidResize();
    };
    gpuWindow->onMoved = [this] {
        if (delegate != nullptr)
            delegate->windowDidChangeScreen();
    };
    gpuWindow->onCloseButton = [this] {
        if (delegate != nullptr)
            delegate->windowShouldClose();
    };

    // Every new window opens centred at its default size: nothing of it is saved.
    if (! gpuWindow->open ({ -1, -1, kDefaultWidth, kDefaultHeight }))
    {
        // Undone in the destructor's order: the delegate's back pointer, the delegate, the window,
        // then the content pointer that would otherwise dangle.
        delegate->controller = nullptr;
        delegate.reset();
        gpuWindow.reset();
        content = nullptr;
        return;
    }

    opened = true;
    // Has to follow the window's opening, because the label pictures are made for that window's
    // pixel scale.
    prepareLabels();
    buildPanelAndOverlay();
    const auto r = gpuWindow->getContentRect();
    layoutContent (r.w, r.h);
    publishWindowState();
}

bool SpectrumWindowController::hasFailed() const noexcept { return gpuWindow != nullptr && gpuWindow->hasFailed(); }

bool SpectrumWindowController::hasWindow() const noexcept { return gpuWindow != nullptr && gpuWindow->isOpen(); }

bool SpectrumWindowController::isWindowVisible() const { return gpuWindow != nullptr && gpuWindow->isShowing(); }

void SpectrumWindowController::setVisible (bool visible)
{
    if (! hasWindow())
        return;
    if (visible)
    {
        gpuWindow->show();
        const auto r = gpuWindow->getContentRect();
        layoutContent (r.w, r.h);
    }
    else
    {
        gpuWindow->hide();
    }
    publishWindowState();
}

void SpectrumWindowController::bringToFront()
{
    if (gpuWindow != nullptr)
        gpuWindow->bringToFront();
}

void SpectrumWindowController::publishWindowState() { SpectrumProbeBoard::get().setWindow (hasWindow(), isWindowVisible()); }

void SpectrumWindowController::prepareLabels()
{
    if (auto* w = getWindow())
        labels.prepare (w->getPixelScale());
}

void SpectrumWindowController::layoutContent (int width, int height)
{
    if (content == nullptr || gpuWindow == nullptr)
        return;
    const int h = std::max (0, height);
    // The plot gets what the panel leaves, and at least one point: 1100 wide gives 840, while 200
    // gives 1 rather than -60.
    const int plotWidth = std::max (1, width - kPanelWidth);
    if (content->panel != nullptr)
        content->panel->setBounds (0, 0, kPanelWidth, h);
    if (auto* area = gpuWindow->getArea())
    {
        area->setBounds (kPanelWidth, 0, plotWidth, h); // the GPU layer follows
        // Starts at 0, not at kPanelWidth, because its parent is the area, which is already
        // shifted.
        if (content->overlay != nullptr)
            content->overlay->setBounds (0, 0, plotWidth, h);
    }
}

void SpectrumWindowController::buildPanelAndOverlay()
{
    auto panel = std::make_unique<SpectrumPanelComponent> (hub);
    auto* p = panel.get();
    // Callbacks report clicks, so the panel's starting state is handed over once by hand;
    // otherwise frames would keep the view state's own defaults until the first click.
    panelSettingsChanged (p->getSettings(), p->isFrozen());
    // Capturing `p` is sound because the panel owns this callback, so the pointer lives as long as
    // the function. The overlay is tested for null because it is attached after the panel.
    p->onSettingsChanged = [this, p] (const SpectrumV11Settings& settings) {
        panelSettingsChanged (settings, p->isFrozen());
        if (overlayView != nullptr)
            overlayView->setFrozen (p->isFrozen());
    };
    p->onTracksChanged = [this] { panelTracksChanged(); };
    p->onFreezeSlotChanged = [this] (SpectrumFreezeSlot slot) { panelFreezeSlotChanged (slot); };
    p->onTick = [this, p] {
        // What the frames published since the last tick; the panel's paint reads its own copy.
        p->subZoneDb.store (getSubZoneDb(), std::memory_order_relaxed);
        p->subZoneValid.store (isSubZoneValid(), std::memory_order_relaxed);
        // The acquire load pairs with the release store in analyseFrame(); the panel's own atomics
        // can be relaxed because tick and paint share the message thread.
        p->hasFrozenA.store (frozenAFilled.load (std::memory_order_acquire), std::memory_order_relaxed);
        p->hasFrozenB.store (frozenBFilled.load (std::memory_order_acquire), std::memory_order_relaxed);
        // The readout leaves the badge free while the frames draw it, whoever froze them.
        if (overlayView != nullptr)
            overlayView->setFrozen (frameFrozen.load (std::memory_order_acquire));
    };
    setPanel (std::move (panel));

    auto overlay = std::make_unique<SpectrumHoverOverlay>();
    // Hands the overlay a copy made under hoverMutex, so it does not read the frame itself.
    overlay->snapshotSource = [this] { return getHoverSnapshot(); };
    setOverlay (std::move (overlay));

    // The freeze key goes to the panel; the readout never takes the focus.
    p->grabKeyboardFocus();
}

juce::Component* SpectrumWindowController::getPanel() const noexcept { return content != nullptr ? content->panel.get() : nullptr; }

void SpectrumWindowController::setPanel (std::unique_ptr<juce::Component> panel)
{
    if (content == nullptr || panel == nullptr)
        return;
    // Detached before the assignment below destroys the old panel.
    content->removeChildComponent (content->panel.get());
    content->panel = std::move (panel);
    content->addAndMakeVisible (*content->panel);
    // Null when the new panel is of another type, which makes getPanelComponent() return null too.
    panelView = dynamic_cast<SpectrumPanelComponent*> (content->panel.get());
    // No null check is needed: `content` is set only while gpuWindow exists.
    const auto r = gpuWindow->getContentRect();
    layoutContent (r.w, r.h);
}

juce::Component* SpectrumWindowController::getOverlay() const noexcept { return content != nullptr ? content->overlay.get() : nullptr; }

void SpectrumWindowController::setOverlay (std::unique_ptr<juce::Component> overlay)
{
    auto* area = getPlotArea();
    // Unlike setPanel(), this accepts a null overlay, which takes the current one away.
    if (content == nullptr || area == nullptr)
        return;
    if (content->overlay != nullptr)
        area->removeChildComponent (content->overlay.get());
    content->overlay = std::move (overlay);
    overlayView = dynamic_cast<SpectrumHoverOverlay*> (content->overlay.get());
    if (content->overlay != nullptr)
        area->addAndMakeVisible (*content->overlay);
    const auto r = gpuWindow->getContentRect();
    layoutContent (r.w, r.h);
}

GpuView* SpectrumWindowController::getGpuView() const noexcept { return gpuWindow != nullptr ? gpuWindow->getView() : nullptr; }

LayerWindow* SpectrumWindowController::getWindow() const noexcept { return gpuWindow != nullptr ? gpuWindow->getWindow() : nullptr; }

GpuAreaComponent* SpectrumWindowController::getPlotArea() const noexcept { return gpuWindow != nullptr ? gpuWindow->getArea() : nullptr; }

//==============================================================================
void SpectrumWindowController::panelSettingsChanged (const SpectrumV11Settings& settings, bool frozen)
{
    const std::lock_guard<std::mutex> lock (viewStateMutex);
    viewState.applySettings (settings, frozen);
}

void SpectrumWindowController::panelTracksChanged()
{
    const std::lock_guard<std::mutex> lock (viewStateMutex);
    viewState.tracksChanged();
}

void SpectrumWindowController::panelFreezeSlotChanged (SpectrumFreezeSlot)
{
    const std::lock_guard<std::mutex> lock (viewStateMutex);
    viewState.freezeSlotChanged();
}

SpectrumV11Settings SpectrumWindowController::getPanelSettings() const
{
    const std::lock_guard<std::mutex> lock (viewStateMutex);
    return viewState.settings;
}

bool SpectrumWindowController::isPanelFrozen() const
{
    const std::lock_guard<std::mutex> lock (viewStateMutex);
    return viewState.frozen;
}

SpectrumHoverSnapshot SpectrumWindowController::getHoverSnapshot() const
{
    const std::lock_guard<std::mutex> lock (hoverMutex);
    return hoverSnapshot;
}

int SpectrumWindowController::getClashDisplay (std::array<SpectrumClashDisplay, kMaxClashes>& out) const
{
    const std::lock_guard<std::mutex> lock (clashMutex);
    // The whole array is copied, but only the first clashDisplayCount entries belong to the last
    // frame; the rest may be older.
    out = clashDisplay;
    return clashDisplayCount;
}

//==============================================================================
bool SpectrumWindowController::gpuStarted() { return glRenderer->create(); }

void SpectrumWindowController::gpuStopping() { glRenderer->release(); }

void SpectrumWindowController::frameFinished() { glRenderer->frameSubmitted(); }

void SpectrumWindowController::analyseFrame() noexcept
{
    // Taken as a local copy so the lock ends before compute(), and a click on the message thread
    // does not wait for the analysis.
    SpectrumViewState view;
    {
        const std::lock_guard<std::mutex> lock (viewStateMutex);
        view = viewState.takeForFrame();
    }
    frame.compute (hub, view);

    {
        const std::lock_guard<std::mutex> lock (hoverMutex);
        hoverSnapshot = frame.getHoverSnapshot();
    }
    {
        const auto& clashes = frame.getClashes();
        const std::lock_guard<std::mutex> lock (clashMutex);
        clashDisplayCount = (int) std::min<size_t> (clashes.size(), (size_t) kMaxClashes);
        for (int i = 0; i < clashDisplayCount; ++i)
            clashDisplay[(size_t) i] = { clashes[(size_t) i].frequencyHz, clashes[(size_t) i].level };
    }
    subZoneDb.store (frame.getSubZoneDb(), std::memory_order_release);
    subZoneValid.store (frame.isSubZoneValid(), std::memory_order_release);
    frozenAFilled.store (frame.hasFrozenA(), std::memory_order_release);
    frozenBFilled.store (frame.hasFrozenB(), std::memory_order_release);
    frameFrozen.store (frame.isFrozen(), std::memory_order_release);

    // fetch_add returns the old value, so adding 1 gives this frame's number. framesDrawnHere
    // rises only after drawing, so the first drawn frame, with none hidden before it, publishes 1
    // analysed and 0 drawn.
    const auto analysed = framesAnalysed.fetch_add (1, std::memory_order_acq_rel) + 1;
    SpectrumProbeBoard::get().publishFrame (frame, framesDrawnHere, analysed);
}

// Leaves framesDrawnHere as it is, so the analysed count pulls ahead of the drawn count while the
// window is hidden.
void SpectrumWindowController::hiddenFrame() { analyseFrame(); }

void SpectrumWindowController::drawFrame (int width, int height, float scale)
{
    analyseFrame();

    SpectrumDrawList::Inputs in;
    in.width = width;
    in.height = height;
    in.scale = scale;
    // Points into the frame's own lists rather than copying them. That holds because the next
    // analyseFrame() runs on this same thread, after the draw list has been built and drawn.
    in.traces = &frame.getRenderList();
    in.clashes = &frame.getClashes();
    in.settings = frame.getSettings();
    in.frozen = frame.isFrozen();
    drawList.build (in);

    SpectrumGlRenderer::clear (width, height, kSpectrumClearR, kSpectrumClearG, kSpectrumClearB);
    // Taken once and held in a local until the draw ends, so the whole frame uses one label set.
    const auto pictures = labels.current();
    glRenderer->draw (drawList, pictures.get(), width, height);
    ++framesDrawnHere;
}
} // namespace lumenoid
