/*
 * Sets the blend state of the context current on the calling thread for the given mode; it stays
 * in force until something changes it again.
 */
#include "platform/GlBlend.h"

#include "platform/linux/GlHeaders.h"

namespace lumenoid
{
void applyGlBlend (GlBlendMode mode)
{
    if (mode == GlBlendMode::Opaque)
    {
        glDisable (GL_BLEND);
        return;
    }
    glEnable (GL_BLEND);
    glBlendEquation (GL_FUNC_ADD);
    switch (mode)
    {
        case GlBlendMode::Additive:
            glBlendFuncSeparate (GL_ONE, GL_ONE, GL_ONE, GL_ONE);
            break;
        case GlBlendMode::Alpha:
            // Alpha takes GL_ONE as its source factor so coverage adds up: 0.5 over 0.5 gives
            // 0.75, where GL_SRC_ALPHA would give 0.5.
            glBlendFuncSeparate (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case GlBlendMode::Premultiplied:
        case GlBlendMode::Opaque:
            glBlendFuncSeparate (GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
    }
}
} // namespace lumenoid
