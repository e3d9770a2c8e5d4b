/*
 * Turns the scope's draw list into GL calls and keeps the CPU from overwriting buffers the GPU
 * still reads. After create(), a frame runs clear(), execute() and frameSubmitted(), in that
 * order. Two flags set while drawing tell frameSubmitted() which uploads took place and therefore
 * need a fence. The band pixels rotate through pixelSlots, each with its own buffer, texture and
 * fence.
 */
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

    // Both programs come from the same two shader sources; only the define selects the variant.
    if (! columns.compileEmbedded ("aggregator.vert", "aggregator.frag", "#define SCOPE_COLUMNS 1"))
        return false;
    columnLocations.viewport = columns.getUniformLocation ("viewport");
    columnLocations.bandRect = columns.getUniformLocation ("bandRect");
    columnLocations.pixels = columns.getUniformLocation ("bandPixels");
    columnLocations.bandGrid = columns.getUniformLocation ("bandGrid");

    // The limit counts texels, not bytes. uploadPixels() compares it with the pixel count
    // directly, since one 32-bit pixel fills one RGBA8 texel. It is 0 until this point, so earlier
    // uploads are refused.
    GLint texels = 0;
    glGetIntegerv (GL_MAX_TEXTURE_BUFFER_SIZE, &texels);
    maxTexels = texels;
    glGenVertexArrays (1, &bandVertexArray);
    return true;
}

void ScopeGlRenderer::clear (int drawableWidth, int drawableHeight, float r, float g, float b, float a)
{
    glBindFramebuffer (GL_FRAMEBUFFER, 0);
    glViewport (0, 0, drawableWidth, drawableHeight);
    // glClear obeys the scissor box but not the viewport, so a scissor test left on would clear
    // only part of the drawable.
    glDisable (GL_SCISSOR_TEST);
    glClearColor (r, g, b, a);
    glClear (GL_COLOR_BUFFER_BIT);
}

void ScopeGlRenderer::execute (const LayerScopeRenderer& list, int drawableWidth, int drawableHeight)
{
    // The order matters: this overload resets both frame flags, so running it after drawBands()
    // would lose the pixel fence. It also puts the bands on top of the furniture. An empty
    // furniture list does not stop the bands.
    execute (list.getVertices(), list.getItems(), drawableWidth, drawableHeight);
    drawBands (list, drawableWidth, drawableHeight);
}

void ScopeGlRenderer::execute (const std::vector<float>& vertices,
                               const std::vector<LayerScopeRenderer::DrawItem>& items,
                               int drawableWidth, int drawableHeight)
{
    // Reset ahead of the early returns, so that a frame without uploads leaves nothing for
    // frameSubmitted() to fence.
    uploadedThisFrame = false;
    pixelsThisFrame = false;
    if (! ribbon.isValid() || vertices.empty() || items.empty() || drawableWidth < 2 || drawableHeight < 2)
        return;
    if (! vertexRing.upload (vertices.data(), vertices.size()))
        return;
    uploadedThisFrame = true;

    glViewport (0, 0, drawableWidth, drawableHeight);
    ribbon.use();
    glUniform2f (viewportLocation, (float) drawableWidth, (float) drawableHeight);

    const auto numFloats = (std::int64_t) vertices.size();
    // The blend mode in force on entry is unknown (drawBands() leaves its own behind), so the
    // first drawn item sets it; later ones do so only on a change. Items alpha, alpha, additive
    // cost two calls.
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
        // Converts the float index to a vertex index: first = 8 with count = 4 starts at vertex 4
        // and reads floats 8 to 15, which the check above admits only if at least 16 floats exist.
        glDrawArrays (GL_TRIANGLE_STRIP, (GLint) (item.first / 2), item.count);
    }
}

