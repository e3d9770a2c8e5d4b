#pragma once

#include "layers/gate/logic/GateFrameCore.h"
#include "layers/gate/logic/GateHubMix.h"
#include "layers/gate/logic/GateWindowState.h"
#include "layers/gate/view/FluxGlEngine.h"
#include "platform/DeferredCall.h"
#include "platform/GpuView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace lumenoid
{
class BorderlessWindow;
class GpuWindow;
class GatePresetManager;

/** An engine drawn instead of Flux while a Lines preset is active. Its calls run on the frame
    thread with the window's context current. */
class GateLineDrawer
{
public:
    virtual ~GateLineDrawer() = default;
    /** A new context (one per opening): build GL objects. */
    virtual bool gpuStarted() = 0;
    /** A Lines preset became active at this frame. */
    virtual void presetApplied (const GateActivePreset& preset) = 0;
    /** Draws into the window's framebuffer (cleared) of width x height pixels. */
    virtual void draw (const GateUniforms& uniforms, int width, int height, float scale) = 0;
    /** The context goes: delete GL objects. */
    virtual void gpuStopping() = 0;
};

/** What the Gate probe reports about the window and its frames. [any thread] */
struct GateWindowStats
{
    bool open = false, fadingIn = false, fadingOut = false, fullScreen = false, leavingFullScreen = false;
    float alpha = 0.0f;
    int activePreset = -1;
    char activePresetId[64] = {};
    int presetCount = 0;
    std::uint64_t framesDrawn = 0;
    double lastFrameMs = 0.0;
    GateUniforms uniforms;
    int x = 0, y = 0, width = 0, height = 0; ///< content rectangle, desktop points
};

//==============================================================================
/** The Gate's window: a borderless GPU window (GpuWindow) whose whole content is one GPU area
    drawn by its own frame thread, with the chrome (an overlay component) above the picture and
    the drag strip along the top. Owns the fade and close states, the snapshot cache the hub pull
    publishes into, the frame's logic (features, presets, the Flux plan) and the Flux GL engine.

    Each opening builds a new GpuWindow (window, frame thread, GL context, alive token); closing
    releases it in the GpuWindow's order and keeps the rest (presets, patches, the features'
    state, intensity) for the next opening.

    The frame never touches JUCE: it reads the intensity and the preset hand-over, writes the alpha
    and the statistics, and posts the close block with the opening's alive token and generation.
    The message thread finishes a close itself when no frame moved it for 0.5 s.
    [message thread unless said otherwise] */
class GateWindowController : private GpuViewRenderer,
                             private juce::Timer
{
public:
    static constexpr int kWidth = 1280, kHeight = 720, kMinWidth = 640, kMinHeight = 360;

    /** The nice value of the window's frame thread and of the GL driver's threads it starts. The
        picture is decoration: on a software rasteriser with every processor busy its frames (over
        100 ms of CPU each, spread over all cores) give way to the measuring windows and the
        editors' message thread; with processors to spare it draws at its full rate. */
    static constexpr int kFrameThreadNice = 10;

    GateWindowController();
    ~GateWindowController() override;

    /** Opens the window centred on the host's screen (the main screen for a null host) with the
        first preset of `presets`, and returns at once: the frame thread attaches and draws later,
        never waited for. Without a GL context the window says so in its body (hasFailed()) and
        the next close releases it at once. False, and nothing shown or left, without a display.
        Does nothing when open. */
    bool open (juce::Component* host, const GatePresetManager& presets);

    /** Starts closing: leaves full screen first when in it, else fades out. */
    void requestClose();

    /** Enters or leaves full screen (posted when called off the message thread). [any thread] */
    void toggleFullscreen();

    /** The chrome's preset choice; ignored while closed or outside the list. */
    void setActivePreset (int index);

    /** Releases the window at once (frame thread joined, chrome, window, GL), whatever the state.
        For process teardown while JUCE runs. */
    void releaseNow();

    /** Stops the frame thread without touching JUCE, for a controller left behind at exit. */
    void stopFrameThread();

    bool isOpen() const noexcept { return state.isOpen(); }
    bool isFullScreen() const noexcept { return fullScreen.load (std::memory_order_acquire); }
    bool hasWindow() const noexcept;

    /** True when the window is open but its frame thread found no GL context. */
    bool hasFailed() const noexcept;

    /** What the window says in its body when it has failed ("" otherwise). */
    juce::String getFailureText() const;

    /** The level the audio eases toward; the chrome writes it. [any thread] */
    std::atomic<float> intensity { 0.7f };

    /** The cache the hub pull publishes into. */
    GateSnapshotCache& getSnapshotCache() noexcept { return cache; }

    /** A copy of the window's statistics. [any thread] */
    GateWindowStats getStats() const;

    //==============================================================================
    /** Where the chrome goes: a component that fills the window above the picture (its pixels
        are composited over each frame, and fade with it). Null while closed. */
    juce::Component* getChromeParent() const noexcept;

    /** Called after each opening with the chrome parent, to add the chrome. */
    std::function<void (GateWindowController&, juce::Component& chromeParent)> onOpened;

    /** The engine for Lines presets (optional); set it while closed. */
    void setLineDrawer (std::unique_ptr<GateLineDrawer> drawer);

    /** The window and its view, for tests; null while closed. */
    BorderlessWindow* getWindow() const noexcept;
    GpuView* getView() const noexcept;
    const GateWindowState& getState() const noexcept { return state; }

    /** Draws with the fast Flux passes (default) or the full ones. Before open(). */
    void setFastPasses (bool fast) noexcept { fastPasses = fast; }

private:
    class Content;

    // GpuViewRenderer [frame thread]
    bool gpuStarted() override;
    void drawFrame (int width, int height, float scale) override;
    void gpuStopping() override;
    float frameOpacity() override { return opacity; }

    void timerCallback() override;
    void finishClose (std::uint32_t generation);
    void releaseWindow();
    void storeWindowRect();
    void storeActivePreset (int index);

    GateWindowState state;
    GateSnapshotCache cache;
    GateFrameCore core;
    FluxGlEngine flux;
    std::unique_ptr<GateLineDrawer> lineDrawer;
    const GatePresetManager* presets = nullptr;

    // Frame thread
    float opacity = 0.0f;
    int lastLinesPreset = -1;
    bool fastPasses = true;

    // Statistics for the probe
    mutable std::mutex statsMutex; // the frame only try-locks it
    GateUniforms lastUniforms;     // guarded by statsMutex
    char activeId[64] = {};        // guarded by statsMutex
    int presetCount = 0;           // guarded by statsMutex
    std::atomic<std::uint64_t> framesDrawn { 0 };
    std::atomic<double> lastFrameMs { 0.0 };
    std::atomic<int> activePreset { -1 };
    std::atomic<bool> fullScreen { false };
    std::atomic<int> rectX { 0 }, rectY { 0 }, rectW { 0 }, rectH { 0 };

    // The window of the current opening; `content` is its content, owned by it.
    std::unique_ptr<GpuWindow> gpuWindow;
    Content* content = nullptr;

    /** Guards the calls posted from any thread (toggleFullscreen) for the controller's whole
        life; the frames post under the opening's own token. */
    AliveToken alive;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GateWindowController)
};
} // namespace lumenoid
