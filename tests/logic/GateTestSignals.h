#pragma once

#include "plugin/hub/AudioDataSnapshot.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/HubFeed.h"

#include <cmath>
#include <cstdint>
#include <functional>

namespace lumenoid::test
{
/** A block of `samples` samples (4096-element vectors, as a slot holds them) from f(n) on both
    channels, right = rightGain * f(n). */
inline AudioDataSnapshot gateBlock (int samples, const std::function<float (int)>& f, float rightGain = 1.0f, double rate = 48000,
                                    std::int32_t transient = -1)
{
    AudioDataSnapshot b;
    b.left.assign (4096, 0.0f);
    b.right.assign (4096, 0.0f);
    for (int n = 0; n < samples && n < 4096; ++n)
    {
        b.left[(size_t) n] = f (n);
        b.right[(size_t) n] = rightGain * f (n);
    }
    b.numSamples = samples;
    b.sampleRate = rate;
    b.transientIndex = transient;
    return b;
}

/** A full-scale sine of `hz` at `rate`, starting at phase 0. */
inline std::function<float (int)> sineAt (double hz, double rate = 48000)
{
    return [hz, rate] (int n) { return (float) std::sin (2.0 * M_PI * hz * n / rate); };
}

inline std::function<float (int)> dc (float level)
{
    return [level] (int) { return level; };
}

/** Claims a slot and publishes the block into it as the processor does. */
inline int publishGateTrack (LumenoidInstanceHub& hub, const AudioDataSnapshot& block)
{
    const int slot = hub.claimSlot ("Track");
    test::feedBlock (hub, slot, block);
    return slot;
}

/** A clock the test moves by hand. */
struct GateManualClock
{
    double now = 50.0;
    double operator()() const { return now; }
};
} // namespace lumenoid::test