bool ScopeGlRenderer::uploadPixels (const std::uint32_t* pixels, std::size_t count)
{
    const auto texels = (long long) count;
    // Refused before the slot advances, so a failed upload leaves the rotation and its fences
    // untouched.
    if (texels == 0 || texels > maxTexels)
        return false;

    currentPixels = (currentPixels + 1) % (int) pixelSlots.size();
    auto& s = pixelSlots[(std::size_t) currentPixels];
    // As for the vertex buffers: the frame that last read this buffer must be done with it.
    waitForFrameFence (s.fence);
    if (s.buffer == 0)
    {
        glGenBuffers (1, &s.buffer);
        glGenTextures (1, &s.texture);
    }

    glBindBuffer (GL_TEXTURE_BUFFER, s.buffer);
    const std::size_t bytes = (std::size_t) texels * sizeof (std::uint32_t);
    // Compared before the write below, the only place where capacityBytes can grow. The texture is
    // attached again only on growth: with a capacity of 4000 bytes, 1200 pixels (4800 bytes)
    // attach it anew and 900 do not. The first upload always grows from 0.
    const bool grows = bytes > s.capacityBytes;
    writeGrowingBuffer (GL_TEXTURE_BUFFER, pixels, bytes, s.capacityBytes);
    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_BUFFER, s.texture);
    if (grows)
        glTexBuffer (GL_TEXTURE_BUFFER, GL_RGBA8, s.buffer);
    glBindBuffer (GL_TEXTURE_BUFFER, 0);
    return true;
}

void ScopeGlRenderer::drawBands (const LayerScopeRenderer& list, int drawableWidth, int drawableHeight)
{
    const auto& bands = list.getBands();
    const auto pixelCount = list.getBandPixelCount();
    if (! columns.isValid() || bands.empty() || drawableWidth < 2 || drawableHeight < 2)
        return;
    if (! uploadPixels (list.getBandPixels(), pixelCount))
        return;
    pixelsThisFrame = true;

    glViewport (0, 0, drawableWidth, drawableHeight);
    columns.use();
    glUniform2f (columnLocations.viewport, (float) drawableWidth, (float) drawableHeight);
    // Texture unit 0 is where uploadPixels() has just left this frame's buffer texture bound.
    glUniform1i (columnLocations.pixels, 0);
    glBindVertexArray (bandVertexArray);
    applyGlBlend (GlBlendMode::Premultiplied);

    for (const auto& band : bands)
    {
        // Bands whose composite does not lie inside the list's pixels are skipped.
        const double columnCount = (double) band.x1 - (double) band.x0, rowCount = (double) band.y1 - (double) band.y0;
        // The negated test also rejects NaN sizes, and doubles keep the product from overflowing.
        // A band at offset 100 with 20 columns and 10 rows needs 300 pixels in the list; with 299
        // it is skipped.
        if (! (columnCount >= 1.0 && rowCount >= 1.0) || band.pixelOffset < 0
            || (double) band.pixelOffset + columnCount * rowCount > (double) pixelCount)
            continue;
        glUniform4f (columnLocations.bandRect, band.x0, band.y0, band.x1, band.y1);
        glUniform4i (columnLocations.bandGrid, (GLint) band.x0, (GLint) band.y0, (GLint) rowCount, (GLint) band.pixelOffset);
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
    }
}

void ScopeGlRenderer::frameSubmitted()
{
    if (uploadedThisFrame)
        vertexRing.frameSubmitted();
    if (pixelsThisFrame)
    {
        // The new fence covers the commands issued so far, so it has to follow the last draw that
        // reads this slot. Any older sync object is deleted first, or its handle would leak.
        auto& s = pixelSlots[(std::size_t) currentPixels];
        if (s.fence != nullptr)
            glDeleteSync ((GLsync) s.fence);
        s.fence = glFenceSync (GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }
    uploadedThisFrame = false;
    pixelsThisFrame = false;
}

void ScopeGlRenderer::release()
{
    vertexRing.release();
    for (auto& s : pixelSlots)
    {
        if (s.fence != nullptr)
            glDeleteSync ((GLsync) s.fence);
        if (s.texture != 0)
            glDeleteTextures (1, &s.texture);
        if (s.buffer != 0)
            glDeleteBuffers (1, &s.buffer);
        // Zeroing capacityBytes matters as much as the handles: a stale capacity would make the
        // next upload skip glTexBuffer, leaving the newly generated texture without storage.
        s = {};
    }
    if (bandVertexArray != 0)
        glDeleteVertexArrays (1, &bandVertexArray);
    bandVertexArray = 0;
    ribbon.release();
    columns.release();
}
} // namespace lumenoid
