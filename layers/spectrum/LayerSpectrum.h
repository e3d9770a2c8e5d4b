#pragma once

#include <memory>

namespace lumenoid
{
class SpectrumWindowController;

/** The process-wide Spectrum layer: one window for all instances, toggled from any editor.
    [message thread] */
class LayerSpectrum
{
public:
    /** The singleton, created empty on first use. */
    static LayerSpectrum& get();

    /** At process exit: on the message thread while JUCE runs, the window is torn down in order;
        otherwise the controller is left behind, but its frame thread is stopped first. */
    ~LayerSpectrum();

    /** Hides a visible window; otherwise builds it on first use and shows it in front. When the
        window cannot open (no display or no GL) the new controller is dropped at once, so that a
        later toggle tries again. */
    void toggleVisibility();

    /** True when the window exists and is visible. */
    bool isVisible() const;

    /** Destroys the window controller, if any; the next toggle builds a new one. */
    void releaseWindow();

    /** The window controller; null until the first toggle and after releaseWindow(). */
    std::unique_ptr<SpectrumWindowController> controller;

private:
    LayerSpectrum() = default;
};
} // namespace lumenoid
