#include "layers/gate/view/GateWindowController.h"

#include "layers/gate/logic/GatePresetManager.h"
#include "platform/BorderlessWindow.h"
#include "platform/GpuWindow.h"
#include "platform/linux/GlHeaders.h"

#include <chrono>
#include <cstring>

namespace lumenoid
{
namespace
{
constexpr double kGateFramesPerSecond = 60.0;
constexpr int kCloseWatchMs = 100; // how often the message thread looks at a close under way
} // namespace

//==============================================================================
/** The window's content: the GPU area fills it; the chrome parent lies over the area as its child,
    so whatever the chrome draws is composited over each frame. The GpuWindow removes the area
    (with the chrome parent on it) before the content goes. */
class GateWindowController::Content : public juce::Component
{
public:
    Content()
    {
        setOpaque (true);
        chromeParent.setInterceptsMouseClicks (false, true);
    }

    ~Content() override { chromeParent.deleteAllChildren(); }

    /** Puts the chrome parent over the GPU area, which the GpuWindow has added to this. */
    void setArea (GpuAreaComponent* a)
    {
        area = a;
        area->addAndMakeVisible (chromeParent);
        resized();
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    void resized() override
    {
        if (area == nullptr)
            return;
        area->setBounds (getLocalBounds());
        chromeParent.setBounds (area->getLocalBounds());
        for (auto* child : chromeParent.getChildren())
            child->setBounds (chromeParent.getLocalBounds());
    }

    GpuAreaComponent* area = nullptr;
    juce::Component chromeParent;
};

//==============================================================================
GateWindowController::GateWindowController() : core (state, cache), alive (makeAliveToken()) {}

GateWindowController::~GateWindowController()
{
    if (alive != nullptr)
        alive->store (false, std::memory_order_release);
    stopTimer();
    releaseWindow();
    state.closeNow();
    alive.reset();
}

void GateWindowController::setLineDrawer (std::unique_ptr<GateLineDrawer> drawer)
{
    jassert (gpuWindow == nullptr);
    if (gpuWindow == nullptr)
        lineDrawer = std::move (drawer);
}

bool GateWindowController::hasWindow() const noexcept { return gpuWindow != nullptr; }

BorderlessWindow* GateWindowController::getWindow() const noexcept { return gpuWindow != nullptr ? gpuWindow->getBorderlessWindow() : nullptr; }

GpuView* GateWindowController::getView() const noexcept { return gpuWindow != nullptr ? gpuWindow->getView() : nullptr; }

bool GateWindowController::open (juce::Component* host, const GatePresetManager& presetList)
{
    if (state.isOpen() || gpuWindow != nullptr)
        return false;
    presets = &presetList;

    // No screen: a GL context needs a display.
    if (! desktopHasScreen())
        return false;

    const auto rect = BorderlessWindow::centredIn (BorderlessWindow::userAreaFor (host), kWidth, kHeight);
    GpuWindow::Options options;
    options.title = juce::String::fromUTF8 ("Lumenoid \xc2\xb7 The Gate");
    options.minWidth = kMinWidth;
    options.minHeight = kMinHeight;
    options.framesPerSecond = kGateFramesPerSecond;
    options.borderless = true;
    options.frameThreadNice = kFrameThreadNice;
    auto ownedContent = std::make_unique<Content>();
    content = ownedContent.get();
    gpuWindow = std::make_unique<GpuWindow> (static_cast<GpuViewRenderer&> (*this), std::move (ownedContent), options);
    content->setArea (gpuWindow->getArea());
    gpuWindow->onResized = [this] { storeWindowRect(); };
    gpuWindow->onMoved = [this] { storeWindowRect(); };
    gpuWindow->onDidLeaveFullScreen = [this] {
        fullScreen.store (false, std::memory_order_release);
        state.fullscreenExited();
    };
    // The chrome comes once the window shows (it takes the keyboard focus), before the frames.
    gpuWindow->onShown = [this] {
        storeWindowRect();
        if (onOpened)
            onOpened (*this, content->chromeParent);
    };

    // The first preset, applied by the first frame (the Flux field starts from its background).
    core.setActivePreset (presets, 0, true);
    storeActivePreset (0);

    // The window shows at once (black until the first frame fades it in); the frame thread,
    // at its lowered priority, attaches, compiles and then draws, however long that takes.
    state.beginOpen();
    opacity = 0.0f;
    gpuWindow->open ({ rect.getX(), rect.getY(), rect.getWidth(), rect.getHeight() });
    return true;
}

bool GateWindowController::hasFailed() const noexcept { return gpuWindow != nullptr && gpuWindow->hasFailed(); }

juce::String GateWindowController::getFailureText() const { return gpuWindow != nullptr ? gpuWindow->getFailureText() : juce::String(); }

void GateWindowController::requestClose()
{
    // A window that cannot draw has no fade to run: it goes at once.
    if (hasFailed())
    {
        releaseNow();
        return;
    }
    const bool inFullScreen = gpuWindow != nullptr && gpuWindow->isFullScreen();
    const auto action = state.requestClose (inFullScreen);
    if (action == GateCloseAction::leaveFullscreen)
        gpuWindow->setFullScreen (false); // raises the exit, which starts the fade-out
    if (state.isOpen())
        startTimer (kCloseWatchMs);
}

void GateWindowController::toggleFullscreen()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        callAsyncWhileAlive (alive, [this] { toggleFullscreen(); });
        return;
    }
    if (! state.isOpen() || gpuWindow == nullptr)
        return;
    const bool enter = ! gpuWindow->isFullScreen();
    fullScreen.store (enter, std::memory_order_release);
    gpuWindow->setFullScreen (enter); // the GPU area follows
    storeWindowRect();
}

