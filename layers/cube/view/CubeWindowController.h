#pragma once

#include "layers/cube/logic/CubeDrawList.h"
#include "layers/cube/logic/CubeFrameHandOver.h"
#include "layers/cube/logic/CubePictureRule.h"
#include "platform/DeferredCall.h"
#include "platform/GpuView.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace lumenoid
{
class CubeGlRenderer;
class CubePanelComponent;
class GpuWindow;
class LayerWindow;

//==============================================================================
/** The Cube's window: a layer window titled "Lumenoid · Cube" (620 x 654, at least 480 x 520,
    centred on the main screen) whose content is the CubePanelComponent; the panel's viewport is a
    GPU area drawn by the window's own frame thread.

    Threads: the panel's ticks run on the message thread and hand a whole copy of what the
    viewport draws (palette, angle, pulse, history) and, when the palette or the viewport's size
    changed, a new label atlas drawn by JUCE, to the frame thread through `handOver` (one mutex).
    The frame copies them out, builds the draw list and draws it with GL; it touches no
    JUCE component. The tear-down is the GpuWindow's: its alive token cleared, the frame thread
    stopped (it deletes its GL objects), then the window and the panel. */
class CubeWindowController : private GpuViewRenderer
{
public:
    static constexpr int kWidth = 620, kHeight = 654, kMinWidth = 480, kMinHeight = 520;

    CubeWindowController();
    ~CubeWindowController() override;

    /** Builds the window and shows it in front at once; its frame thread draws once its GL
        context is there (never waited for). False without a display: nothing appeared and nothing
        is left. Without a GL 3.2 core context the window says so in its body (hasFailed()).
        Once. [message thread] */
    bool open();

    bool hasWindow() const noexcept;

    /** True when the window opened but its frame thread found no GL context: it says why in its
        body and draws nothing. */
    bool hasFailed() const noexcept;
    bool isWindowVisible() const;
    /** Shows (in front, frames resume) or hides (frames stop first). */
    void setVisible (bool visible);

    /** Clears the window's alive token and stops the frame thread without touching JUCE
        (process exit). */
    void stopFrameThread();

    /** Pictures the frame thread drew anew; the other frames showed the last one again
        (software renderers only, see CubePictureRule). [any thread] */
    std::uint64_t getPicturesDrawn() const noexcept { return picturesDrawn.load (std::memory_order_relaxed); }

    CubePanelComponent* getPanel() const noexcept { return panel; }
    GpuView* getGpuView() const noexcept;
    LayerWindow* getWindow() const noexcept;

    /** The window's close button. */
    std::function<void()> onCloseButton;

private:
    // GpuViewRenderer [frame thread]
    bool gpuStarted() override;
    void drawFrame (int width, int height, float scale) override;
    void gpuStopping() override;

    void publishFrameInputs(); // [message thread]
    void drawLabelAtlas (float side, std::uint32_t labelColour);

    std::unique_ptr<GpuWindow> gpuWindow;
    CubePanelComponent* panel = nullptr; // the window's content, owned by gpuWindow

    CubeFrameHandOver handOver; // message thread -> frame thread

    // Message thread only: what the atlas was drawn for.
    float atlasSide = -1.0f;
    std::uint32_t atlasColour = 0;

    // Frame thread only.
    std::unique_ptr<CubeGlRenderer> renderer;
    CubeFrameInputs frameInputs;
    CubeDrawList drawList;
    std::vector<std::uint32_t> frameAtlas;
    int frameAtlasWidth = 0, frameAtlasHeight = 0;
    std::uint64_t frameAtlasVersion = 0;
    CubePictureRule pictureRule;
    std::atomic<std::uint64_t> picturesDrawn { 0 };
};
} // namespace lumenoid
