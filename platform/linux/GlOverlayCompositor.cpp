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
    darkenProgram.compileEmbedded ("overlay.vert", "overlay.frag", "#define OVERLAY_DARKEN 1\n");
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
    if (snapshot.takeIfNewer (uploadedGeneration, scratch, w, h))
    {
        hasPicture = w > 0 && h > 0;
        if (hasPicture)
        {
            texture.upload (scratch.data(), w, h, w * 4);
            pictureWidth = w;
            pictureHeight = h;
            boxLeft = w;
            boxTop = h;
            boxRight = boxBottom = 0;
            for (int y = 0; y < h; ++y)
            {
                const auto* row = scratch.data() + (std::size_t) y * (std::size_t) w;
                for (int x = 0; x < w; ++x)
                    if ((row[x] >> 24) != 0)
                    {
                        boxLeft = std::min (boxLeft, x);
                        boxRight = std::max (boxRight, x + 1);
                        boxTop = std::min (boxTop, y);
                        boxBottom = y + 1;
                    }
            }
            hasPicture = boxRight > boxLeft;
        }
    }
    if (! hasPicture)
        return false;

    // The box in drawable pixels (GL rows bottom up), widened by a pixel for the stretch's filter.
    const double sx = (double) drawableWidth / pictureWidth, sy = (double) drawableHeight / pictureHeight;
    const int left = std::max (0, (int) std::floor (boxLeft * sx) - 1);
    const int right = std::min (drawableWidth, (int) std::ceil (boxRight * sx) + 1);
    const int top = std::max (0, (int) std::floor (boxTop * sy) - 1);
    const int bottom = std::min (drawableHeight, (int) std::ceil (boxBottom * sy) + 1);
    glEnable (GL_SCISSOR_TEST);
    glScissor (left, drawableHeight - bottom, right - left, bottom - top);

    glViewport (0, 0, drawableWidth, drawableHeight);
    applyGlBlend (GlBlendMode::Premultiplied);
    program.use();
    texture.bind (0);
    glUniform1i (program.getUniformLocation ("overlay"), 0);
    glBindVertexArray (emptyVertexArray);
    glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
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
