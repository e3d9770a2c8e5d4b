#pragma once

#include "layers/spectrum/view/SpectrumWindowController.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/HubFeed.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace lumenoid::testing
{
/** Plays a sine (or silence) into one hub slot as a processor would, 4096-sample blocks at 48 kHz. */
struct TonePlayer
{
    TonePlayer (LumenoidInstanceHub& h, const char* name, double hz, double dbfs) : hub (h), frequencyHz (hz), amplitude (std::pow (10.0, dbfs / 20.0))
    {
        slot = hub.claimSlot (name);
        block.left.assign (4096, 0.0f);
        block.right.assign (4096, 0.0f);
        block.numSamples = 4096;
        block.sampleRate = 48000;
        play (2);
    }
    ~TonePlayer() { hub.releaseSlot (slot); }

    void play (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < 4096; ++i)
            {
                const auto v = (float) (amplitude * std::sin (2.0 * M_PI * frequencyHz * (double) (written + i) / 48000.0));
                block.left[(size_t) i] = v;
                block.right[(size_t) i] = v;
            }
            written += 4096;
            test::feedBlock (hub, slot, block);
        }
    }

    void silence()
    {
        amplitude = 0.0;
        play (2);
    }

    LumenoidInstanceHub& hub;
    double frequencyHz, amplitude;
    int slot = -1;
    std::int64_t written = 0;
    AudioDataSnapshot block;
};
/** A frame read back from the Spectrum's drawable, which starts at the panel's edge. */
struct Picture
{
    std::vector<std::uint32_t> argb;
    int width = 0, height = 0;

    /** The pixel at window coordinates. */
    juce::Colour at (int windowX, int y) const
    {
        const int x = windowX - SpectrumWindowController::kPanelWidth;
        if (x < 0 || y < 0 || x >= width || y >= height)
            return {};
        return juce::Colour (argb[(size_t) y * (size_t) width + (size_t) x]);
    }
};
} // namespace lumenoid::testing
