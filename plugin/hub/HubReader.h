#pragma once

#include "platform/Realtime.h"
#include "plugin/hub/AudioDataSnapshot.h"
#include "plugin/hub/LumenoidInstanceHub.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace lumenoid
{
/** How every window reads the hub: consistent copies of a slot's snapshot fields through its
    sequence counter, the shown tracks, a slot's colour, stretches of its freeze rings, and the mix
    of the shown tracks into one block. Nothing here writes the hub.

    Threads: any reader thread (message thread, frame threads). The ring reads never wait; the
    sequence-counter reads wait out a publication in progress (bounded, see PublicationWait);
    neither allocates; colourOf takes the hub mutex briefly; mixShownSlots
    allocates only while its output or scratch vectors grow. */
class HubReader
{
public:
    /** The most tracks a window takes from the hub. */
    static constexpr int kMaxShown = 16;
    /** Torn copies and publications waited for that one sequence-counter read allows before it
        gives up. A copy is lost only when the writer published during it, which a real-time writer
        does a few hundred times a second. */
    static constexpr int kMaxReadAttempts = 16;
    /** Pause instructions a reader spins while a publication is in progress before it yields; a
        publication takes microseconds, so most waits end within the spin. */
    static constexpr int kSpinsBeforeYield = 128;
    /** The longest a read yields to a publication in progress before it gives up, so a writer
        descheduled in mid-publication holds a window up by at most this much. */
    static constexpr int kMaxPublicationWaitMicros = 2000;

    explicit HubReader (const LumenoidInstanceHub& hubToRead) noexcept : hub (hubToRead) {}

    const LumenoidInstanceHub& getHub() const noexcept { return hub; }

    //==============================================================================
    /** Copies fields of a slot's snapshot consistently: `copy (const AudioDataSnapshot& shared)`
        loads what it needs with rt::relaxedLoad (a concurrent write is then no data race) and is
        run again when the writer got in between. While a publication is in progress the reader
        waits it out (PublicationWait: a short spin, then yields), so a read against a live writer
        does not fail; the writer never waits for readers. True when the last run saw no write;
        false for an index outside 0..127, an inactive slot, kMaxReadAttempts torn copies and
        publications waited for, or a publication still in progress after its wait's bound (what `copy` wrote is then not to be
        used). [any reader thread, never the render thread] */
    template <typename Copy>
    static bool readConsistent (const LumenoidInstanceHub& hub, int slot, Copy&& copy) noexcept (noexcept (copy (hub.slots[0].snapshot)))
    {
        if (! LumenoidInstanceHub::isValidIndex (slot))
            return false;
        const auto& s = hub.slots[(size_t) slot];
        if (! s.active.load (std::memory_order_acquire))
            return false;

        PublicationWait wait;
        std::uint32_t waitingOn = 0; // the odd counter value of the publication waited for; 0 none
        for (int attempt = 0; attempt < kMaxReadAttempts;)
        {
            const auto before = s.seq.load (std::memory_order_acquire);
            if ((before & 1u) != 0)
            {
                // Each publication gets its own bounded wait: a reader that was itself descheduled
                // while it yielded may find the next one in progress, which is no stalled writer.
                if (before != waitingOn)
                {
                    waitingOn = before;
                    wait = {};
                    ++attempt;
                }
                if (! wait.next())
                    return false;
                continue;
            }
            copy (s.snapshot);
            std::atomic_thread_fence (std::memory_order_acquire);
            if (s.seq.load (std::memory_order_relaxed) == before)
                return true;
            ++attempt;
        }
        return false;
    }

    /** A reader's bounded wait for a publication in progress: kSpinsBeforeYield spins with a pause
        instruction, then yields the processor until kMaxPublicationWaitMicros have passed. */
    class PublicationWait
    {
    public:
        /** Waits a little; false once the bound has passed (the read then gives up). */
        bool next() noexcept
        {
            if (spins < kSpinsBeforeYield)
            {
                ++spins;
                pause();
                return true;
            }
            const auto now = std::chrono::steady_clock::now();
            if (spins == kSpinsBeforeYield)
            {
                ++spins;
                deadline = now + std::chrono::microseconds (kMaxPublicationWaitMicros);
            }
            else if (now >= deadline)
            {
                return false;
            }
            std::this_thread::yield();
            return true;
        }

    private:
        static void pause() noexcept
        {
#if defined(__SSE2__)
            _mm_pause();
#else
            std::atomic_signal_fence (std::memory_order_seq_cst);
#endif
        }

        int spins = 0;
        std::chrono::steady_clock::time_point deadline {};
    };

    /** A consistent copy of the whole snapshot (LumenoidInstanceHub::readSnapshot). */
    bool readSnapshot (int slot, AudioDataSnapshot& out) const { return hub.readSnapshot (slot, out); }

    //==============================================================================
    /** The slot is claimed by a live instance (false outside 0..127). */
    bool isActive (int slot) const noexcept
    {
        return LumenoidInstanceHub::isValidIndex (slot) && hub.slots[(size_t) slot].active.load (std::memory_order_acquire);
    }

    /** Calls fn (int slot) for every active slot, in slot order. [any reader thread] */
    template <typename Fn>
    void forEachActiveSlot (Fn&& fn) const
    {
        for (int slot = 0; slot < LumenoidInstanceHub::kNumSlots; ++slot)
            if (isActive (slot))
                fn (slot);
    }

    /** The slot takes part in the layer windows, active or not (false outside 0..127). Relaxed, as
        InstanceSlot says. */
    bool isShownInLayers (int slot) const noexcept
    {
        return LumenoidInstanceHub::isValidIndex (slot) && hub.slots[(size_t) slot].shownInLayers.load (std::memory_order_relaxed);
    }

    /** The slot is active and takes part in the layer windows. */
    bool isShownActive (int slot) const noexcept { return isActive (slot) && isShownInLayers (slot); }

    /** The active shown slots in slot order, at most kMaxShown; returns how many were written. */
    int shownActiveSlots (std::array<int, kMaxShown>& out) const noexcept;

    /** The slot's samples are drawn and mixed inverted (false outside 0..127). Relaxed, as
        InstanceSlot says. */
    bool isPolarityInverted (int slot) const noexcept
    {
        return LumenoidInstanceHub::isValidIndex (slot) && hub.slots[(size_t) slot].polarityInverted.load (std::memory_order_relaxed);
    }

    /** -1 when the slot's polarity is inverted, else 1 (1 outside 0..127). */
    float polaritySign (int slot) const noexcept { return isPolarityInverted (slot) ? -1.0f : 1.0f; }

    /** The slot's display gain (1 outside 0..127). Relaxed, as InstanceSlot says. */
    float displayGain (int slot) const noexcept
    {
        return LumenoidInstanceHub::isValidIndex (slot) ? hub.slots[(size_t) slot].vGain.load (std::memory_order_relaxed) : 1.0f;
    }

    /** The slot's ARGB colour, read under the hub mutex; 0 outside 0..127. */
    std::uint32_t colourOf (int slot) const;

    //==============================================================================
    /** The slot's freeze rings, as the ring reads below take them; rings of no samples outside
        0..127. The reference stays valid as long as the hub. */
    const InstanceSlot& ringsOf (int slot) const noexcept
    {
        return LumenoidInstanceHub::isValidIndex (slot) ? hub.slots[(size_t) slot] : kNoRings;
    }

    /** Samples the slot's freeze rings hold (0 before its first claim). */
    static std::uint64_t ringSize (const InstanceSlot& slot) noexcept
    {
        return (std::uint64_t) std::min (slot.freezeLeft.size(), slot.freezeRight.size());
    }

    /** Samples ever appended to the slot's rings. */
    static std::uint64_t ringWritten (const InstanceSlot& slot) noexcept { return slot.freezeWritten.load (std::memory_order_acquire); }

    /** Calls fn (const float* left, const float* right, int n) for consecutive chunks of the rings'
        absolute samples [from, to) (an absolute index is the write count before the sample), oldest
        first, through a small stack buffer, until fn returns false. Loads are relaxed atomic ones:
        samples older than written - ring may be overwritten while they are read, newer ones are
        final. Never allocates. */
    template <typename Fn>
    static void forEachRingChunk (const InstanceSlot& slot, std::uint64_t from, std::uint64_t to, Fn&& fn) noexcept
    {
        const auto ring = ringSize (slot);
        if (ring == 0 || to <= from)
            return;
        constexpr int kChunk = 512;
        float left[kChunk], right[kChunk];
        auto pos = (size_t) (from % ring);
        for (auto k = from; k < to;)
        {
            const auto n = (size_t) std::min<std::uint64_t> ({ (std::uint64_t) kChunk, to - k, ring - pos });
            rt::relaxedCopyOut (left, slot.freezeLeft.data() + pos, n);
            rt::relaxedCopyOut (right, slot.freezeRight.data() + pos, n);
            if (! fn ((const float*) left, (const float*) right, (int) n))
                return;
            k += n;
            pos += n;
            if (pos == ring)
                pos = 0;
        }
    }

    /** A run of ring samples in place: `count` samples from `left` and `right`. */
    struct RingSpan
    {
        const float* left = nullptr;
        const float* right = nullptr;
        int count = 0;
    };

    /** The rings' absolute samples [from, from + n) in place, oldest first: the first span up to
        the ring's end, the second (empty unless the run wraps) from its start. No copy, so the
        caller loads each sample with rt::relaxedLoad; samples older than written - ring may be
        overwritten meanwhile. n must not exceed ringSize; two empty spans without a ring. */
    static std::array<RingSpan, 2> ringSpans (const InstanceSlot& slot, std::uint64_t from, int n) noexcept
    {
        const auto ring = ringSize (slot);
        if (ring == 0 || n <= 0)
            return {};
        const auto start = (size_t) (from % ring);
        const auto first = (int) std::min<std::uint64_t> ((std::uint64_t) n, ring - start);
        return { { { slot.freezeLeft.data() + start, slot.freezeRight.data() + start, first },
                   { slot.freezeLeft.data(), slot.freezeRight.data(), n - first } } };
    }

    /** Writes the mono values (left + right) * 0.5 of the rings' absolute samples [from, from + n)
        to out; zeros without a ring. Samples older than written - ring read whatever the ring holds
        now. Never allocates. */
    static void readRingMono (const InstanceSlot& slot, std::uint64_t from, int n, float* out) noexcept LUMENOID_NONBLOCKING
    {
        const auto ring = (size_t) ringSize (slot);
        if (ring == 0)
        {
            std::fill (out, out + n, 0.0f);
            return;
        }
        const float* left = slot.freezeLeft.data();
        const float* right = slot.freezeRight.data();
        auto pos = (size_t) (from % ring);
        for (int i = 0; i < n; ++i)
        {
            out[i] = (rt::relaxedLoad (left[pos]) + rt::relaxedLoad (right[pos])) * 0.5f;
            if (++pos == ring)
                pos = 0;
        }
    }

    /** The oldest absolute sample the rings still hold: written - ring, or 0 before the ring is full. */
    static std::uint64_t ringFirstHeld (const InstanceSlot& slot) noexcept LUMENOID_NONBLOCKING
    {
        const auto written = ringWritten (slot);
        const auto ring = ringSize (slot);
        return written > ring ? written - ring : 0;
    }

    /** The left ring sample with absolute index `index`; 0 without a ring. */
    static float ringLeftAt (const InstanceSlot& slot, std::uint64_t index) noexcept
    {
        const auto ring = ringSize (slot);
        return ring == 0 ? 0.0f : rt::relaxedLoad (slot.freezeLeft[(size_t) (index % ring)]);
    }

    //==============================================================================
    /** Which fields of the mix besides the samples, their count and rate are written. */
    struct MixFields
    {
        bool transient = false; ///< transientIndex: 0 when any mixed track had a transient, else -1
        bool levels = false;    ///< rmsL and rmsR: the mean of the tracks' (rmsL + rmsR) / 2
    };

    /** Mixes the shown tracks into `mixed`: slots 0..127 in order, each active and shown, read into
        the next free entry of `slotCopies` and taken when the read succeeds with 2 or more samples
        (and no more than its copy holds), at most kMaxShown. For k tracks and the shortest block L:
        left[i] = sum of sign * left[i] / sqrt(k), right likewise (a track whose right holds fewer
        than L samples gives its left one), sign -1 for an inverted polarity. numSamples = L and
        sampleRate = the last positive rate of a taken track, else 48000. With no track taken:
        numSamples 0, sampleRate 48000, transientIndex -1 and levels 0; the sample vectors keep
        their contents. The vectors grow to L and never shrink. Other fields are not written.
        Returns k. */
    int mixShownSlots (AudioDataSnapshot& mixed, std::array<AudioDataSnapshot, kMaxShown>& slotCopies, MixFields fields) const;

private:
    /** What ringsOf answers outside 0..127: a slot never claimed, whose rings hold no samples. */
    static inline const InstanceSlot kNoRings {};

    const LumenoidInstanceHub& hub;
};
} // namespace lumenoid
