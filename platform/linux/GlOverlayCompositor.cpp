#include "platform/GlOverlayCompositor.h"

#include "platform/GlBlend.h"
#include "platform/linux/GlHeaders.h"

#include <algorithm>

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
            texture.upload (scratch.data(), w, h, w * 4);
    }
    if (! hasPicture)
        return false;

    glViewport (0, 0, drawableWidth, drawableHeight);
    applyGlBlend (GlBlendMode::Premultiplied);
    program.use();
    texture.bind (0);
    glUniform1i (program.getUniformLocation ("overlay"), 0);
    glBindVertexArray (emptyVertexArray);
    glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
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
