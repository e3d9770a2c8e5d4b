#pragma once

#include "plugin/hub/AudioDataSnapshot.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/HubFeed.h"

#include <cmath>
#include <cstdint>

namespace lumenoid::test
{
/** A stereo sine published as one block: left = gainL sin (w n), right = gainR sin (w n + phase). */
struct StereoTone
{
    double hz = 1000;
    float gainL = 0.1f, gainR = 0.1f;
    double phaseR = 0;
    int samples = 4096;
    double rate = 48000;
    std::int32_t transient = -1;
};

/** The tone's block with its RMS levels filled in. */
inline AudioDataSnapshot toneBlock (const StereoTone& t)
{
    AudioDataSnapshot b;
    b.left.assign (4096, 0.0f);
    b.right.assign (4096, 0.0f);
    double sumL = 0, sumR = 0;
    const double rate = t.rate > 0 ? t.rate : 48000.0; // a block may report no rate
    for (int n = 0; n < t.samples && n < 4096; ++n)
    {
        const double w = 2.0 * M_PI * t.hz * n / rate;
        b.left[(size_t) n] = (float) (t.gainL * std::sin (w));
        b.right[(size_t) n] = (float) (t.gainR * std::sin (w + t.phaseR));
        sumL += (double) b.left[(size_t) n] * b.left[(size_t) n];
        sumR += (double) b.right[(size_t) n] * b.right[(size_t) n];
    }
    b.numSamples = t.samples;
    b.sampleRate = t.rate;
    b.transientIndex = t.transient;
    b.rmsL = (float) std::sqrt (sumL / t.samples);
    b.rmsR = (float) std::sqrt (sumR / t.samples);
    return b;
}

/** Publishes the tone into the slot as the processor does (rings first, then the snapshot). */
inline void publishTone (LumenoidInstanceHub& hub, int slot, const StereoTone& t)
{
    const auto block = toneBlock (t);
    test::feedBlock (hub, slot, block);
}

/** A clock the test moves by hand. */
struct ManualClock
{
    double now = 100.0;
    double operator()() const { return now; }
};
} // namespace lumenoid::test
