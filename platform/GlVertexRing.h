#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>

namespace lumenoid
{
/** Waits for the fence of the frame that last used a buffer, then deletes it and clears `fence`
    (nothing when it is null). A second of waiting means the driver has gone astray: the caller
    then overwrites the buffer rather than hang its thread. [context current] */
void waitForFrameFence (void*& fence);

/** Writes `bytes` from `data` into the buffer bound to `target`, growing its store (never
    shrinking it) when they do not fit; `capacityBytes` tracks the store. [context current] */
void writeGrowingBuffer (unsigned int target, const void* data, std::size_t bytes, std::size_t& capacityBytes);

//==============================================================================
/** Vertex buffers for the frames that may be in flight at once: each frame writes the next
    buffer, after waiting for the fence of the frame that used it last, so vertex data that the GPU
    still reads is never overwritten. Buffers grow to the largest frame and never shrink. The
    layout is one vec2 (attribute 0) per vertex unless setLayout() says otherwise.
    [frame thread, context current] */
class GlVertexRing
{
public:
    static constexpr int kFramesInFlight = 3;

    GlVertexRing() = default;

    /** One float attribute of the buffer's records. */
    struct Attribute
    {
        int location = 0;
        int components = 2; ///< 1..4 floats
        int offsetFloats = 0;
    };

    /** Sets the record layout: up to four attributes in records of `strideFloats` floats, read per
        vertex or, with `perInstance`, once per instance (divisor 1). Call before the first upload. */
    void setLayout (std::initializer_list<Attribute> attributes, int strideFloats, bool perInstance);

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
    std::array<Attribute, 4> layout { { { 0, 2, 0 } } };
    int layoutCount = 1, layoutStride = 2;
    bool layoutPerInstance = false;

    GlVertexRing (const GlVertexRing&) = delete;
    GlVertexRing& operator= (const GlVertexRing&) = delete;
};
} // namespace lumenoid
