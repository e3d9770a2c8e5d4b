#pragma once

#include "layers/cube/logic/CubeDrawList.h"

#include <cstdint>

namespace lumenoid
{
/** When the Cube's frame thread on a software renderer draws a new picture, and when it shows
    the one it drew last again.

    The picture moves slowly: it turns 0.06 rad a second (a thousandth of a radian per frame at
    60 Hz, under a pixel at the cube's corners) and gains a row about 31 times a second (at most
    45). A new picture is drawn when a row has arrived, the size, palette or texts changed, or a
    beat raised the pulse; when only the turn or the fading pulse changed, once the last picture
    is 30 ms old (every other frame at 60 Hz). Every row and every beat is shown in the frame it
    arrives in; in between, the last picture is shown again. A software rasteriser then draws
    about 31 pictures a second (at most 45 while rows keep coming that fast) instead of 60.
    [frame thread] */
class CubePictureRule
{
public:
    static constexpr double kMaxPictureAgeSeconds = 0.030;

    /** True when the frame of `in` at width x height pixels (`scale` pixels per point) with the
        label atlas of that version, at nowSeconds, needs a new picture. */
    bool needsNewPicture (const CubeFrameInputs& in, int width, int height, std::uint64_t atlasVersion, double nowSeconds,
                          float scale = 1.0f) const noexcept;

    /** A new picture of these inputs was drawn at nowSeconds. */
    void pictureDrawn (const CubeFrameInputs& in, int width, int height, std::uint64_t atlasVersion, double nowSeconds,
                       float scale = 1.0f) noexcept;

    /** There is no picture to show again (a new context, a failed draw). */
    void forget() noexcept { valid = false; }

private:
    bool valid = false;
    CubeFrameInputs last;
    int lastWidth = 0, lastHeight = 0;
    float lastScale = 1.0f;
    std::uint64_t lastAtlasVersion = 0;
    double lastSeconds = 0.0;
};
} // namespace lumenoid
