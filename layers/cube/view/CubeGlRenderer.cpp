#include "layers/cube/view/CubeGlRenderer.h"

#include "platform/GlBlend.h"
#include "platform/linux/GlHeaders.h"

#include <cmath>
#include <cstddef>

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
    return true;
}

void CubeGlRenderer::uploadLabels (const std::uint32_t* argb, int width, int height)
{
    if (argb != nullptr && width > 0 && height > 0)
        labels.upload (argb, width, height, width * 4);
}

void CubeGlRenderer::draw (const CubeDrawList& list, std::uint32_t clearColour, int dw, int dh, float scale)
{
    // The background's gradient ends in its rim colour, which covers what its octagon leaves.
    for (const auto& item : list.items)
        if (item.kind == CubeDrawKind::background)
            clearColour = item.colour2;

    glViewport (0, 0, dw, dh);
    const auto c = premultipliedRgba (clearColour | 0xff000000u);
    glClearColor (c[0], c[1], c[2], 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    if (! hasPipelines() || dw < 2 || dh < 2)
        return;

    const float w = (float) dw / scale, h = (float) dh / scale;
    tessellateCubeDrawList (list, w, h, scale, mesh);
    if (mesh.indices.empty())
        return;

    // The stores are kept from frame to frame and grow with room. The frame before has been
    // presented by now (and in software GL rasterised, its vertices long read), so writing into
    // the same store waits for nothing there, while a fresh store each frame would be allocated
    // and its pages faulted in again.
    const auto upload = [] (unsigned int buffer, unsigned int target, const void* data, std::size_t bytes, std::size_t& capacity) {
        glBindBuffer (target, buffer);
        if (bytes > capacity)
        {
            capacity = bytes + bytes / 4;
            glBufferData (target, (GLsizeiptr) capacity, nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData (target, 0, (GLsizeiptr) bytes, data);
    };
    upload (vertexBuffer, GL_ARRAY_BUFFER, mesh.vertices.data(), mesh.vertices.size() * sizeof (CubeVertex), vertexBytes);
    glBindVertexArray (solid.vertexArray); // the index buffer is bound in every program's vertex array
    upload (indexBuffer, GL_ELEMENT_ARRAY_BUFFER, mesh.indices.data(), mesh.indices.size() * sizeof (std::uint32_t), indexBytes);

    for (const auto& run : mesh.runs)
    {
        Pipeline* p = &solid;
        switch (run.program)
        {
            case CubeProgram::solid:
                break;
            case CubeProgram::shape:
                p = &shape;
                break;
            case CubeProgram::background:
                p = &background;
                break;
            case CubeProgram::texture:
                p = &label;
                break;
        }
        if (run.program == CubeProgram::texture && ! labels.isValid())
            continue;
        p->program.use();
        glUniform2f (p->viewportLocation, w, h);
        glBindVertexArray (p->vertexArray);
        if (run.program == CubeProgram::background)
        {
            for (const auto& item : list.items)
            {
                if (item.kind != CubeDrawKind::background)
                    continue;
                const auto inner = premultipliedRgba (item.colour), outer = premultipliedRgba (item.colour2);
                glUniform2f (bgCentreLocation, item.a.x, item.a.y);
                glUniform1f (bgRadiusLocation, std::hypot (item.b.x - item.a.x, item.b.y - item.a.y));
                glUniform4f (bgInnerLocation, inner[0], inner[1], inner[2], inner[3]);
                glUniform4f (bgOuterLocation, outer[0], outer[1], outer[2], outer[3]);
                break;
            }
            // The first thing drawn, and opaque: nothing below it to blend with.
            applyGlBlend (GlBlendMode::Opaque);
        }
        else
        {
            applyGlBlend (GlBlendMode::Premultiplied);
        }
        if (run.program == CubeProgram::texture)
        {
            glUniform1i (labelsLocation, 0);
            labels.bind (0);
        }
        glDrawElements (GL_TRIANGLES, run.indexCount, GL_UNSIGNED_INT,
                        reinterpret_cast<const void*> ((std::size_t) run.firstIndex * sizeof (std::uint32_t)));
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
    for (auto* buffer : { &vertexBuffer, &indexBuffer })
    {
        if (*buffer != 0)
            glDeleteBuffers (1, buffer);
        *buffer = 0;
    }
    vertexBytes = indexBytes = 0;
}
} // namespace lumenoid
