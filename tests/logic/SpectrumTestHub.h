#pragma once

#include "AggregatorScopeHub.h"

#include "layers/spectrum/logic/SpectrumFrame.h"
#include "layers/spectrum/logic/SpectrumSettings.h"

#include <cmath>
#include <cstdint>

namespace lumenoid::test
{
/** A sine at a peak level in dBFS (0 dBFS = amplitude 1), phase 0 at the slot's first sample. */
struct Tone
{
    double hz = 1000;
    double dbfs = 0;
    double rate = 48000;

    float operator() (std::uint64_t k) const
    {
        return (float) (std::pow (10.0, dbfs / 20.0) * std::sin (2.0 * M_PI * hz * (double) k / rate));
    }
};

/** An isolated hub whose tracks play tones the way the processor publishes them. */
class SpectrumTestHub
{
public:
    /** Claims a slot and plays `samples` of the tone into it; returns the slot. */
    int addTone (const Tone& tone, std::int64_t samples = 4096)
    {
        const int slot = hub.add();
        play (slot, tone, samples);
        return slot;
    }

    /** Plays the tone; the blocks report the tone's rate, or `publishedRate` when given. */
    void play (int slot, const Tone& tone, std::int64_t samples = 4096, double publishedRate = -1)
    {
        ScopeTransport t;
        t.sampleRate = publishedRate >= 0 ? publishedRate : tone.rate;
        hub.feed (slot, samples, tone, t);
    }

    void setShown (int slot, bool shown) { get().setShownInLayers (slot, shown); }

    LumenoidInstanceHub& get() { return hub.get(); }
    AggregatorScopeHub& feeder() { return hub; }

private:
    AggregatorScopeHub hub;
};

/** A view state with the given mode and freeze, and no one-shot requests. */
inline SpectrumViewState viewOf (SpectrumEnergyMode mode = SpectrumEnergyMode::Live, bool frozen = false)
{
    SpectrumViewState v;
    v.settings.energyMode = mode;
    v.frozen = frozen;
    return v;
}

/** Runs n frames with the same view state. */
inline void runFrames (SpectrumFrame& frame, const LumenoidInstanceHub& hub, const SpectrumViewState& view, int n)
{
    for (int i = 0; i < n; ++i)
        frame.compute (hub, view);
}
} // namespace lumenoid::test
