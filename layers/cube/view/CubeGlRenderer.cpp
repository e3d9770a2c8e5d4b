#include "layers/cube/view/CubeGlRenderer.h"

#include "platform/GlBlend.h"
#include "platform/linux/GlHeaders.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace lumenoid
{
bool CubeGlRenderer::createPipeline (Pipeline& p, const char* define)
{
    if (! p.program.compileEmbedded ("cube.vert", "cube.frag", std::string ("#define ") + define + "\n"))
        return false;
    p.program.use();
    GLint id = 0;
    glGetIntegerv (GL_CURRENT_PROGRAM, &id);

    glGenVertexArrays (1, &p.vertexArray);
    glBindVertexArray (p.vertexArray);
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, indexBuffer); // part of the vertex array's state
    const auto stride = (GLsizei) sizeof (CubeVertex);
    const auto bindAttrib = [id, stride] (const char* name, int size, std::size_t offset) {
        const GLint location = glGetAttribLocation ((GLuint) id, name);
        if (location < 0)
            return; // optimised away by this program
        glEnableVertexAttribArray ((GLuint) location);
        glVertexAttribPointer ((GLuint) location, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*> (offset));
    };
    bindAttrib ("inPos", 2, offsetof (CubeVertex, x));
    bindAttrib ("inColour", 4, offsetof (CubeVertex, r));
    bindAttrib ("inCoord", 3, offsetof (CubeVertex, u));
    glBindVertexArray (0);
    p.viewportLocation = p.program.getUniformLocation ("viewport");
    return true;
}

bool CubeGlRenderer::create()
{
    glGenBuffers (1, &vertexBuffer);
    glGenBuffers (1, &indexBuffer);
    if (! createPipeline (solid, "CUBE_SOLID") || ! createPipeline (shape, "CUBE_SHAPE") || ! createPipeline (background, "CUBE_BACKGROUND")
        || ! createPipeline (label, "CUBE_LABEL"))
    {
        release();
        return false;
    }
    bgCentreLocation = background.program.getUniformLocation ("bgCentre");
    bgRadiusLocation = background.program.getUniformLocation ("bgRadius");
    bgInnerLocation = background.program.getUniformLocation ("bgInner");
    bgOuterLocation = background.program.getUniformLocation ("bgOuter");
    labelsLocation = label.program.getUniformLocation ("labels");
    software = isSoftwareRendererName (reinterpret_cast<const char*> (glGetString (GL_RENDERER)));
    setKeepsPicture (software);
    return true;
}

bool CubeGlRenderer::isSoftwareRendererName (const char* name) noexcept
{
    if (name == nullptr)
        return false;
    for (const char* software : { "llvmpipe", "softpipe", "swrast", "Software Rasterizer" })
        if (std::strstr (name, software) != nullptr)
            return true;
    return false;
}

void CubeGlRenderer::setKeepsPicture (bool keep)
{
    keepPicture = keep;
    pictureKept = false;
    if (! keep)
        picture.release();
}

