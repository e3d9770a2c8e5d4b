#pragma once

namespace juce { class Component; }

namespace lumenoid
{
/** The process-wide Vectorscope layer: one window for all instances, toggled from any editor.
    This build has no Vectorscope window yet: toggling shows nothing and the layer is never visible. */
class LayerVectorscope
{
public:
    /** The singleton, created empty on first use. [message thread] */
    static LayerVectorscope& get();

    /** Hides a visible window; otherwise builds it on first use and shows it. [message thread] */
    void toggleVisibility(juce::Component* parent = nullptr);

    /** True when the window exists and is visible. [message thread] */
    bool isVisible() const;

    /** Destroys the window (stopping its timers first), if any. [message thread] */
    void releaseWindow();

private:
    LayerVectorscope() = default;
};
} // namespace lumenoid
