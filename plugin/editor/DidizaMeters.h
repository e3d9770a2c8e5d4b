#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumenoid
{
/** Two horizontal level bars of the editor's own instance, left channel above, right below, on a
    scale linear in decibels from -60 dBFS (left edge) to 0 dBFS (right edge): an RMS fill and a
    2-pixel peak tick each, the tick red from a linear peak of 0.997. No timer: the editor writes
    the four fields and repaints. [message thread] */
class DidizaMeters : public juce::Component
{
public:
    DidizaMeters() = default;
    ~DidizaMeters() override = default;

    /** Where a linear level sits on the scale, 0..1: clamp((20 log10 x + 60) / 60, 0, 1) for
        x above 1e-6, else 0. 1.0 gives 1, 0.5 about 0.9, 0.001 gives 0. NaN gives 0. */
    static float positionFor (float level) noexcept;

    /** The bar rectangle of a channel (0 left, 1 right) in a meter of this size: each half less
        2 pixels at top and bottom, never negative. */
    static juce::Rectangle<float> barBounds (int channel, float width, float height) noexcept;

    /** The tick colour for a linear peak: red (0xffff0000) from 0.997 on, else the accent green. */
    static juce::Colour peakTickColour (float peak) noexcept;

    void paint (juce::Graphics&) override;

    /** Block peaks and RMS levels, linear (1.0 = full scale); written by the editor. */
    float peakL = 0, peakR = 0, rmsL = 0, rmsR = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DidizaMeters)
};
} // namespace lumenoid
