#pragma once

#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/HubFeed.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace lumenoid::bench
{
/** A hub of `tracks` playing slots holding a bar and a half (144,000 samples at 48 kHz, 120 bpm,
    4/4) of sines, as an instance per track would have published them block by block: track t
    plays 0.7 sin at 55 (1 + t mod 4) Hz. */
inline std::unique_ptr<LumenoidInstanceHub> sineHub (int tracks)
{
    auto hub = std::make_unique<LumenoidInstanceHub>();
    AudioDataSnapshot block;
    block.left.assign (512, 0.0f);
    block.right.assign (512, 0.0f);
    block.numSamples = 512;
    block.sampleRate = 48000;
    block.bpm = 120;
    block.isPlaying = true;
    for (int t = 0; t < tracks; ++t)
        hub->claimSlot ("Sine");
    for (std::int64_t written = 0; written < 144000; written += 512)
        for (int t = 0; t < tracks; ++t)
        {
            const double hz = 55.0 * (1 + t % 4);
            for (int i = 0; i < 512; ++i)
                block.left[(size_t) i] = block.right[(size_t) i] = (float) (0.7 * std::sin (2.0 * M_PI * hz * (double) (written + i) / 48000.0));
            block.ppqPosition = (double) (written + 512) / 24000.0;
            block.ppqOfLastBarStart = std::floor (block.ppqPosition / 4.0) * 4.0;
            test::feedBlock (*hub, t, block);
        }
    return hub;
}
} // namespace lumenoid::bench
