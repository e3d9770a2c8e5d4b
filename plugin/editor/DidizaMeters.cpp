/*
 * Draws two level bars, left channel above right, each with an RMS fill and a peak tick on one
 * shared decibel scale. The static helpers turn levels and sizes into positions, bounds and
 * colours, and paint combines them for each channel.
 */
#include "plugin/editor/DidizaMeters.h"

#include "ui/Look.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
constexpr float kFloorDb = -60.0f;
constexpr float kSilenceLevel = 1.0e-6f;
constexpr float kClipLevel = 0.997f;
constexpr float kBarInset = 2.0f;
constexpr float kMeterCorner = 2.0f;
constexpr float kTickWidth = 2.0f;

const juce::Colour kTrackColour (0x14ffffff);
const juce::Colour kRmsColour (0x8c3dd68c);
const juce::Colour kTickColour (Look::kGreen);
const juce::Colour kClipColour (0xffff0000);
} // namespace

float DidizaMeters::positionFor (float level) noexcept
{
    // Written as a negated test so that NaN also gives 0, and zero or negative levels never reach
    // log10.
    if (! (level > kSilenceLevel))
        return 0.0f;
    // Maps -60..0 dB to 0..1: a level of 0.1 is -20 dB, so (-20 + 60) / 60 gives about 0.67.
    // Levels above 1 stay at 1.
    return std::clamp ((20.0f * std::log10 (level) - kFloorDb) / -kFloorDb, 0.0f, 1.0f);
}

juce::Rectangle<float> DidizaMeters::barBounds (int channel, float width, float height) noexcept
{
    const float half = height / 2.0f;
    const float top = channel == 0 ? kBarInset : half + kBarInset;
    // At height 20 the bars start at 2 and 12 and are 6 high; below height 8 this goes negative
    // and is raised to 0.
    const float h = (channel == 0 ? half : height - half) - 2.0f * kBarInset;
    return { 0.0f, top, std::max (width, 0.0f), std::max (h, 0.0f) };
}

juce::Colour DidizaMeters::peakTickColour (float peak) noexcept
{
    return peak >= kClipLevel ? kClipColour : kTickColour;
}

void DidizaMeters::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const float peaks[] = { peakL, peakR };
    const float rmss[] = { rmsL, rmsR };

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto bar = barBounds (ch, w, h);
        g.setColour (kTrackColour);
        g.fillRoundedRectangle (bar, kMeterCorner);

        g.setColour (kRmsColour);
        g.fillRoundedRectangle (bar.withWidth (positionFor (rmss[ch]) * w), kMeterCorner);

        g.setColour (peakTickColour (peaks[ch]));
        // Centred on the peak, so at position 0 the tick runs from x = -1 to 1.
        g.fillRect (juce::Rectangle<float> (positionFor (peaks[ch]) * w - kTickWidth / 2.0f, bar.getY(), kTickWidth, bar.getHeight()));
    }
}
} // namespace lumenoid
