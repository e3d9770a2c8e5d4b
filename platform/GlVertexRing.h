#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

namespace lumenoid
{
/** Vertex buffers for the frames that may be in flight at once: each frame writes the next
    buffer, after waiting for the fence of the frame that used it last, so vertex data that the GPU
    still reads is never overwritten. Buffers grow to the largest frame and never shrink. The
    vertex layout is a list of float attributes, tightly packed: one vec2 (attribute 0) by default,
    { 2, 1 } for a vec2 and a float (12 bytes a vertex). [frame thread, context current] */
class GlVertexRing
{
public:
    static constexpr int kFramesInFlight = 3;

    static constexpr int kMaxAttributes = 4;

    /** Float components of attributes 0, 1, ... (1 to 4 each, at most kMaxAttributes). */
    GlVertexRing (std::initializer_list<int> componentsPerAttribute = { 2 });

    /** Bytes of one vertex. */
    int getStrideBytes() const noexcept;

    /** Copies `numFloats` floats into this frame's buffer and binds it with its vertex array. */
    bool upload (const float* data, std::size_t numFloats);

    /** Marks the end of the frame's draws with a fence on the buffer just used. */
    void frameSubmitted();

    /** Deletes the buffers, vertex arrays and fences. */
    void release();

    /** Byte capacity of buffer i (for tests). */
    std::size_t getCapacityBytes (int i) const noexcept { return slots[(std::size_t) i].capacityBytes; }

private:
    struct Slot
    {
        unsigned int buffer = 0, vertexArray = 0;
        void* fence = nullptr;
        std::size_t capacityBytes = 0;
    };
    std::array<Slot, kFramesInFlight> slots {};
    int current = kFramesInFlight - 1;
    std::array<int, kMaxAttributes> components {};
    int numAttributes = 0;

    GlVertexRing (const GlVertexRing&) = delete;
    GlVertexRing& operator= (const GlVertexRing&) = delete;
};
} // namespace lumenoid
