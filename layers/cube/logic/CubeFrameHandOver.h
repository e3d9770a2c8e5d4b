#pragma once

#include "layers/cube/logic/CubeDrawList.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace lumenoid
{
/** What the Cube's message-thread tick hands to its frame thread: a whole copy of what the
    viewport draws (the palette's colours, angle, pulse, history) and the label atlas with a
    version that changes whenever a new one is published. One mutex guards both; each side
    holds it only for its copy. [publish: message thread; take: frame thread] */
class CubeFrameHandOver
{
public:
    /** Copies the engine's state for the next frame. Allocates nothing. */
    void publish (const CubeWaterfallEngine& engine);

    /** Replaces the label atlas (its pixels, width x height) and bumps its version. */
    void publishAtlas (std::vector<std::uint32_t>&& pixels, int width, int height);

    /** Copies the latest state into `in` (the palette's name is not copied) and, when a newer
        atlas than `atlasVersion` was published, the atlas into `atlas` (then true, with the new
        version in `atlasVersion`). Allocates only when the atlas grows. */
    bool take (CubeFrameInputs& in, std::vector<std::uint32_t>& atlas, int& width, int& height, std::uint64_t& atlasVersion);

private:
    std::mutex mutex;
    CubeFrameInputs shared;
    std::vector<std::uint32_t> sharedAtlas;
    int atlasWidth = 0, atlasHeight = 0;
    std::uint64_t sharedAtlasVersion = 0;
};
} // namespace lumenoid
