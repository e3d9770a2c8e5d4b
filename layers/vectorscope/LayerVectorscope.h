#pragma once

#include <memory>

namespace juce
{
class Component;
} // namespace juce

namespace lumenoid
{
class VectorscopeWindowController;
class LayerTickTimer;

/** The process-wide Vectorscope layer: one window for all instances, toggled from any editor,
    and the 16 ms animation timer that mixes the shown tracks into the goniometer while the window
    is visible. [message thread] */
class LayerVectorscope
{
public:
    /** The singleton, created empty on first use. */
    static LayerVectorscope& get();

    /** Hides a visible window (stopping the timer); otherwise builds it on first use, on the
        screen of `parent`'s window (the main screen without one), shows it in front and starts
        the timer. */
    void toggleVisibility (juce::Component* parent = nullptr);

    /** True when the window exists and is visible. */
    bool isVisible() const;

    /** Stops the timer (which stays) and destroys the window, if any; the next toggle builds a
        fresh one. */
    void releaseWindow();

    /** The window's controller; null before the first show and after releaseWindow(). */
    VectorscopeWindowController* getController() const noexcept { return controller.get(); }

    /** One animation tick (what the timer runs): does nothing unless the window is visible. */
    void tick();

    /** Destroys the window on the message thread while JUCE runs; without a message manager the
        controller and the timer are left alone. */
    ~LayerVectorscope();

private:
    LayerVectorscope() = default;
    void hide();
    void publishState();

    std::unique_ptr<VectorscopeWindowController> controller;
    std::unique_ptr<LayerTickTimer> timer;
};
} // namespace lumenoid
