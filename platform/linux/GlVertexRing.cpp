/*
 * Streams vertex data through a ring of buffers, so that the CPU does not overwrite vertices the
 * GPU may still be reading. upload() steps to the next slot, waits for its fence, writes the data
 * and leaves the slot's vertex array bound for the draw; frameSubmitted() then has to follow the
 * draw to fence that slot. setLayout() must come before the first upload(), since a slot records
 * the layout only when its vertex array is made.
 */
#include "platform/GlVertexRing.h"

#include "platform/linux/GlHeaders.h"

namespace lumenoid
{
void waitForFrameFence (void*& fence)
{
    if (fence == nullptr)
        return;
    // The flush bit makes sure the fence itself reaches the GPU. The timeout is in nanoseconds, so
    // the wait lasts one second at most, and the fence is deleted either way.
    glClientWaitSync ((GLsync) fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull);
    glDeleteSync ((GLsync) fence);
    fence = nullptr;
}

void writeGrowingBuffer (unsigned int target, const void* data, std::size_t bytes, std::size_t& capacityBytes)
{
    // The buffer that capacityBytes describes must be bound to target. Capacity only grows: after
    // 1000 bytes, a write of 400 reuses the storage and one of 1200 replaces it.
    if (bytes > capacityBytes)
    {
        glBufferData ((GLenum) target, (GLsizeiptr) bytes, data, GL_STREAM_DRAW);
        capacityBytes = bytes;
    }
    else
    {
        glBufferSubData ((GLenum) target, 0, (GLsizeiptr) bytes, data);
    }
}

void GlVertexRing::setLayout (std::initializer_list<Attribute> attributes, int strideFloats, bool perInstance)
{
    layoutCount = 0;
    for (const auto& a : attributes)
        if (layoutCount < (int) layout.size())
            layout[(std::size_t) layoutCount++] = a;
    layoutStride = strideFloats;
    layoutPerInstance = perInstance;
}

bool GlVertexRing::upload (const float* data, std::size_t numFloats)
{
    // Returns before the ring moves, so an empty frame uses up no slot.
    if (data == nullptr || numFloats == 0)
        return false;

    current = (current + 1) % kFramesInFlight;
    auto& s = slots[(std::size_t) current];

    // The frame that last used this buffer must be done with it.
    waitForFrameFence (s.fence);

    if (s.vertexArray == 0)
    {
        glGenVertexArrays (1, &s.vertexArray);
        glGenBuffers (1, &s.buffer);
        glBindVertexArray (s.vertexArray);
        glBindBuffer (GL_ARRAY_BUFFER, s.buffer);
        for (int i = 0; i < layoutCount; ++i)
        {
            const auto& a = layout[(std::size_t) i];
            glEnableVertexAttribArray ((GLuint) a.location);
            // The vertex array remembers the buffer bound at this call. Growing a buffer later
            // keeps its name, so the layout stays valid.
            glVertexAttribPointer ((GLuint) a.location, a.components, GL_FLOAT, GL_FALSE, (GLsizei) ((std::size_t) layoutStride * sizeof (float)),
                                   reinterpret_cast<const void*> ((std::size_t) a.offsetFloats * sizeof (float)));
            glVertexAttribDivisor ((GLuint) a.location, layoutPerInstance ? 1u : 0u);
        }
    }

    glBindVertexArray (s.vertexArray);
    glBindBuffer (GL_ARRAY_BUFFER, s.buffer);
    writeGrowingBuffer (GL_ARRAY_BUFFER, data, numFloats * sizeof (float), s.capacityBytes);
    return true;
}

void GlVertexRing::frameSubmitted()
{
    auto& s = slots[(std::size_t) current];
    if (s.vertexArray == 0)
        return;
    // A slot can still hold a fence when no upload() came between two submitted frames; the newer
    // fence covers both.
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
        // Clears handles and capacity together, so the next upload() rebuilds the slot; the layout
        // itself is kept.
        s = {};
    }
}
} // namespace lumenoid
