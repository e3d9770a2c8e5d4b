#include "layers/cube/view/CubeGlRenderer.h"

#include "platform/GlBlend.h"
#include "platform/linux/GlHeaders.h"

#include <cmath>
#include <cstddef>

namespace lumenoid
{
bool CubeGlRenderer::create()
{
    if (! program.compileEmbedded ("cube.vert", "cube.frag"))
        return false;
    program.use();
    GLint id = 0;
    glGetIntegerv (GL_CURRENT_PROGRAM, &id);
    const auto attrib = [id] (const char* name) { return glGetAttribLocation ((GLuint) id, name); };
    const GLint pos = attrib ("inPos"), colour = attrib ("inColour"), coord = attrib ("inCoord"), mode = attrib ("inMode");

    glGenVertexArrays (1, &vertexArray);
    glGenBuffers (1, &vertexBuffer);
    glBindVertexArray (vertexArray);
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    const auto stride = (GLsizei) sizeof (CubeVertex);
    const auto bindAttrib = [stride] (GLint location, int size, std::size_t offset) {
        if (location < 0)
            return;
        glEnableVertexAttribArray ((GLuint) location);
        glVertexAttribPointer ((GLuint) location, size, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*> (offset));
    };
    bindAttrib (pos, 2, offsetof (CubeVertex, x));
    bindAttrib (colour, 4, offsetof (CubeVertex, r));
    bindAttrib (coord, 3, offsetof (CubeVertex, u));
    bindAttrib (mode, 1, offsetof (CubeVertex, mode));
    glBindVertexArray (0);

    viewportLocation = program.getUniformLocation ("viewport");
    labelsLocation = program.getUniformLocation ("labels");
    bgCentreLocation = program.getUniformLocation ("bgCentre");
    bgRadiusLocation = program.getUniformLocation ("bgRadius");
    bgInnerLocation = program.getUniformLocation ("bgInner");
    bgOuterLocation = program.getUniformLocation ("bgOuter");
    return true;
}

void CubeGlRenderer::uploadLabels (const std::uint32_t* argb, int width, int height)
{
    if (argb != nullptr && width > 0 && height > 0)
        labels.upload (argb, width, height, width * 4);
}

void CubeGlRenderer::draw (const CubeDrawList& list, std::uint32_t clearColour, int dw, int dh, float scale)
{
    glViewport (0, 0, dw, dh);
    const auto c = premultipliedRgba (clearColour | 0xff000000u);
    glClearColor (c[0], c[1], c[2], 1.0f);
    glClear (GL_COLOR_BUFFER_BIT);
    if (! program.isValid() || dw < 2 || dh < 2)
        return;

    tessellateCubeDrawList (list, scale, vertices);
    if (vertices.empty())
        return;

    program.use();
    glUniform2f (viewportLocation, (float) dw / scale, (float) dh / scale);
    glUniform1i (labelsLocation, 0);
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
    if (labels.isValid())
        labels.bind (0);

    glBindVertexArray (vertexArray);
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    const auto bytes = vertices.size() * sizeof (CubeVertex);
    if (bytes > bufferBytes)
    {
        bufferBytes = bytes + bytes / 4;
        glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) bufferBytes, nullptr, GL_STREAM_DRAW);
    }
    else
    {
        glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) bufferBytes, nullptr, GL_STREAM_DRAW); // orphan the last frame's storage
    }
    glBufferSubData (GL_ARRAY_BUFFER, 0, (GLsizeiptr) bytes, vertices.data());

    glEnable (GL_BLEND);
    applyGlBlend (GlBlendMode::Premultiplied);
    glDrawArrays (GL_TRIANGLES, 0, (GLsizei) vertices.size());
    glBindVertexArray (0);
}

void CubeGlRenderer::release()
{
    program.release();
    labels.release();
    if (vertexBuffer != 0)
        glDeleteBuffers (1, &vertexBuffer);
    if (vertexArray != 0)
        glDeleteVertexArrays (1, &vertexArray);
    vertexBuffer = vertexArray = 0;
    bufferBytes = 0;
}
} // namespace lumenoid
