#pragma once

// Tracks for the Aggregator's window tests: hub slots fed block by block as processors would, with
// a kick on every beat, 4/4 at 120 BPM and 48 kHz, the transport at the same place for every track.
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/HubFeed.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace lumenoid::testing
{
/** Samples a beat at 120 BPM and 48 kHz, and samples a block (10 ms, 200 blocks a bar). */
constexpr std::int64_t kKickSamplesPerBeat = 24000;
constexpr int kKickBlock = 480;

/** A kick on every beat: a sine gliding from 150 Hz down to 50 Hz, decaying over 250 ms. */
inline float kickAt (std::int64_t position)
{
    if (position < 0)
        return 0.0f;
    const double t = (double) (position % kKickSamplesPerBeat) / 48000.0;
    if (t > 0.25)
        return 0.0f;
    const double phase = 2.0 * M_PI * (50.0 * t + 100.0 * (1.0 - std::exp (-30.0 * t)) / 30.0);
    return (float) (0.9 * std::sin (phase) * std::exp (-12.0 * t));
}

/** One track: a hub slot fed block by block with its signal. */
struct KickTrack
{
    KickTrack (LumenoidInstanceHub& h, const char* name, std::function<float (std::int64_t)> signalIn)
        : hub (h), signal (std::move (signalIn))
    {
        slot = hub.claimSlot (name);
        block.left.assign ((size_t) kKickBlock, 0.0f);
        block.right.assign ((size_t) kKickBlock, 0.0f);
        block.numSamples = kKickBlock;
        block.sampleRate = 48000;
        block.bpm = 120;
    }
    ~KickTrack() { hub.releaseSlot (slot); }

    /** One block from song sample `start`: the rings first, then the snapshot, as processBlock does. */
    void render (std::int64_t start, bool playing)
    {
        for (int i = 0; i < kKickBlock; ++i)
            block.left[(size_t) i] = block.right[(size_t) i] = signal (start + i);
        block.isPlaying = playing;
        block.ppqPosition = (double) start / (double) kKickSamplesPerBeat;
        block.ppqOfLastBarStart = std::floor (block.ppqPosition / 4.0) * 4.0;
        test::feedBlock (hub, slot, block);
    }

    LumenoidInstanceHub& hub;
    std::function<float (std::int64_t)> signal;
    int slot = -1;
    AudioDataSnapshot block;
};

/** The transport of all tracks: plays blocks on demand, or as fast as the wall clock runs. */
struct KickTransport
{
    std::vector<KickTrack*> tracks;
    std::int64_t position = 0;
    juce::uint32 startMs = 0;
    std::int64_t startPosition = 0;

    void play (int blocks)
    {
        for (int b = 0; b < blocks; ++b, position += kKickBlock)
            for (auto* t : tracks)
                t->render (position, true);
    }

    /** From now on, playInRealTime() renders what the wall clock says has played. */
    void startRealTime()
    {
        startMs = juce::Time::getMillisecondCounter();
        startPosition = position;
    }

    void playInRealTime()
    {
        const auto target = startPosition + (std::int64_t) (juce::Time::getMillisecondCounter() - startMs) * 48;
        while (position < target)
            play (1);
    }
};
} // namespace lumenoid::testing
