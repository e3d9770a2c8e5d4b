#pragma once

#include "layers/spectrum/logic/SpectrumDrawList.h"
#include "layers/spectrum/logic/SpectrumFrame.h"
#include "layers/spectrum/logic/SpectrumHoverSnapshot.h"
#include "layers/spectrum/logic/SpectrumSettings.h"
#include "layers/spectrum/view/SpectrumLabelStore.h"
#include "platform/DeferredCall.h"
#include "platform/GpuView.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace juce
{
class Component;
}

namespace lumenoid
{
class GpuAreaComponent;
class GpuWindow;
class LayerWindow;
class SpectrumGlRenderer;
class SpectrumHoverOverlay;
class SpectrumPanelComponent;
class SpectrumWindowDelegate;

/** A clash marker as handed to JUCE components: its frequency and level. */
struct SpectrumClashDisplay
{
    float frequencyHz = 0;
    float level = 0;
};

//==============================================================================
/** The Spectrum window: a layer window with the side panel (260 points on the left, full height)
    and, right of it at full height, the GPU area that the window's frame thread draws: the title
    strip and the plot. The hover overlay lies over the GPU area as its child (its coordinates are
    the drawable's divided by the scale; the drawable starts at the panel's edge).

    Each frame the frame thread takes the view state that the panel's callbacks left (under
    `viewStateMutex`), runs the SpectrumFrame (live analysis or the frozen list, clashes, hover
    snapshot, sub-zone value), publishes the hover snapshot (under `hoverMutex`), the clash list
    (under `clashMutex`) and the sub-zone value (atomics), then builds the draw list and draws it.
    While the window is hidden the analysis goes on at the same pace without drawing, so peak hold
    stays current. The frame never touches a JUCE component: label pictures are rasterised on the
    message thread (SpectrumLabelStore) and taken as a whole set.

    The window's life (open without a flash, hide, show, the ordered tear-down) is the shared
    GpuWindow's; tear-down clears its alive token, then stops the frame thread (which releases the GL
    objects on its own thread) before anything the frame touches is destroyed. [message thread
    unless said otherwise] */
class SpectrumWindowController : private GpuViewRenderer
{
public:
    static constexpr int kPanelWidth = 260;
    static constexpr int kMinWidth = 640, kMinHeight = 400;
    static constexpr int kDefaultWidth = 1100, kDefaultHeight = 640;
    static constexpr int kMaxClashes = LayerSpectrumRenderer::kMaxClashMarkers;

    /** A closed controller reading `hub`; constructing it plans the FFT. */
    explicit SpectrumWindowController (LumenoidInstanceHub& hub = LumenoidInstanceHub::get());

    /** Tears everything down in order (see the class comment). */
    ~SpectrumWindowController() override;

    /** Builds the window centred at 1100 x 640 points, shows it in front at once and starts the
        frame thread, which draws once its GL context is there; once in the life of the
        controller. Never waits for the frame thread. Without a display nothing appears and
        hasWindow() stays false; without a GL 3.2 core context the window says so in its body
        (hasFailed()). The component is not used. */
    void open (juce::Component* unused = nullptr);

    bool isOpen() const noexcept { return opened; }
    /** True while the window exists (after a successful open()). */
    bool hasWindow() const noexcept;

    /** True when the window opened but its frame thread found no GL context: it says why in its
        body and draws nothing. */
    bool hasFailed() const noexcept;
    /** True when the window exists and is showing. */
    bool isWindowVisible() const;
    /** Shows (in front) or hides the window; hidden, the frames analyse without drawing. */
    void setVisible (bool visible);
    /** Brings a visible window to the front. */
    void bringToFront();

    /** Places the panel, the GPU area and the overlay for a content size in points. */
    void layoutContent (int width, int height);

    /** Clears the window's alive token and stops the frame thread (bounded), touching nothing of JUCE: for a
        controller left behind at process exit. [any one thread] */
    void stopFrameThread();

    //==============================================================================
    /** What the panel's callbacks hand to the frames, taken at the start of the next frame. */
    void panelSettingsChanged (const SpectrumV11Settings& settings, bool frozen);
    void panelTracksChanged();
    void panelFreezeSlotChanged (SpectrumFreezeSlot slot);

