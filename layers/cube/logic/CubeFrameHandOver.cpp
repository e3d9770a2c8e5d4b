/*
 * Passes the newest drawing state and label atlas between two threads through shared copies under
 * one mutex. Publishing overwrites, so a state not taken in time is skipped.
 */
#include "layers/cube/logic/CubeFrameHandOver.h"

namespace lumenoid
{
void CubeFrameHandOver::publish (const CubeWaterfallEngine& engine)
{
    const auto& palette = engine.getPalette();
    const std::lock_guard<std::mutex> lock (mutex);
    // Copied field by field, because assigning the whole palette would also copy its name, a
    // string.
    shared.palette.background = palette.background;
    shared.palette.low = palette.low;
    shared.palette.mid = palette.mid;
    shared.palette.high = palette.high;
    shared.palette.edge = palette.edge;
    shared.palette.grid = palette.grid;
    shared.palette.label = palette.label;
    shared.angle = engine.getAngle();
    shared.pulse = engine.getPulse();
    shared.history = engine.getHistory();
}

void CubeFrameHandOver::publishAtlas (std::vector<std::uint32_t>&& pixels, int width, int height)
{
    const std::lock_guard<std::mutex> lock (mutex);
    // The swap copies no pixels under the lock and leaves the previous atlas in the caller's
    // vector.
    sharedAtlas.swap (pixels);
    atlasWidth = width;
    atlasHeight = height;
    ++sharedAtlasVersion;
}

bool CubeFrameHandOver::take (CubeFrameInputs& in, std::vector<std::uint32_t>& atlas, int& width, int& height, std::uint64_t& atlasVersion)
{
    const std::lock_guard<std::mutex> lock (mutex);
    in.copyDrawnFrom (shared);
    // The state is already copied here, so false only means the caller's atlas is current.
    if (sharedAtlasVersion == atlasVersion)
        return false;
    atlas.assign (sharedAtlas.begin(), sharedAtlas.end());
    width = atlasWidth;
    height = atlasHeight;
    atlasVersion = sharedAtlasVersion;
    return true;
}
} // namespace lumenoid
