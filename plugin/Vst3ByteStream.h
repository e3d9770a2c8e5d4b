/*
 * Presents a plain byte vector to VST3 code as a stream, so that a block already in memory can be
 * passed to a call that expects an IBStream. Reads, writes and seeks share one position, and each
 * of them leaves it between 0 and the vector's size; the pointer arithmetic in read and write
 * relies on that. Only write changes the vector, and only by overwriting or growing it. The vector
 * must outlive the stream, which holds just a reference.
 */
#pragma once

#include <pluginterfaces/base/ibstream.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace lumenoid
{
/** A VST3 stream (IBStream with ISizeableStream) over a byte vector the caller owns, for one
    call that takes a stream: reading from the start, writing over or past the end. It lives on
    the caller's stack; the reference count only answers the callee's bookkeeping, and it must
    not be kept after the call. Not thread-safe. */
class Vst3ByteStream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    explicit Vst3ByteStream (std::vector<char>& b) noexcept : bytes (b) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override
    {
        using namespace Steinberg;
        // Both bases derive from FUnknown and sit at different addresses in the object, so each
        // answer is cast to the interface asked for. FUnknown is answered through IBStream every
        // time, which keeps the object's identity pointer the same.
        if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) || FUnknownPrivate::iidEqual (iid, IBStream_iid))
            *obj = static_cast<IBStream*> (this);
        else if (FUnknownPrivate::iidEqual (iid, ISizeableStream_iid))
            *obj = static_cast<ISizeableStream*> (this);
        else
            *obj = nullptr;
        if (*obj == nullptr)
            return kNoInterface;
        addRef();
        return kResultOk;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }
    // Reaching zero deletes nothing, because the stream is not on the heap; the count starts at 1
    // for its owner.
    Steinberg::uint32 PLUGIN_API release() override { return --refCount; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        // Limits the count to what is left: with 10 bytes and position 8, asking for 4 gives 2. At
        // the end, or for a negative count, n is 0 and the call still returns kResultOk, so a
        // caller sees the end only through numBytesRead.
        const auto n = (std::size_t) std::clamp<Steinberg::int64> ((Steinberg::int64) bytes.size() - position, 0, std::max<Steinberg::int32> (numBytes, 0));
        if (n > 0)
            std::memcpy (buffer, bytes.data() + position, n);
        position += (Steinberg::int64) n;
        if (numBytesRead != nullptr)
            *numBytesRead = (Steinberg::int32) n;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        const auto n = (std::size_t) std::max<Steinberg::int32> (numBytes, 0);
        // Grows the vector before data() is taken below, since resizing may move the storage. With
        // 10 bytes and position 8, writing 4 makes it 12 long; a write that ends inside the vector
        // leaves its size alone.
        if (bytes.size() < (std::size_t) position + n)
            bytes.resize ((std::size_t) position + n);
        if (n > 0)
            std::memcpy (bytes.data() + position, buffer, n);
        position += (Steinberg::int64) n;
        if (numBytesWritten != nullptr)
            *numBytesWritten = (Steinberg::int32) n;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        if (mode != kIBSeekSet && mode != kIBSeekCur && mode != kIBSeekEnd)
            return Steinberg::kInvalidArgument;
        const Steinberg::int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position
                                                                                  : (Steinberg::int64) bytes.size();
        // A target outside the stream moves to the nearest end instead of failing, so a later
        // write cannot leave a gap. With 10 bytes, -4 from the end gives 6 and +5 gives 10.
        position = std::clamp<Steinberg::int64> (base + pos, 0, (Steinberg::int64) bytes.size());
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* pos) override
    {
        if (pos == nullptr)
            return Steinberg::kInvalidArgument;
        *pos = position;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API getStreamSize (Steinberg::int64& size) override
    {
        size = (Steinberg::int64) bytes.size();
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API setStreamSize (Steinberg::int64) override { return Steinberg::kResultFalse; }

private:
    std::vector<char>& bytes;
    Steinberg::int64 position = 0;
    Steinberg::uint32 refCount = 1;
};
} // namespace lumenoid