namespace
{
/** Copies width x height pixels from one framebuffer into another and leaves the second bound
    for drawing and reading. */
void copyFramebuffer (GLuint from, GLuint to, int width, int height)
{
    glDisable (GL_SCISSOR_TEST);
    glBindFramebuffer (GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer (GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer (0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer (GL_FRAMEBUFFER, to);
}
} // namespace

bool CubeGlRenderer::showKeptPicture (int dw, int dh)
{
    if (! pictureKept || picture.getWidth() != dw || picture.getHeight() != dh)
        return false;
    GLint target = 0;
    glGetIntegerv (GL_DRAW_FRAMEBUFFER_BINDING, &target);
    copyFramebuffer (picture.getFramebuffer(), (GLuint) target, dw, dh);
    glViewport (0, 0, dw, dh);
    return true;
}

void CubeGlRenderer::draw (const CubeDrawList& list, std::uint32_t clearColour, int dw, int dh, float scale)
{
    pictureKept = false;
    if (! keepPicture || ! hasPipelines() || dw < 2 || dh < 2)
    {
        drawList (list, clearColour, dw, dh, scale);
        return;
    }
    GLint target = 0; // before the picture is made: making it binds the default framebuffer
    glGetIntegerv (GL_DRAW_FRAMEBUFFER_BINDING, &target);
    if (picture.getWidth() != dw || picture.getHeight() != dh)
    {
        if ((pictureFailedWidth == dw && pictureFailedHeight == dh) || ! picture.create (dw, dh))
        {
            picture.release();
            pictureFailedWidth = dw;
            pictureFailedHeight = dh;
            glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) target);
            drawList (list, clearColour, dw, dh, scale);
            return;
        }
        glBindFramebuffer (GL_FRAMEBUFFER, (GLuint) target);
    }
    // The same draws into the kept picture, then one copy: what the framebuffer receives is the
    // picture drawn straight into it, pixel for pixel.
    picture.bind();
    drawList (list, clearColour, dw, dh, scale);
    copyFramebuffer (picture.getFramebuffer(), (GLuint) target, dw, dh);
    glViewport (0, 0, dw, dh);
    pictureKept = true;
}

void CubeGlRenderer::uploadLabels (const std::uint32_t* argb, int width, int height)
{
    if (argb != nullptr && width > 0 && height > 0)
        labels.upload (argb, width, height, width * 4);
}

namespace
{
void clearTo (std::uint32_t argb)
{
    const auto c = premultipliedRgba (argb | 0xff000000u);
    glClearColor (c[0], c[1], c[2], 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);
}
} // namespace

void CubeGlRenderer::useBackground (const CubeDrawItem& item, float w, float h)
{
    background.program.use();
    glUniform2f (background.viewportLocation, w, h);
    glBindVertexArray (background.vertexArray);
    const auto inner = premultipliedRgba (item.colour), outer = premultipliedRgba (item.colour2);
    glUniform2f (bgCentreLocation, item.a.x, item.a.y);
    glUniform1f (bgRadiusLocation, std::hypot (item.b.x - item.a.x, item.b.y - item.a.y));
    glUniform4f (bgInnerLocation, inner[0], inner[1], inner[2], inner[3]);
    glUniform4f (bgOuterLocation, outer[0], outer[1], outer[2], outer[3]);
    // The first thing drawn, and opaque: nothing below it to blend with.
    applyGlBlend (GlBlendMode::Opaque);
}

void CubeGlRenderer::drawIndices (int first, int count)
{
    if (count > 0)
        glDrawElements (GL_TRIANGLES, count, GL_UNSIGNED_INT, reinterpret_cast<const void*> ((std::size_t) first * sizeof (std::uint32_t)));
}

bool CubeGlRenderer::backgroundFromCache (const CubeDrawItem& item, const CubeRun& run, std::uint32_t clearColour, int dw, int dh,
                                          float w, float h)
{
    // The frame's framebuffer: drawn into, and read from again once the copy is made.
    GLint frameFramebuffer = 0;
    glGetIntegerv (GL_DRAW_FRAMEBUFFER_BINDING, &frameFramebuffer);

    const BackgroundKey key { dw, dh, item.a.x, item.a.y, item.b.x, item.b.y, item.colour, item.colour2, clearColour };
    if (! cachedBackground || ! (key == cachedKey))
    {
        cachedBackground = false;
        if (backgroundCache.getWidth() != dw || backgroundCache.getHeight() != dh)
        {
            if (cacheFailedWidth == dw && cacheFailedHeight == dh)
                return false; // tried at this size already
            if (! backgroundCache.create (dw, dh))
            {
                backgroundCache.release();
                cacheFailedWidth = dw;
                cacheFailedHeight = dh;
                return false;
            }
        }
        backgroundCache.bind();
        clearTo (clearColour);
        useBackground (item, w, h);
        drawIndices (run.firstIndex, run.indexCount);
        glBindFramebuffer (GL_DRAW_FRAMEBUFFER, (GLuint) frameFramebuffer);
        glViewport (0, 0, dw, dh);
        cachedKey = key;
        cachedBackground = true;
    }
    glBindFramebuffer (GL_READ_FRAMEBUFFER, backgroundCache.getFramebuffer());
    glBlitFramebuffer (0, 0, dw, dh, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer (GL_READ_FRAMEBUFFER, (GLuint) frameFramebuffer);
    return true;
}

void CubeGlRenderer::upload (unsigned int buffer, unsigned int target, const void* data, std::size_t elementBytes, std::size_t from,
                             std::size_t to, std::size_t& capacity)
{
    // The stores are kept from frame to frame and grow with room. The frame before has been
    // presented by now (and in software GL rasterised, its vertices long read), so writing into
    // the same store waits for nothing there, while a fresh store each frame would be allocated
    // and its pages faulted in again. A store that has to grow takes everything so far.
    glBindBuffer (target, buffer);
    if (to * elementBytes > capacity)
    {
        capacity = to * elementBytes + to * elementBytes / 4;
        glBufferData (target, (GLsizeiptr) capacity, nullptr, GL_STREAM_DRAW);
        from = 0;
    }
    if (to > from)
        glBufferSubData (target, (GLintptr) (from * elementBytes), (GLsizeiptr) ((to - from) * elementBytes),
                         static_cast<const char*> (data) + from * elementBytes);
}

void CubeGlRenderer::drawRuns (int from, int to, float w, float h)
{
    for (const auto& run : mesh.runs)
    {
        const int first = std::max (run.firstIndex, from), end = std::min (run.firstIndex + run.indexCount, to);
        if (end <= first || run.program == CubeProgram::background)
            continue;
        if (run.program == CubeProgram::texture && ! labels.isValid())
            continue;
        Pipeline& p = run.program == CubeProgram::texture ? label : run.program == CubeProgram::solid ? solid
                                                                                                      : shape;
        p.program.use();
        glUniform2f (p.viewportLocation, w, h);
        glBindVertexArray (p.vertexArray);
        applyGlBlend (GlBlendMode::Premultiplied);
        if (run.program == CubeProgram::texture)
        {
            glUniform1i (labelsLocation, 0);
            labels.bind (0);
        }
        drawIndices (first, end - first);
    }
}

void CubeGlRenderer::drawList (const CubeDrawList& list, std::uint32_t clearColour, int dw, int dh, float scale)
{
    // The background's gradient ends in its rim colour, which covers what its octagon leaves.
    const CubeDrawItem* backgroundItem = nullptr;
    int rows = 0;
    for (const auto& item : list.items)
    {
        if (item.kind == CubeDrawKind::background)
        {
            clearColour = item.colour2;
            backgroundItem = &item;
        }
        rows += item.kind == CubeDrawKind::fill ? 1 : 0;
    }

    glViewport (0, 0, dw, dh);
    glDisable (GL_SCISSOR_TEST);
    mesh.clear();
    if (! hasPipelines() || dw < 2 || dh < 2)
    {
        clearTo (clearColour);
        return;
    }
    const float w = (float) dw / scale, h = (float) dh / scale;

    // The frame is built and handed to the rasteriser in parts, split between rows: a software
    // rasteriser's threads work on the rows handed over while this thread builds the next ones,
    // and hardware starts on them sooner.
    partEnds.clear();
    for (int i = 0, row = 0; i < (int) list.items.size(); ++i)
    {
        if (list.items[(size_t) i].kind != CubeDrawKind::fill)
            continue;
        const int part = (int) partEnds.size();
        if (part < kParts - 1 && row > 0 && row == rows * kPartStarts[part] / 100)
            partEnds.push_back (i); // this row starts the next part
        ++row;
    }
    partEnds.push_back ((int) list.items.size());

    int itemsDone = 0;
    std::size_t verticesSent = 0, indicesSent = 0;
    bool backgroundDone = false;
    for (std::size_t part = 0; part < partEnds.size(); ++part)
    {
        appendCubeDrawItems (list, itemsDone, partEnds[part], scale, mesh);
        itemsDone = partEnds[part];
        upload (vertexBuffer, GL_ARRAY_BUFFER, mesh.vertices.data(), sizeof (CubeVertex), verticesSent, mesh.vertices.size(), vertexBytes);
        glBindVertexArray (solid.vertexArray); // the index buffer is bound in every program's vertex array
        upload (indexBuffer, GL_ELEMENT_ARRAY_BUFFER, mesh.indices.data(), sizeof (std::uint32_t), indicesSent, mesh.indices.size(), indexBytes);
        verticesSent = mesh.vertices.size();

        if (! backgroundDone)
        {
            // The background changes only with the size and the palette: it is drawn once into a
            // picture of its own and copied from there, a plain copy where the formats agree.
            backgroundDone = true;
            const CubeRun* run = ! mesh.runs.empty() && mesh.runs.front().program == CubeProgram::background ? &mesh.runs.front() : nullptr;
            if (backgroundItem == nullptr || run == nullptr || ! backgroundFromCache (*backgroundItem, *run, clearColour, dw, dh, w, h))
            {
                clearTo (clearColour);
                if (backgroundItem != nullptr && run != nullptr)
                {
                    useBackground (*backgroundItem, w, h);
                    drawIndices (run->firstIndex, run->indexCount);
                }
            }
        }
        drawRuns ((int) indicesSent, (int) mesh.indices.size(), w, h);
        indicesSent = mesh.indices.size();
        if (part + 1 < partEnds.size())
            glFlush();
    }
    glBindVertexArray (0);
}

void CubeGlRenderer::release()
{
    for (auto* p : { &solid, &shape, &background, &label })
    {
        p->program.release();
        if (p->vertexArray != 0)
            glDeleteVertexArrays (1, &p->vertexArray);
        p->vertexArray = 0;
    }
    labels.release();
    backgroundCache.release();
    cachedBackground = false;
    picture.release();
    pictureKept = false;
    pictureFailedWidth = pictureFailedHeight = 0;
    cacheFailedWidth = cacheFailedHeight = 0;
    for (auto* buffer : { &vertexBuffer, &indexBuffer })
    {
        if (*buffer != 0)
            glDeleteBuffers (1, buffer);
        *buffer = 0;
    }
    vertexBytes = indexBytes = 0;
}
} // namespace lumenoid
