#pragma once

#include "layers/aggregator/logic/ScopeFrame.h"
#include "plugin/hub/AudioDataSnapshot.h"
#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/HubFeed.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumenoid::test
{
/** The host transport a fed block reports. */
struct ScopeTransport
{
    double bpm = 120;
    double sampleRate = 48000;
    double ppq = 0;
    double barStart = 0;
    int numerator = 4;
    int denominator = 4;
    bool playing = true;
};

/** Sample k of a ramp: (k + 1) * 1e-6, increasing, so each column's peak is its newest sample. */
inline float ramp (std::uint64_t k) { return (float) ((double) (k + 1) * 1e-6); }

/** A frame's inputs with a sidebar in overlay mode, no compare pair, the given bars and freeze. */
inline ScopeFrameInputs scopeInputs (int bars = 1, bool freeze = false)
{
    ScopeFrameInputs in;
    in.hasSidebar = true;
    in.bars = bars;
    in.freeze = freeze;
    in.compareMode = false;
    return in;
}

/** An isolated hub for scope tests, with helpers that play audio into its slots the way the
    processor does (snapshot plus freeze ring, in blocks of at most 4096 samples). */
class AggregatorScopeHub
{
public:
    AggregatorScopeHub() : hub (std::make_unique<LumenoidInstanceHub>()) {}

    LumenoidInstanceHub& get() { return *hub; }

    /** Claims the lowest free slot. */
    int add() { return hub->claimSlot ("Track"); }

    /** Appends `count` samples to the slot; sample k (absolute, counted from the slot's first)
        is left(k) on the left and right(k) on the right (right defaults to left). Each block is
        appended and then published, as the processor does; the last block's snapshot carries the
        transport. */
    void feed (int slot, std::int64_t count, const std::function<float (std::uint64_t)>& left,
               const ScopeTransport& t = {}, const std::function<float (std::uint64_t)>& right = {})
    {
        auto block = blockFor (t);
        auto next = written (slot);
        for (std::int64_t done = 0; done < count;)
        {
            const int m = (int) std::min<std::int64_t> (4096, count - done);
            for (int i = 0; i < m; ++i)
            {
                block.left[(size_t) i] = left (next + (std::uint64_t) i);
                block.right[(size_t) i] = right ? right (next + (std::uint64_t) i) : block.left[(size_t) i];
            }
            block.numSamples = m;
            block.ppqPosition = blockStartFor (t, m);
            test::feedBlock (*hub, slot, block);
            next += (std::uint64_t) m;
            done += m;
        }
    }

    /** Publishes a one-sample snapshot with the transport; the freeze ring is left alone, so the
        transport's position names the ring's newest sample. */
    void setTransport (int slot, const ScopeTransport& t)
    {
        auto block = blockFor (t);
        block.numSamples = 1;
        block.ppqPosition = t.ppq;
        hub->publishSnapshot (slot, block);
    }

    std::uint64_t written (int slot) const { return hub->slots[(size_t) slot].freezeWritten.load(); }

private:
    // The transport's position names the end of the fed samples; a host reports the start of
    // the block that ends there, as the processor publishes it.
    static double blockStartFor (const ScopeTransport& t, int blockSamples)
    {
        if (! t.playing)
            return t.ppq;
        const double rate = t.sampleRate > 0 ? t.sampleRate : 48000.0;
        const double bpm = t.bpm > 1 ? t.bpm : 120.0;
        return t.ppq - (double) blockSamples / rate * (bpm / 60.0);
    }

    static AudioDataSnapshot blockFor (const ScopeTransport& t)
    {
        AudioDataSnapshot block;
        block.left.assign (4096, 0.0f);
        block.right.assign (4096, 0.0f);
        block.sampleRate = t.sampleRate;
        block.bpm = t.bpm;
        block.ppqPosition = t.ppq;
        block.ppqOfLastBarStart = t.barStart;
        block.timeSigNumerator = t.numerator;
        block.timeSigDenominator = t.denominator;
        block.isPlaying = t.playing;
        return block;
    }

    std::unique_ptr<LumenoidInstanceHub> hub;
};
} // namespace lumenoid::test