    /** The panel's own copy of the state it last reported (the controller's until a panel exists). */
    SpectrumV11Settings getPanelSettings() const;
    bool isPanelFrozen() const;

    /** A copy of the last published hover snapshot. [any thread] */
    SpectrumHoverSnapshot getHoverSnapshot() const;

    /** The last frame's clash markers (frequency and level), loudest first. [any thread] */
    int getClashDisplay (std::array<SpectrumClashDisplay, kMaxClashes>& out) const;

    /** The sub-zone meter's last value in dB and whether a live track gave it. [any thread] */
    float getSubZoneDb() const noexcept { return subZoneDb.load (std::memory_order_acquire); }
    bool isSubZoneValid() const noexcept { return subZoneValid.load (std::memory_order_acquire); }

    /** One frame's work without drawing, as a hidden window's tick runs it: the view state taken,
        the frame analysed, its results published. [the frame thread, or one thread standing in
        for it while no frame thread runs] */
    void analyseFrame() noexcept;

    /** Frames whose analysis ran, drawn or hidden. [any thread] */
    std::uint64_t getFramesAnalysed() const noexcept { return framesAnalysed.load (std::memory_order_acquire); }

    //==============================================================================
    /** The side panel's place (a plain placeholder until the panel component exists); replacing
        it keeps it at (0, 0, 260, height). Null before open(). */
    juce::Component* getPanel() const noexcept;
    void setPanel (std::unique_ptr<juce::Component> panel);

    /** The hover overlay's place over the GPU area (none until the overlay component exists). */
    juce::Component* getOverlay() const noexcept;
    void setOverlay (std::unique_ptr<juce::Component> overlay);

    /** The panel and the hover readout once open() built them; null before. */
    SpectrumPanelComponent* getPanelComponent() const noexcept { return panelView; }
    SpectrumHoverOverlay* getHoverOverlay() const noexcept { return overlayView; }

    GpuView* getGpuView() const noexcept;
    LayerWindow* getWindow() const noexcept;
    GpuAreaComponent* getPlotArea() const noexcept;

private:
    friend class SpectrumWindowDelegate;
    class Content;

    // GpuViewRenderer [frame thread]
    bool gpuStarted() override;
    void drawFrame (int width, int height, float scale) override;
    void frameFinished() override;
    void hiddenFrame() override;
    void gpuStopping() override;

    void buildPanelAndOverlay();
    void prepareLabels();
    void publishWindowState();

    bool opened = false;
    LumenoidInstanceHub& hub;

    // Frame-thread work
    SpectrumFrame frame;
    SpectrumDrawList drawList;
    std::unique_ptr<SpectrumGlRenderer> glRenderer;
    SpectrumLabelStore labels;

    // Panel callbacks -> frame
    mutable std::mutex viewStateMutex;
    SpectrumViewState viewState; // guarded by viewStateMutex

    // Frame -> JUCE components
    mutable std::mutex hoverMutex;
    SpectrumHoverSnapshot hoverSnapshot; // guarded by hoverMutex
    mutable std::mutex clashMutex;
    std::array<SpectrumClashDisplay, kMaxClashes> clashDisplay {}; // guarded by clashMutex
    int clashDisplayCount = 0;                                     // guarded by clashMutex
    std::atomic<float> subZoneDb { -114.0f };
    std::atomic<bool> subZoneValid { false };
    std::atomic<bool> frozenAFilled { false }, frozenBFilled { false }; // after each capture
    std::atomic<bool> frameFrozen { false };                            // the last frame drew frozen
    std::atomic<std::uint64_t> framesAnalysed { 0 };
    std::uint64_t framesDrawnHere = 0; // frame thread

    std::unique_ptr<GpuWindow> gpuWindow;
    Content* content = nullptr;
    SpectrumPanelComponent* panelView = nullptr; // owned by the content
    SpectrumHoverOverlay* overlayView = nullptr; // owned by the content
    std::unique_ptr<SpectrumWindowDelegate> delegate;

    SpectrumWindowController (const SpectrumWindowController&) = delete;
    SpectrumWindowController& operator= (const SpectrumWindowController&) = delete;
};
} // namespace lumenoid
