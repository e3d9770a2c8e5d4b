#pragma once

#include "platform/Realtime.h"
#include "plugin/hub/AudioDataSnapshot.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace lumenoid
{
/** Track colours by hub slot (index modulo 16), ARGB. */
extern const std::array<std::uint32_t, 16> kLayerPalette;

//==============================================================================
/** One instance's published data. `snapshot` is guarded by `seq`; `name`, `colour` and the two
    overridden flags by the hub mutex; the rest are atomics or single-writer rings.

    Only the hub and its reader (HubReader) reach into a slot; windows use their setters and
    readers, which fix one memory order per field:
    - `active`: release when claimed, acquire when read: whoever sees a slot active sees the
      storage its claim reset.
    - `freezeWritten`: release after the samples, acquire when read: the samples below the count
      are written.
    - `seq`: the seqlock (LumenoidInstanceHub::publishSnapshot, HubReader::readConsistent).
    - `shownInLayers`, `polarityInverted`, `vGain`: relaxed: view settings nothing else is
      published with, read again on every frame. */
struct InstanceSlot
{
    static constexpr int kSnapshotSamples = 4096;
    static constexpr int kFreezeSamples = 768000;
    static constexpr int kNameBytes = 64;

    std::atomic<std::uint32_t> seq { 0 };
    AudioDataSnapshot snapshot;
    std::atomic<bool> active { false };
    char name[kNameBytes] = "Track 1";
    std::uint32_t colour = 0;
    bool nameOverridden = false;
    bool colourOverridden = false;
    std::atomic<bool> shownInLayers { true };
    std::atomic<bool> polarityInverted { false };
    std::atomic<float> vGain { 1.0f };
    std::vector<float> freezeLeft;
    std::vector<float> freezeRight;
    std::atomic<std::uint64_t> freezeWritten { 0 };
};

//==============================================================================
/** The process-wide table through which every instance publishes what it hears and every
    window reads it. 128 slots; an index outside 0..127 (including -1, "none") is ignored by
    every operation.

    Threads: the owning render thread calls publishSnapshot/appendFreeze (no lock, no wait,
    no allocation); host threads claim and release under `mutex`; the message thread and the
    frame threads read without locks and take `mutex` briefly for names and colours. */
class LumenoidInstanceHub
{
public:
    static constexpr int kNumSlots = 128;

    /** A fresh hub with every slot unclaimed. The plug-in uses get(); tests may build their own. */
    LumenoidInstanceHub() = default;

    /** The single hub, constructed on first use from any thread. */
    static LumenoidInstanceHub& get();

    /** Claims the lowest free slot with this display name; -1 when all 128 are taken. [host thread] */
    int claimSlot (const std::string& name);

    /** Releases a slot and resets its view flags and gain; returns the active slots left. [host thread] */
    int releaseSlot (int slot);

    /** Appends a block's samples to the slot's freeze rings; a block longer than the snapshot
        vectors is appended in several calls. [render thread, before publishSnapshot] */
    void appendFreeze (int slot, const AudioDataSnapshot& block) noexcept LUMENOID_NONBLOCKING;

    /** Seqlock writer: copies the block's first samples and scalars into the slot, and pairs the
        rings' write count with the transport (ringEnd, timedRingEnd, timedPpq; the block's own
        values of those are ignored). Call it once the whole block has been appended: the rings'
        growth since the last publication is taken as the block's length. [render thread] */
    void publishSnapshot (int slot, const AudioDataSnapshot& block) noexcept LUMENOID_NONBLOCKING;

    /** Seqlock reader: true when `out` holds a consistent copy (whole 4096-sample vectors). Waits out a
        publication in progress (bounded, HubReader::readConsistent); false for a bad index, an inactive
        slot, or a writer that kept it from a whole copy past that bound. [any thread but the render thread] */
    bool readSnapshot (int slot, AudioDataSnapshot& out) const;

    /** The newest min(ring, written, maxSamples) samples of the freeze rings, oldest first. [any thread] */
    int readFreezeBuffer (int slot, std::vector<float>& left, std::vector<float>& right, int maxSamples) const;

    /** The slot's name (under the mutex); empty for a bad index. Inactive slots answer too. */
    std::string getName (int slot) const;

    /** getName into a fixed buffer, for frame threads that must not allocate: at most 63 bytes and
        a NUL; an empty string for a bad index. Takes the mutex for the copy. */
    void readName (int slot, char (&out)[InstanceSlot::kNameBytes]) const noexcept;

    /** Stores at most the first 63 bytes of the name and the overridden flag (under the mutex). */
    void setName (int slot, const std::string& name, bool overridden);

    /** Stores the ARGB colour unchanged and the overridden flag (under the mutex). */
    void setColour (int slot, std::uint32_t argb, bool overridden);

    /** Stores the display gain clamped to 0.25..16, without lock. Relaxed, like the two flags below.
        [message thread] */
    void setVGain (int slot, float gain);

    /** Flips the slot's samples in every mixed and drawn view (not in its audio). Relaxed: an
        independent flag with nothing published beside it; the frames and readouts read it on their
        next pass, and the thread that set it reads its own store in program order. Ignored outside
        0..127. [any thread but the render thread] */
    void setPolarityInverted (int slot, bool inverted) noexcept;

    /** Takes the slot into the layer windows or leaves it out of them. Relaxed, for the reason
        setPolarityInverted gives. Ignored outside 0..127. [any thread but the render thread] */
    void setShownInLayers (int slot, bool shown) noexcept;

    /** Counts the slots whose `active` flag is set (no lock). */
    int countActive() const noexcept;

    static bool isValidIndex (int slot) noexcept { return slot >= 0 && slot < kNumSlots; }

    /** Clears all 64 name bytes and copies at most 63 bytes, never cutting a UTF-8 character. */
    static void copyName (char (&dst)[InstanceSlot::kNameBytes], const std::string& name) noexcept;

    //==============================================================================
    std::array<InstanceSlot, kNumSlots> slots;
    std::atomic<std::int32_t> activeCount { 0 };
    juce::CriticalSection mutex; ///< recursive, priority-inheriting

private:
    JUCE_DECLARE_NON_COPYABLE (LumenoidInstanceHub)
};
} // namespace lumenoid
