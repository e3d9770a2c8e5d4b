#pragma once

#include "plugin/hub/LumenoidInstanceHub.h"
#include "support/HubFeed.h"

#include <cmath>
#include <memory>

namespace lumenoid::bench
{
/** A hub with `tracks` shown slots, each holding one published 4096-sample block at 48 kHz:
    left = 0.1 sin at 100 + 250 t Hz for track t, right = 0.8 x left, RMS levels 0.07. */
inline std::unique_ptr<LumenoidInstanceHub> toneHub (int tracks)
{
    auto hub = std::make_unique<LumenoidInstanceHub>();
    AudioDataSnapshot block;
    block.left.assign (4096, 0.0f);
    block.right.assign (4096, 0.0f);
    block.numSamples = 4096;
    block.sampleRate = 48000;
    for (int t = 0; t < tracks; ++t)
    {
        const int slot = hub->claimSlot ("Track");
        for (int i = 0; i < 4096; ++i)
        {
            block.left[(size_t) i] = (float) (0.1 * std::sin (2.0 * M_PI * (100.0 + 250.0 * t) * i / 48000.0));
            block.right[(size_t) i] = 0.8f * block.left[(size_t) i];
        }
        block.rmsL = block.rmsR = 0.07f;
        test::feedBlock (*hub, slot, block);
    }
    return hub;
}
} // namespace lumenoid::bench
