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

    /** Hides a visible window; otherwise builds it on first use and shows it in front at once
        (its frame thread draws when ready). A window that cannot draw (no GL context) is closed,
        not hidden, and the next toggle tries a new one; without a display nothing opens. */
    void toggleVisibility();

    /** True when the window exists and is visible. */
    bool isVisible() const;

    /** True when the window is open but cannot draw (it says why in its body): not running. */
    bool hasFailed() const;

    /** Destroys the window controller, if any; the next toggle builds a new one. */
    void releaseWindow();

    /** The window controller; null until the first toggle and after releaseWindow(). */
    std::unique_ptr<SpectrumWindowController> controller;

private:
    LayerSpectrum() = default;
};
} // namespace lumenoid
