#include "layers/aggregator/view/ScopeGlRenderer.h"

#include "platform/GlBlend.h"
#include "platform/linux/GlHeaders.h"

namespace lumenoid
{
bool ScopeGlRenderer::create()
{
    if (! ribbon.compileEmbedded ("aggregator.vert", "aggregator.frag", "#define SCOPE_RIBBON 1"))
        return false;
    colourLocation = ribbon.getUniformLocation ("scopeColor.color");
    viewportLocation = ribbon.getUniformLocation ("scopeColor.viewport");
    return true;
}

void ScopeGlRenderer::clear (int drawableWidth, int drawableHeight, float r, float g, float b, float a)
{
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    glViewport (0, 0, drawableWidth, drawableHeight);
    glDisable (GL_SCISSOR_TEST);
    glClearColor (r, g, b, a);
    glClear (GL_COLOR_BUFFER_BIT);
}

void ScopeGlRenderer::execute (const std::vector<float>& vertices,
                               const std::vector<LayerScopeRenderer::DrawItem>& items,
                               int drawableWidth, int drawableHeight)
{
    uploadedThisFrame = false;
    if (! ribbon.isValid() || vertices.empty() || items.empty() || drawableWidth < 2 || drawableHeight < 2)
        return;
    if (! vertexRing.upload (vertices.data(), vertices.size()))
        return;
    uploadedThisFrame = true;

    glViewport (0, 0, drawableWidth, drawableHeight);
    ribbon.use();
    glUniform2f (viewportLocation, (float) drawableWidth, (float) drawableHeight);

    const auto numFloats = (std::int64_t) vertices.size();
    bool blendKnown = false, lastAdditive = false;
    for (const auto& item : items)
    {
        // Each vertex is two floats; `first` counts floats and is a multiple of 4.
        if (item.count < 3 || item.first < 0 || item.first % 2 != 0 || item.first + 2 * (std::int64_t) item.count > numFloats)
            continue;
        if (! blendKnown || item.additive != lastAdditive)
        {
            applyGlBlend (item.additive ? GlBlendMode::Additive : GlBlendMode::Alpha);
            blendKnown = true;
            lastAdditive = item.additive;
        }
        glUniform4f (colourLocation, item.r, item.g, item.b, item.a);
        glDrawArrays (GL_TRIANGLE_STRIP, (GLint) (item.first / 2), item.count);
    }
}

void ScopeGlRenderer::frameSubmitted()
{
    if (uploadedThisFrame)
        vertexRing.frameSubmitted();
    uploadedThisFrame = false;
}

void ScopeGlRenderer::release()
{
    vertexRing.release();
    ribbon.release();
}
} // namespace lumenoid
