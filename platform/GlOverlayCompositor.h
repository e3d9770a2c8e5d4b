#pragma once

#include "platform/GlProgram.h"
#include "platform/GlTexture.h"
#include "platform/OverlaySnapshot.h"

#include <cstdint>
#include <vector>

namespace lumenoid
{
/** Blends the overlay picture over a finished frame as the frame's last step: uploads the snapshot
    when it changed, then draws it across the whole drawable with premultiplied blending
    (ONE, ONE_MINUS_SRC_ALPHA), limited to the 32-pixel cells of the picture that hold visible
    pixels (a transparent picture costs no blend; most overlays cover a strip of the frame and a
    few marks). Programs come
    from `shaders/overlay.vert|frag`. [frame thread] */
class GlOverlayCompositor
{
public:
    /** Compiles the program; false when it does not compile (draw() then does nothing). */
    bool create();

    /** Uploads a newer snapshot and blends it over the drawable of width x height pixels. Returns
        true when something was drawn. A picture of another size is stretched to the drawable. */
    bool draw (const OverlaySnapshot& snapshot, int drawableWidth, int drawableHeight);

    /** Darkens the whole drawable toward black by `amount` (0 leaves it, 1 makes it black). */
    void darken (float amount, int drawableWidth, int drawableHeight);

    /** Deletes the GL objects (context current). */
    void release();

private:
    GlProgram program, darkenProgram;
    GlTexture texture;
    unsigned int emptyVertexArray = 0;
    std::uint64_t uploadedGeneration = 0;
    OverlaySnapshot::Picture picture; ///< the last picture taken, shared with the snapshot
    bool hasPicture = false;
    int pictureWidth = 0, pictureHeight = 0;
    static constexpr int kCellPixels = 32;
    std::vector<std::uint8_t> cells; // 1 where a cell of the picture holds a visible pixel, rows top down
    int cellsAcross = 0, cellsDown = 0;
};
} // namespace lumenoid
