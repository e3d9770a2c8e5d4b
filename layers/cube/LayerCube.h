#pragma once

namespace juce { class Component; }

namespace lumenoid
{
/** The process-wide Cube layer: one window for all instances, toggled from any editor.
    This build has no Cube window yet: toggling shows nothing and the layer is never visible. */
class LayerCube
{
public:
    /** The singleton, created empty on first use. [message thread] */
    static LayerCube& get();

    /** Hides a visible window; otherwise builds it on first use and shows it. [message thread] */
    void toggleVisibility();

    /** True when the window exists and is visible. [message thread] */
    bool isVisible() const;

    /** Destroys the window (stopping its timers first), if any. [message thread] */
    void releaseWindow();

private:
    LayerCube() = default;
};
} // namespace lumenoid
