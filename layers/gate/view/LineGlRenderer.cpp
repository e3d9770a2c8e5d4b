#include "layers/gate/view/LineGlRenderer.h"

#include "platform/GlBlend.h"
#include "platform/linux/GlHeaders.h"

#include <algorithm>

namespace lumenoid
{
namespace
{
constexpr int kFloatsPerRecord = 8; // x, y, glow edge, core edge, glow and core opacity and reach
constexpr int kQuadVertices = 4;
constexpr float kMinStripAlpha = 0.04f, kMaxStripAlpha = 0.85f;
constexpr float kMinHalfWidthPx = 0.4f;
constexpr float kMinAaPx = 0.75f;

/** True when a glow strip may carry its core: a stroke of three points or more whose rims turn by
    under about 29 degrees from one point to the next. Across such a strip the core's edge
    coordinate runs as it does across the core's own narrower strip; at a sharp corner the two
    triangulations part. A single segment (a spark) keeps its own core strip: its thin core falls
    on other pixel centres when carried, and the strip saves only four vertices. */
bool carriesItsCore (const float* vertices, int count) noexcept
{
    if (count <= 4)
        return false;
    constexpr float kMaxTurn = 0.5f; // change of the rim-to-rim vector, relative to its length
    for (int i = 0; i + 3 < count; i += 2)
    {
        const float* a = vertices + i * 3;
        const float* b = a + 6;
        const float ax = a[0] - a[3], ay = a[1] - a[4];
        const float dx = (b[0] - b[3]) - ax, dy = (b[1] - b[4]) - ay;
        if (dx * dx + dy * dy > kMaxTurn * kMaxTurn * (ax * ax + ay * ay))
            return false;
    }
    return true;
}
} // namespace

LineGlRenderer::LineGlRenderer()
{
    uploadData.reserve ((std::size_t) (LineGeometry::kMaxVertices + kQuadVertices) * kFloatsPerRecord);
    vertexRing.setLayout ({ { 0, 2, 0 }, { 1, 2, 2 }, { 2, 4, 4 } }, kFloatsPerRecord, false);
}

bool LineGlRenderer::create()
{
    if (! strips.compileEmbedded ("gateline.vert", "gateline.frag"))
        return false;
    colourLocation = strips.getUniformLocation ("line.color");
    viewportLocation = strips.getUniformLocation ("line.viewport");
    if (! fadeProgram.compileEmbedded ("gateline.vert", "gateline.frag", "#define LINE_FADE 1\n"))
    {
        strips.release();
        return false;
    }
    fadeColourLocation = fadeProgram.getUniformLocation ("fadeColour");
    fadeViewportLocation = fadeProgram.getUniformLocation ("line.viewport");
    return true;
}

void LineGlRenderer::ensureCanvas (int width, int height, bool recreate)
{
    if (canvasFramebuffer != 0 && ! recreate && width == canvasWidth && height == canvasHeight)
        return;
    releaseCanvas();
    glGenTextures (1, &canvasTexture);
    glBindTexture (GL_TEXTURE_2D, canvasTexture);
    // Unsized RGBA given as BGRA bytes: the driver keeps the window's own byte order, so that the
    // final blit can be a plain copy.
    glTexImage2D (GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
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
    canvasFramebuffer = canvasTexture = 0;
    canvasWidth = canvasHeight = 0;
}

void LineGlRenderer::appendStrip (const float* edgeVertices, int count, const float stroke[4], float coreEdgeScale)
{
    for (int i = 0; i < count; ++i)
    {
        const float* v = edgeVertices + (std::ptrdiff_t) i * 3;
        uploadData.insert (uploadData.end(), { v[0], v[1], v[2], v[2] * coreEdgeScale, stroke[0], stroke[1], stroke[2], stroke[3] });
    }
}

void LineGlRenderer::draw (const LineGeometry& geometry, const LinePatch& patch, float gain, const LineCanvasState::Frame& frame,
                           int width, int height, float scale, unsigned int targetFramebuffer)
{
    if (! strips.isValid())
        return;
    const int w = std::max (width, 2), h = std::max (height, 2);
    const float aaPx = std::max (scale > 0.0f ? scale : 2.0f, kMinAaPx);
    // Coverage is 1 inside a strip and falls to 0 over the last aaPx pixels of its half-width
    // (never narrower than aaPx): in units of aaPx, reach - |edge| x reach.
    const auto reachOf = [aaPx] (float halfWidth) { return std::max (std::max (halfWidth, kMinHalfWidthPx), aaPx) / aaPx; };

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

    // One upload a frame: the fade quad in front of the strips. A glow and its core share one
    // strip: the glow's vertices carry the core's edge coordinate too, and the fragment lays the
    // core over the glow as a second blend would.
    const bool fade = frame.canvasMode && frame.background == LineCanvasState::Background::FadeCanvas;
    uploadData.clear();
    drawFirsts.clear();
    drawCounts.clear();
    if (fade)
    {
        const float quad[] = { 0.0f, 0.0f, 0.0f, 0.0f, (float) h, 0.0f, (float) w, 0.0f, 0.0f, (float) w, (float) h, 0.0f };
        const float none[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        appendStrip (quad, kQuadVertices, none, 0.0f);
    }
    if (geometry.vertexCount() >= 4)
    {
        const auto& v = geometry.getVertices();
        const auto& counts = geometry.getStripCounts();
        const auto& alphas = geometry.getStripAlphas();
        const auto& widths = geometry.getStripWidths();
        const auto& isCore = geometry.getStripIsCore();
        const auto opacity = [&] (std::size_t s) { return std::clamp (alphas[s] * gain, kMinStripAlpha, kMaxStripAlpha); };
        std::size_t vertex = 0;
        for (std::size_t s = 0; s < counts.size(); ++s)
        {
            const bool withCore = s + 1 < counts.size() && isCore[s + 1] != 0 && carriesItsCore (v.data() + vertex * 3, counts[s]);
            const float stroke[4] = { opacity (s), withCore ? opacity (s + 1) : 0.0f, reachOf (widths[s]),
                                      withCore ? reachOf (widths[s + 1]) : 0.0f };
            drawFirsts.push_back ((int) (uploadData.size() / kFloatsPerRecord));
            drawCounts.push_back (counts[s]);
            appendStrip (v.data() + vertex * 3, counts[s], stroke, withCore ? widths[s] / widths[s + 1] : 0.0f);
            vertex += (std::size_t) counts[s];
            if (withCore)
                vertex += (std::size_t) counts[++s];
        }
    }
    if (! uploadData.empty())
    {
        vertexRing.upload (uploadData.data(), uploadData.size());
        uploadedThisFrame = true;
        strips.use();
        glUniform3f (viewportLocation, (float) w, (float) h, frame.canvasMode ? -1.0f : 1.0f);
    }

    if (fade)
    {
        // A program of its own: the driver fills the screen fastest from a bare constant colour.
        applyGlBlend (GlBlendMode::Alpha);
        fadeProgram.use();
        glUniform3f (fadeViewportLocation, (float) w, (float) h, -1.0f);
        glUniform4f (fadeColourLocation, patch.bg[0], patch.bg[1], patch.bg[2], LineGeometry::fadeShare (patch.trail));
        glDrawArrays (GL_TRIANGLE_STRIP, 0, kQuadVertices);
        strips.use();
    }
    else
    {
        glDisable (GL_BLEND);
        glClearColor (patch.bg[0], patch.bg[1], patch.bg[2], 1.0f);
        glClear (GL_COLOR_BUFFER_BIT);
    }

    if (! drawCounts.empty())
    {
        applyGlBlend (GlBlendMode::Alpha);
        float rgb[3];
        LineGeometry::strokeColour (patch, rgb);
        glUniform3f (colourLocation, rgb[0], rgb[1], rgb[2]);
        glMultiDrawArrays (GL_TRIANGLE_STRIP, drawFirsts.data(), drawCounts.data(), (GLsizei) drawCounts.size());
    }

    if (frame.canvasMode)
    {
        // The canvas holds the picture upside down in GL terms, its top row first in memory as a
        // window's: the flipping blit comes out upright and, row for row, is a plain copy.
        glBindFramebuffer (GL_READ_FRAMEBUFFER, canvasFramebuffer);
        glBindFramebuffer (GL_DRAW_FRAMEBUFFER, targetFramebuffer);
        glBlitFramebuffer (0, h, w, 0, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer (GL_FRAMEBUFFER, targetFramebuffer);
    }
    glDisable (GL_BLEND);
}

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
    fadeProgram.release();
}
} // namespace lumenoid