void GateWindowController::setActivePreset (int index)
{
    if (core.setActivePreset (presets, index))
        storeActivePreset (index);
}

void GateWindowController::storeActivePreset (int index)
{
    const std::lock_guard<std::mutex> lock (statsMutex);
    presetCount = presets != nullptr ? (int) presets->presets.size() : 0;
    std::memset (activeId, 0, sizeof (activeId));
    if (presets != nullptr && index >= 0 && index < presetCount)
        std::strncpy (activeId, presets->presets[(size_t) index].id.c_str(), sizeof (activeId) - 1);
    activePreset.store (index, std::memory_order_release);
}

void GateWindowController::timerCallback()
{
    if (! state.isOpen())
    {
        stopTimer();
        return;
    }
    // A window that draws no frames (iconified, lost context) would never end its fade-out.
    if (state.isCloseStalled())
        finishClose (state.getGeneration());
}

void GateWindowController::finishClose (std::uint32_t generation)
{
    // A block from an earlier opening finds another generation and leaves the window alone.
    if (state.finishClose (generation))
    {
        stopTimer();
        releaseWindow();
    }
}

void GateWindowController::releaseNow()
{
    stopTimer();
    releaseWindow();
    state.closeNow();
}

void GateWindowController::stopFrameThread()
{
    if (alive != nullptr)
        alive->store (false, std::memory_order_release);
    if (gpuWindow != nullptr)
        gpuWindow->stopFrameThread();
}

void GateWindowController::releaseWindow()
{
    // The chrome goes first, while the window still shows, so that its keyboard focus is handed
    // on; then the GpuWindow's order: the frame thread ends (deleting the GL objects with its
    // context), then the window, the GPU area and the content.
    if (content != nullptr)
        content->chromeParent.deleteAllChildren();
    if (gpuWindow != nullptr)
        gpuWindow->release();
    gpuWindow.reset();
    content = nullptr;
    fullScreen.store (false, std::memory_order_release);
}

juce::Component* GateWindowController::getChromeParent() const noexcept { return content != nullptr ? &content->chromeParent : nullptr; }

