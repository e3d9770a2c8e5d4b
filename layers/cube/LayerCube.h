#pragma once

#include <memory>

namespace juce
{
class Component;
} // namespace juce

namespace lumenoid
{
class CubeWindowController;
class LayerTickTimer;

/** The process-wide Cube layer: one window for all instances, toggled from any editor, and the
    16 ms animation timer that mixes the shown tracks into the waterfall while the window is
    visible. [message thread] */
class LayerCube
{
public:
    /** The singleton, created empty on first use. */
    static LayerCube& get();

    /** Hides a visible window (stopping the timer); otherwise builds it on first use on the main
        screen, shows it in front at once and starts the timer. A window that cannot draw (no GL
        context) is closed, not hidden, and the next toggle tries a new one; without a display
        nothing appears and the next toggle tries again. */
    void toggleVisibility();

    /** True when the window exists and is visible. */
    bool isVisible() const;

    /** True when the window is open but cannot draw (it says why in its body): not running. */
    bool hasFailed() const;

    /** Stops the timer (which stays) and destroys the window, frame thread first; the next toggle
        builds a fresh one (palette 0, a flat history). */
    void releaseWindow();

    /** The window's controller; null before the first show and after releaseWindow(). */
    CubeWindowController* getController() const noexcept { return controller.get(); }

    /** One animation tick (what the timer runs): does nothing unless the window is visible. */
    void tick();

    /** Destroys the window on the message thread while JUCE runs; elsewhere only stops the frame
        thread and leaves the controller and the timer alone. */
    ~LayerCube();

private:
    LayerCube() = default;
    void hide();
    void publishState();

    std::unique_ptr<CubeWindowController> controller;
    std::unique_ptr<LayerTickTimer> timer;
    double lastTickSeconds = 0.0;
};
} // namespace lumenoid
