#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumenoid
{
/** The diagnostic panel over the editor: four lines on slot, measured timer rate, art preset,
    editor visibility, instance count and the Aggregator and Spectrum windows. It takes no mouse
    clicks (neither itself nor children), so the controls under it stay usable. No timer: the
    editor writes the fields while it shows the overlay and repaints. [message thread] */
class DidizaPerfOverlay : public juce::Component
{
public:
    DidizaPerfOverlay();
    ~DidizaPerfOverlay() override = default;

    /** The four lines as drawn, from the current fields. */
    juce::StringArray lines() const;

    /** Amber (0xffffb547) for a line containing "≠" or "SKIP", else 0xd1d6e8dc. */
    static juce::Colour lineColour (const juce::String& line);

    void paint (juce::Graphics&) override;

    juce::String presetId;
    int slot = -1;
    bool editorShowing = false;
    double timerHz = 0.0;
    int instanceCount = 0;
    bool aggregatorVisible = false;
    bool spectrumVisible = false;

    /** Whether the editor shows the overlay; set and read only by the editor. */
    bool shown = false;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DidizaPerfOverlay)
};
} // namespace lumenoid
