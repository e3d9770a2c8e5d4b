#include "platform/GlVertexRing.h"

#include "platform/linux/GlHeaders.h"

#include <algorithm>

namespace lumenoid
{
GlVertexRing::GlVertexRing (std::initializer_list<int> componentsPerAttribute)
{
    for (int c : componentsPerAttribute)
        if (numAttributes < kMaxAttributes)
            components[(std::size_t) numAttributes++] = std::clamp (c, 1, 4);
}

int GlVertexRing::getStrideBytes() const noexcept
{
    int floats = 0;
    for (int i = 0; i < numAttributes; ++i)
        floats += components[(std::size_t) i];
    return floats * (int) sizeof (float);
}

bool GlVertexRing::upload (const float* data, std::size_t numFloats)
{
    if (data == nullptr || numFloats == 0)
        return false;

    current = (current + 1) % kFramesInFlight;
    auto& s = slots[(std::size_t) current];

    if (s.fence != nullptr)
    {
        // The frame that last used this buffer must be done with it; a second of waiting means
        // the driver is gone astray, and drawing stale vertices beats hanging the thread.
        glClientWaitSync ((GLsync) s.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
        glDeleteSync ((GLsync) s.fence);
        s.fence = nullptr;
    }

    if (s.vertexArray == 0)
    {
        glGenVertexArrays (1, &s.vertexArray);
        glGenBuffers (1, &s.buffer);
        glBindVertexArray (s.vertexArray);
        glBindBuffer (GL_ARRAY_BUFFER, s.buffer);
        const auto stride = (GLsizei) getStrideBytes();
        std::size_t offset = 0;
        for (int i = 0; i < numAttributes; ++i)
        {
            const int n = components[(std::size_t) i];
            glEnableVertexAttribArray ((GLuint) i);
            glVertexAttribPointer ((GLuint) i, n, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*> (offset));
            offset += (std::size_t) n * sizeof (float);
        }
    }

    glBindVertexArray (s.vertexArray);
    glBindBuffer (GL_ARRAY_BUFFER, s.buffer);
    const std::size_t bytes = numFloats * sizeof (float);
    if (bytes > s.capacityBytes)
    {
        glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) bytes, data, GL_STREAM_DRAW);
        s.capacityBytes = bytes;
    }
    else
    {
        glBufferSubData (GL_ARRAY_BUFFER, 0, (GLsizeiptr) bytes, data);
    }
    return true;
}

void GlVertexRing::frameSubmitted()
{
    auto& s = slots[(std::size_t) current];
    if (s.vertexArray == 0)
        return;
    if (s.fence != nullptr)
        glDeleteSync ((GLsync) s.fence);
    s.fence = glFenceSync (GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

void GlVertexRing::release()
{
    for (auto& s : slots)
    {
        if (s.fence != nullptr)
            glDeleteSync ((GLsync) s.fence);
        if (s.buffer != 0)
            glDeleteBuffers (1, &s.buffer);
        if (s.vertexArray != 0)
            glDeleteVertexArrays (1, &s.vertexArray);
        s = {};
    }
}
} // namespace lumenoid
