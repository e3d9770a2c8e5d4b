#include "layers/aggregator/view/ScopeGlRenderer.h"

#include "platform/GlBlend.h"
#include "platform/linux/GlHeaders.h"

namespace lumenoid
{
// The shader takes each band trace's three colours as consecutive vec4s.
static_assert (sizeof (LayerScopeRenderer::ColumnTrace) == 12 * sizeof (float));

bool ScopeGlRenderer::create()
{
    if (! ribbon.compileEmbedded ("aggregator.vert", "aggregator.frag", "#define SCOPE_RIBBON 1"))
        return false;
    colourLocation = ribbon.getUniformLocation ("scopeColor.color");
    viewportLocation = ribbon.getUniformLocation ("scopeColor.viewport");

    if (! columns.compileEmbedded ("aggregator.vert", "aggregator.frag", "#define SCOPE_COLUMNS 1"))
        return false;
    columnLocations.viewport = columns.getUniformLocation ("viewport");
    columnLocations.bandRect = columns.getUniformLocation ("bandRect");
    columnLocations.rows = columns.getUniformLocation ("columnRows");
    columnLocations.firstColumn = columns.getUniformLocation ("firstColumn");
    columnLocations.columnCount = columns.getUniformLocation ("columnCount");
    columnLocations.firstTrace = columns.getUniformLocation ("firstTrace");
    columnLocations.traceCount = columns.getUniformLocation ("traceCount");
    columnLocations.paints = columns.getUniformLocation ("paints");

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
    glDisable (GL_SCISSOR_TEST);
    glClearColor (r, g, b, a);
    glClear (GL_COLOR_BUFFER_BIT);
}

void ScopeGlRenderer::execute (const LayerScopeRenderer& list, int drawableWidth, int drawableHeight)
{
    execute (list.getVertices(), list.getItems(), drawableWidth, drawableHeight);
    drawBands (list, drawableWidth, drawableHeight);
}

void ScopeGlRenderer::execute (const std::vector<float>& vertices,
                               const std::vector<LayerScopeRenderer::DrawItem>& items,
                               int drawableWidth, int drawableHeight)
{
    uploadedThisFrame = false;
    rowsThisFrame = false;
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

bool ScopeGlRenderer::uploadRows (const std::vector<std::uint32_t>& rows)
{
    const auto texels = (long long) (rows.size() / 4);
    if (texels == 0 || texels > maxTexels)
        return false;

    currentRows = (currentRows + 1) % (int) rowSlots.size();
    auto& s = rowSlots[(std::size_t) currentRows];
    // As for the vertex buffers: the frame that last read this buffer must be done with it.
    waitForFrameFence (s.fence);
    if (s.buffer == 0)
    {
        glGenBuffers (1, &s.buffer);
        glGenTextures (1, &s.texture);
    }

    glBindBuffer (GL_TEXTURE_BUFFER, s.buffer);
    const std::size_t bytes = (std::size_t) texels * 4 * sizeof (std::uint32_t);
    const bool grows = bytes > s.capacityBytes;
    writeGrowingBuffer (GL_TEXTURE_BUFFER, rows.data(), bytes, s.capacityBytes);
    glActiveTexture (GL_TEXTURE0);
    glBindTexture (GL_TEXTURE_BUFFER, s.texture);
    if (grows)
        glTexBuffer (GL_TEXTURE_BUFFER, GL_RGBA32UI, s.buffer);
    glBindBuffer (GL_TEXTURE_BUFFER, 0);
    return true;
}

void ScopeGlRenderer::drawBands (const LayerScopeRenderer& list, int drawableWidth, int drawableHeight)
{
    const auto& bands = list.getBands();
    const auto& traces = list.getColumnTraces();
    if (! columns.isValid() || bands.empty() || list.getColumnCount() <= 0 || drawableWidth < 2 || drawableHeight < 2)
        return;
    if ((std::size_t) list.getColumnCount() * traces.size() * LayerScopeRenderer::kRowWords != list.getColumnRows().size())
        return;
    if (! uploadRows (list.getColumnRows()))
        return;
    rowsThisFrame = true;

    glViewport (0, 0, drawableWidth, drawableHeight);
    columns.use();
    glUniform2f (columnLocations.viewport, (float) drawableWidth, (float) drawableHeight);
    glUniform1i (columnLocations.rows, 0);
    glUniform1i (columnLocations.firstColumn, list.getFirstColumn());
    glUniform1i (columnLocations.columnCount, list.getColumnCount());
    glBindVertexArray (bandVertexArray);
    applyGlBlend (GlBlendMode::Premultiplied);

    for (const auto& band : bands)
    {
        if (band.traceCount < 1 || band.traceCount > LayerScopeRenderer::kMaxBandTraces || band.firstTrace < 0
            || (std::size_t) band.firstTrace + (std::size_t) band.traceCount > traces.size())
            continue;
        glUniform4f (columnLocations.bandRect, band.x0, band.y0, band.x1, band.y1);
        glUniform1i (columnLocations.firstTrace, band.firstTrace);
        glUniform1i (columnLocations.traceCount, band.traceCount);
        glUniform4fv (columnLocations.paints, 3 * band.traceCount, traces[(std::size_t) band.firstTrace].halo);
        glDrawArrays (GL_TRIANGLE_STRIP, 0, 4);
    }
}

void ScopeGlRenderer::frameSubmitted()
{
    if (uploadedThisFrame)
        vertexRing.frameSubmitted();
    if (rowsThisFrame)
    {
        auto& s = rowSlots[(std::size_t) currentRows];
        if (s.fence != nullptr)
            glDeleteSync ((GLsync) s.fence);
        s.fence = glFenceSync (GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }
    uploadedThisFrame = false;
    rowsThisFrame = false;
}

void ScopeGlRenderer::release()
{
    vertexRing.release();
    for (auto& s : rowSlots)
    {
        if (s.fence != nullptr)
            glDeleteSync ((GLsync) s.fence);
        if (s.texture != 0)
            glDeleteTextures (1, &s.texture);
        if (s.buffer != 0)
            glDeleteBuffers (1, &s.buffer);
        s = {};
    }
    if (bandVertexArray != 0)
        glDeleteVertexArrays (1, &bandVertexArray);
    bandVertexArray = 0;
    ribbon.release();
    columns.release();
}
} // namespace lumenoid
