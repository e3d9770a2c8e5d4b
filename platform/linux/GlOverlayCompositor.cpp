/*
 * Lays an overlay picture over the current frame, and can also dim that frame with black. draw()
 * takes a picture from the snapshot only when it is newer than the last one taken, uploads it and
 * marks the cells that need blending; it then draws one strip per run of marked cells, cut out by
 * the scissor. The texture, the marks and the picture size carry over between calls, so an
 * unchanged overlay costs neither an upload nor a scan. create() has to succeed first, with the GL
 * context current here as in the other calls.
 */
#include "platform/GlOverlayCompositor.h"

#include "platform/GlBlend.h"
#include "platform/linux/GlHeaders.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
bool GlOverlayCompositor::create()
{
    if (! program.compileEmbedded ("overlay.vert", "overlay.frag"))
        return false;
    // The result is not needed here: draw() works without this program, and darken() tests it for
    // itself.
    darkenProgram.compileEmbedded ("overlay.vert", "overlay.frag", "#define OVERLAY_DARKEN 1\n");
    // A core profile context draws nothing without a bound vertex array, even when no attributes
    // are read from one.
    glGenVertexArrays (1, &emptyVertexArray);
    uploadedGeneration = 0;
    hasPicture = false;
    return true;
}

bool GlOverlayCompositor::draw (const OverlaySnapshot& snapshot, int drawableWidth, int drawableHeight)
{
    if (! program.isValid() || drawableWidth <= 0 || drawableHeight <= 0)
        return false;

    int w = 0, h = 0;
    if (snapshot.takeIfNewer (uploadedGeneration, picture, w, h))
    {
        // An empty picture that is newer also counts: it clears the flag, and draw() returns false
        // until a visible one arrives.
        hasPicture = picture != nullptr && w > 0 && h > 0;
        if (hasPicture)
        {
            texture.upload (picture->data(), w, h, w * 4);
            pictureWidth = w;
            pictureHeight = h;
            // Which cells of the picture hold a visible pixel, or one within two pixels of them
            // (a stretched picture bleeds across its edges): only those are blended, a readout's
            // strip and its marker line touch few of the cells of the box around them.
            cellsAcross = (w + kCellPixels - 1) / kCellPixels;
            cellsDown = (h + kCellPixels - 1) / kCellPixels;
            cells.assign ((std::size_t) cellsAcross * (std::size_t) cellsDown, 0);
            // Set again only by a visible pixel, so a fully transparent picture is not drawn at
            // all.
            hasPicture = false;
            constexpr int kBleed = 2;
            for (int y = 0; y < h; ++y)
            {
                const auto* row = picture->data() + (std::size_t) y * (std::size_t) w;
                // A row near a cell border marks the cells on both sides. If kCellPixels were 16,
                // row 15 would give 13 / 16 = 0 and 17 / 16 = 1, marking cell rows 0 and 1.
                const int cy0 = std::max (y - kBleed, 0) / kCellPixels, cy1 = std::min (y + kBleed, h - 1) / kCellPixels;
                for (int cx = 0; cx < cellsAcross; ++cx)
                {
                    const int x0 = std::max (cx * kCellPixels - kBleed, 0), x1 = std::min ((cx + 1) * kCellPixels + kBleed, w);
                    std::uint32_t any = 0;
                    for (int x = x0; x < x1; ++x)
                        any |= row[x];
                    // Alpha is the top byte, and the OR of the pixels has it at zero only when
                    // each of them is fully transparent.
                    if ((any >> 24) == 0)
                        continue;
                    hasPicture = true;
                    for (int cy = cy0; cy <= cy1; ++cy)
                        cells[(std::size_t) cy * (std::size_t) cellsAcross + (std::size_t) cx] = 1;
                }
            }
        }
    }
    if (! hasPicture)
        return false;

    // Each row's runs of marked cells, in drawable pixels (GL rows bottom up); the cells' edges
    // are rounded alike, so neighbouring runs meet without blending a pixel twice.
    const double sx = (double) drawableWidth / pictureWidth, sy = (double) drawableHeight / pictureHeight;
    // The cell edge is cut to the picture before scaling, so a partial last cell ends at the
    // drawable's edge. With 16-pixel cells, a picture 40 wide on a drawable 60 wide puts edge 1 at
    // 24 and edge 3 at 40 * 1.5 = 60.
    const auto edgeX = [&] (int cell) { return std::clamp ((int) std::lround (std::min (cell * kCellPixels, pictureWidth) * sx), 0, drawableWidth); };
    const auto edgeY = [&] (int cell) { return std::clamp ((int) std::lround (std::min (cell * kCellPixels, pictureHeight) * sy), 0, drawableHeight); };
    glEnable (GL_SCISSOR_TEST);
    glViewport (0, 0, drawableWidth, drawableHeight);
    applyGlBlend (GlBlendMode::Premultiplied);
    program.use();
    texture.bind (0);
    glUniform1i (program.getUniformLocation ("overlay"), 0);
    glUniform1i (program.getUniformLocation ("exact"), pictureWidth == drawableWidth && pictureHeight == drawableHeight ? 1 : 0);
    glBindVertexArray (emptyVertexArray);
    for (int cy = 0; cy < cellsDown; ++cy)
    {
        const auto* cellRow = cells.data() + (std::size_t) cy * (std::size_t) cellsAcross;
        const int top = edgeY (cy), bottom = edgeY (cy + 1);
        for (int cx = 0; cx < cellsAcross;)
        {
            if (cellRow[cx] == 0)
            {
                ++cx;
                continue;
            }
            const int first = cx;
            while (cx < cellsAcross && cellRow[cx] != 0)
                ++cx;
            const int left = edgeX (first), right = edgeX (cx);
            // A picture scaled down far enough can round a cell to no pixels.
            if (right > left && bottom > top)
            {
                // The scissor counts from the bottom: in a drawable 100 high, a run from 10 to 30
                // starts at 100 - 30 = 70.
                glScissor (left, drawableHeight - bottom, right - left, bottom - top);
                glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
            }
        }
    }
    // Left on, the scissor would clip later draws and clears to the last run.
    glDisable (GL_SCISSOR_TEST);
    return true;
}

void GlOverlayCompositor::darken (float amount, int drawableWidth, int drawableHeight)
{
    if (! darkenProgram.isValid() || drawableWidth <= 0 || drawableHeight <= 0)
        return;
    glViewport (0, 0, drawableWidth, drawableHeight);
    applyGlBlend (GlBlendMode::Alpha); // black at alpha `amount` over the frame
    darkenProgram.use();
    glUniform1f (darkenProgram.getUniformLocation ("amount"), std::clamp (amount, 0.0f, 1.0f));
    glBindVertexArray (emptyVertexArray);
    glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
}

void GlOverlayCompositor::release()
{
    program.release();
    darkenProgram.release();
    texture.release();
    if (emptyVertexArray != 0)
        glDeleteVertexArrays (1, &emptyVertexArray);
    emptyVertexArray = 0;
    hasPicture = false;
}
} // namespace lumenoid