void GateWindowController::storeWindowRect()
{
    if (gpuWindow == nullptr || ! gpuWindow->isOpen())
        return;
    const auto r = gpuWindow->getContentRect();
    rectX.store (r.x, std::memory_order_relaxed); // statistics only
    rectY.store (r.y, std::memory_order_relaxed);
    rectW.store (r.w, std::memory_order_relaxed);
    rectH.store (r.h, std::memory_order_relaxed);
}

GateWindowStats GateWindowController::getStats() const
{
    GateWindowStats s;
    s.open = state.isOpen();
    s.fadingIn = state.isFadingIn();
    s.fadingOut = state.isFadingOut();
    s.leavingFullScreen = state.isLeavingFullscreen();
    s.fullScreen = fullScreen.load (std::memory_order_acquire);
    s.alpha = state.getAlpha();
    s.activePreset = activePreset.load (std::memory_order_acquire);
    s.framesDrawn = framesDrawn.load (std::memory_order_acquire);
    s.lastFrameMs = lastFrameMs.load (std::memory_order_relaxed);
    {
        const std::lock_guard<std::mutex> lock (statsMutex);
        s.uniforms = lastUniforms;
        std::memcpy (s.activePresetId, activeId, sizeof (activeId));
        s.presetCount = presetCount;
    }
    s.x = rectX.load (std::memory_order_relaxed);
    s.y = rectY.load (std::memory_order_relaxed);
    s.width = rectW.load (std::memory_order_relaxed);
    s.height = rectH.load (std::memory_order_relaxed);
    return s;
}

//==============================================================================
bool GateWindowController::gpuStarted()
{
    flux.setFastPasses (fastPasses);
    const bool fluxOk = flux.create();
    if (! fluxOk)
        std::fprintf (stderr, "Lumenoid: The Gate's Flux programs did not compile:\n%s", flux.getLog().c_str());
    if (lineDrawer != nullptr)
        lineDrawer->gpuStarted();
    lastLinesPreset = -1;
    // The window opens and fades in even when a program is missing; the frame still clears.
    return true;
}

void GateWindowController::gpuStopping()
{
    flux.release();
    if (lineDrawer != nullptr)
        lineDrawer->gpuStopping();
}

void GateWindowController::drawFrame (int width, int height, float scale)
{
    const auto started = std::chrono::steady_clock::now();
    const auto result = core.runFrame (intensity.load (std::memory_order_relaxed), width, height);

    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    glViewport (0, 0, width, height);
    glDisable (GL_BLEND);
    if (result.fade.step != GateFrameStep::draw)
    {
        // Closed, or the frame that ends the fade-out: black until the window goes.
        glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
        opacity = 0.0f;
        if (result.fade.step == GateFrameStep::postClose)
        {
            const auto generation = result.fade.generation;
            // This opening's token: written before its frame thread started, cleared when it goes.
            callAsyncWhileAlive (gpuWindow->getAliveToken(), [this, generation] { finishClose (generation); });
        }
        return;
    }

    glClearColor (2.0f / 255.0f, 2.0f / 255.0f, 6.0f / 255.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    opacity = result.fade.alpha;

    if (result.drawFlux)
        flux.render (result.flux, core.getFlux().getHistory(), 0, width, height);
    else if (result.drawLines && lineDrawer != nullptr)
    {
        const auto& preset = core.getActivePreset();
        if (preset.index != lastLinesPreset)
            lineDrawer->presetApplied (preset);
        glBindFramebuffer (GL_FRAMEBUFFER, 0);
        glViewport (0, 0, width, height);
        lineDrawer->draw (core.getBridge().uniforms, width, height, scale);
    }
    lastLinesPreset = result.drawLines ? core.getActivePreset().index : -1;

    if (statsMutex.try_lock()) // the probe reads it; the frame never waits
    {
        lastUniforms = core.getBridge().uniforms;
        statsMutex.unlock();
    }
    lastFrameMs.store (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - started).count(), std::memory_order_relaxed);
    framesDrawn.fetch_add (1, std::memory_order_acq_rel);
}
} // namespace lumenoid
