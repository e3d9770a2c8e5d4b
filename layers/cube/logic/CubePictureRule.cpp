/*
 * Decides per frame between drawing and reusing, by comparing the inputs with those stored at the
 * last drawn picture. Call pictureDrawn after each real draw, or later comparisons use stale
 * inputs.
 */
#include "layers/cube/logic/CubePictureRule.h"

namespace lumenoid
{
namespace
{
bool sameColours (const CubePalette& a, const CubePalette& b) noexcept
{
    return a.background == b.background && a.low == b.low && a.mid == b.mid && a.high == b.high && a.edge == b.edge && a.grid == b.grid
           && a.label == b.label;
}
} // namespace

bool CubePictureRule::needsNewPicture (const CubeFrameInputs& in, int width, int height, std::uint64_t atlasVersion,
                                       double nowSeconds,
                                       float scale) const noexcept
{
    // Only a rising pulse redraws at once; a falling one waits for the age test below.
    if (! valid || width != lastWidth || height != lastHeight || scale != lastScale || atlasVersion != lastAtlasVersion || ! sameColours (in.palette, last.palette)
        || in.history != last.history || in.pulse > last.pulse)
        return true;
    if (in.angle == last.angle && in.pulse == last.pulse)
        return false; // the same picture
    // At 60 Hz the age is about 16.7 ms one frame after a draw (reuse) and 33.3 ms after two
    // (draw).
    return ! (nowSeconds - lastSeconds < kMaxPictureAgeSeconds);
}

void CubePictureRule::pictureDrawn (const CubeFrameInputs& in, int width, int height, std::uint64_t atlasVersion, double nowSeconds,
                                    float scale) noexcept
{
    lastScale = scale;
    valid = true;
    last.copyDrawnFrom (in);
    lastWidth = width;
    lastHeight = height;
    lastAtlasVersion = atlasVersion;
    lastSeconds = nowSeconds;
}
} // namespace lumenoid
