/*
 * Draws line geometry as antialiased triangle strips over a background that is either cleared or,
 * in canvas mode, faded so that earlier strokes leave trails. A frame runs through draw in fixed
 * order: choose the framebuffer, upload all vertices at once, lay the background, draw the strips,
 * then copy the canvas to the target. create must succeed before draw does anything, and
 * frameSubmitted follows draw to settle the vertex ring. The calls that touch OpenGL need its
 * context current.
 */
#include "gate/view/LineGlRenderer.h"

#include "platform/GlBlend.h"
#include "platform/linux/GlHeaders.h"

#include <algorithm>

namespace lumenoid
{
namespace
{
constexpr int kFloatsPerVertex = 3; // x, y, edge
constexpr int kQuadVertices = 4;
constexpr float kMinStripAlpha = 0.04f, kMaxStripAlpha = 0.85f;
constexpr float kMinHalfWidthPx = 0.4f;
constexpr float kMinAaPx = 0.75f;
} // namespace

LineGlRenderer::LineGlRenderer()
{
    // Room for the largest geometry plus the fade quad: draw clears and refills this buffer, which
    // keeps its capacity, so frames within that limit do not allocate.
    uploadData.reserve ((std::size_t) (LineGeometry::kMaxVertices + kQuadVertices) * kFloatsPerVertex);
    vertexRing.setLayout ({ { 0, 2, 0 }, { 1, 1, 2 } }, kFloatsPerVertex, false);
}

bool LineGlRenderer::create()
{
    if (! strips.compileEmbedded ("gateline.vert", "gateline.frag"))
        return false;
    colourLocation = strips.getUniformLocation ("line.color");
    viewportLocation = strips.getUniformLocation ("line.viewport");
    halfWidthLocation = strips.getUniformLocation ("line.halfWidthPx");
    aaLocation = strips.getUniformLocation ("line.aaPx");
    return true;
}

// glUniform calls act on the program in use, so draw calls strips.use() before coming here.
void LineGlRenderer::setStripUniforms (const float rgb[3], float alpha, float halfWidthPx, float aaPx, int width, int height)
{
    glUniform4f (colourLocation, rgb[0], rgb[1], rgb[2], alpha);
    glUniform2f (viewportLocation, (float) width, (float) height);
    glUniform1f (halfWidthLocation, halfWidthPx);
    glUniform1f (aaLocation, aaPx);
}

void LineGlRenderer::ensureCanvas (int width, int height, bool recreate)
{
    // Keeping the canvas between frames is what preserves the trails; a new size or an explicit
    // request discards them.
    if (canvasFramebuffer != 0 && ! recreate && width == canvasWidth && height == canvasHeight)
        return;
    releaseCanvas();
    glGenTextures (1, &canvasTexture);
    glBindTexture (GL_TEXTURE_2D, canvasTexture);
    // Storage without data: the pixels are undefined until a clear covers them.
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri (GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers (1, &canvasFramebuffer);
    glBindFramebuffer (GL_FRAMEBUFFER, canvasFramebuffer);
    glFramebufferTexture2D (GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, canvasTexture, 0);
    canvasWidth = width;
    canvasHeight = height;
}

void LineGlRenderer::releaseCanvas()
{
    if (canvasFramebuffer != 0)
        glDeleteFramebuffers (1, &canvasFramebuffer);
    if (canvasTexture != 0)
        glDeleteTextures (1, &canvasTexture);
    // Zeroed names make a repeated release harmless and make ensureCanvas build afresh.
    canvasFramebuffer = canvasTexture = 0;
    canvasWidth = canvasHeight = 0;
}

void LineGlRenderer::draw (const LineGeometry& geometry, const LinePatch& patch, float gain, const LineCanvasState::Frame& frame,
                           int width, int height, float scale, unsigned int targetFramebuffer)
{
    if (! strips.isValid())
        return;
    const int w = std::max (width, 2), h = std::max (height, 2);
    // The edge softness follows the display scale: 1.5 gives 1.5 px, 0.5 is raised to 0.75, and a
    // scale of 0 or less counts as 2.
    const float aaPx = std::max (scale > 0.0f ? scale : 2.0f, kMinAaPx);

    if (frame.canvasMode)
    {
        ensureCanvas (w, h, frame.recreateCanvases);
        glBindFramebuffer (GL_FRAMEBUFFER, canvasFramebuffer);
    }
    else
    {
        glBindFramebuffer (GL_FRAMEBUFFER, targetFramebuffer);
    }
    glViewport (0, 0, w, h);

    // One upload a frame: the fade quad (edge 0: full coverage) in front of the strips.
    const auto& v = geometry.getVertices();
    // Only the canvas holds the previous picture, so drawing straight to the target always clears.
    const bool fade = frame.canvasMode && frame.background == LineCanvasState::Background::FadeCanvas;
    const bool hasStrips = geometry.vertexCount() >= 4;
    uploadData.clear();
    if (fade)
        for (float f : { 0.0f, 0.0f, 0.0f, 0.0f, (float) h, 0.0f, (float) w, 0.0f, 0.0f, (float) w, (float) h, 0.0f })
            uploadData.push_back (f);
    if (hasStrips)
        uploadData.insert (uploadData.end(), v.begin(), v.end());
    // With neither fade nor strips nothing is uploaded or bound, and the frame is a plain clear.
    if (! uploadData.empty())
    {
        vertexRing.upload (uploadData.data(), uploadData.size());
        uploadedThisFrame = true;
        strips.use();
    }

    if (fade)
    {
        applyGlBlend (GlBlendMode::Alpha);
        // Blending the background over the old picture dims it step by step: at a share of 0.2 a
        // stroke keeps 0.8 of its contrast after one frame and 0.64 after two.
        setStripUniforms (patch.bg, LineGeometry::fadeShare (patch.trail), 1.0f, aaPx, w, h);
        glDrawArrays (GL_TRIANGLE_STRIP, 0, kQuadVertices);
    }
    else
    {
        glDisable (GL_BLEND);
        glClearColor (patch.bg[0], patch.bg[1], patch.bg[2], 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
    }

    if (hasStrips)
    {
        applyGlBlend (GlBlendMode::Alpha);
        float rgb[3];
        LineGeometry::strokeColour (patch, rgb);
        const auto& counts = geometry.getStripCounts();
        const auto& alphas = geometry.getStripAlphas();
        const auto& widths = geometry.getStripWidths();
        // Strips lie back to back behind the optional quad: counts of 10 and 6 start at vertices 4
        // and 14 with the fade, at 0 and 10 without.
        int first = fade ? kQuadVertices : 0;
        for (std::size_t s = 0; s < counts.size(); ++s)
        {
            // The limits apply after the gain, so even a gain of 0 leaves a strip at 0.04, and 0.5
            // at a gain of 2 stops at 0.85.
            const float alpha = std::clamp (alphas[s] * gain, kMinStripAlpha, kMaxStripAlpha);
            setStripUniforms (rgb, alpha, std::max (widths[s], kMinHalfWidthPx), aaPx, w, h);
            glDrawArrays (GL_TRIANGLE_STRIP, first, counts[s]);
            first += counts[s];
        }
    }

    if (frame.canvasMode)
    {
        // Both framebuffers keep row 0 at the bottom: the copy is upright.
        glBindFramebuffer (GL_READ_FRAMEBUFFER, canvasFramebuffer);
        glBindFramebuffer (GL_DRAW_FRAMEBUFFER, targetFramebuffer);
        glBlitFramebuffer (0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // The blit left different framebuffers bound for reading and drawing; this puts both back
        // on the target.
        glBindFramebuffer (GL_FRAMEBUFFER, targetFramebuffer);
    }
    glDisable (GL_BLEND);
}

// Advances the ring only for a frame that uploaded, and clears the flag so that a second call does
// nothing.
void LineGlRenderer::frameSubmitted()
{
    if (uploadedThisFrame)
        vertexRing.frameSubmitted();
    uploadedThisFrame = false;
}

void LineGlRenderer::release()
{
    releaseCanvas();
    vertexRing.release();
    strips.release();
}
} // namespace lumenoid
