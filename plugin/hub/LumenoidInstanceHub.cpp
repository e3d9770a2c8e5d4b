/*
 * Holds the shared table of slots through which instances hand their audio blocks to readers. An
 * instance claims a slot, then for each block first appends the samples to the slot's freeze rings
 * and after that publishes the snapshot, which takes its ring position from the write count the
 * append left. Readers take no lock for audio data: snapshots are guarded by a sequence counter,
 * the rings by their write count. The mutex covers claims, releases, names and colours, while
 * gain, polarity and visibility are single atomics.
 */
#include "plugin/hub/LumenoidInstanceHub.h"

#include "plugin/hub/HubReader.h"

#include <algorithm>
#include <cstring>

namespace lumenoid
{
// clang-format off
const std::array<std::uint32_t, 16> kLayerPalette = {
    0xffc08cffu, 0xffff5860u, 0xff5ed4ffu, 0xff6ee5a0u,
    0xffffb547u, 0xffff8e3cu, 0xffa8ff60u, 0xffff6ab0u,
    0xff4dd6c4u, 0xffffd24du, 0xff9a8cffu, 0xffff7a5cu,
    0xff5cffd0u, 0xffe86affu, 0xff8affc4u, 0xffffa0c4u,
};
// clang-format on

namespace
{
// Scalars of a snapshot are copied field by field with relaxed atomics, so a reader racing the
// writer never performs a data race; the sequence counter then throws a torn copy away.
template <typename Copy>
void forEachScalar (AudioDataSnapshot& dst, const AudioDataSnapshot& src, Copy&& copy) noexcept
{
    // Claiming, publishing and reading all go through this list, so a scalar added to
    // AudioDataSnapshot must be added here too, or it would be neither reset, published nor read.
    copy (dst.numSamples, src.numSamples);
    copy (dst.sampleRate, src.sampleRate);
    copy (dst.lowEndHit, src.lowEndHit);
    copy (dst.lowEndHitSample, src.lowEndHitSample);
    copy (dst.transientIndex, src.transientIndex);
    copy (dst.peakL, src.peakL);
    copy (dst.peakR, src.peakR);
    copy (dst.peakHoldL, src.peakHoldL);
    copy (dst.peakHoldR, src.peakHoldR);
    copy (dst.rmsL, src.rmsL);
    copy (dst.rmsR, src.rmsR);
    copy (dst.momentaryLufs, src.momentaryLufs);
    copy (dst.shortTermLufs, src.shortTermLufs);
    copy (dst.integratedLufs, src.integratedLufs);
    copy (dst.bpm, src.bpm);
    copy (dst.ppqPosition, src.ppqPosition);
    copy (dst.ppqOfLastBarStart, src.ppqOfLastBarStart);
    copy (dst.timeSigNumerator, src.timeSigNumerator);
    copy (dst.timeSigDenominator, src.timeSigDenominator);
    copy (dst.isPlaying, src.isPlaying);
    copy (dst.ringEnd, src.ringEnd);
    copy (dst.timedRingEnd, src.timedRingEnd);
    copy (dst.timedPpq, src.timedPpq);
}
} // namespace

LumenoidInstanceHub& LumenoidInstanceHub::get()
{
    static LumenoidInstanceHub hub;
    return hub;
}

void LumenoidInstanceHub::copyName (char (&dst)[InstanceSlot::kNameBytes], const std::string& name) noexcept
{
    // Zeroing the whole array first supplies the terminator, since at most kNameBytes - 1 bytes
    // are copied, and clears the tail of a longer earlier name.
    std::memset (dst, 0, sizeof (dst));
    size_t n = std::min (name.size(), (size_t) InstanceSlot::kNameBytes - 1);

    // Cut before a UTF-8 character that would not fit whole: back off continuation bytes.
    if (n < name.size())
        while (n > 0 && (static_cast<unsigned char> (name[n]) & 0xc0) == 0x80)
            --n;

    std::memcpy (dst, name.data(), n);
}

// Takes the lowest free slot, or returns -1 when all are active. The lock spans the search and the
// set-up, so two instances claiming at once cannot get the same slot.
int LumenoidInstanceHub::claimSlot (const std::string& name)
{
    const juce::ScopedLock lock (mutex);

    for (int i = 0; i < kNumSlots; ++i)
    {
        auto& s = slots[(size_t) i];
        if (s.active.load (std::memory_order_acquire))
            continue;

        copyName (s.name, name);
        // The palette repeats after 16 slots: slot 17 starts with the colour of slot 1.
        s.colour = kLayerPalette[(size_t) (i % 16)];
        s.nameOverridden = false;
        s.colourOverridden = false;
        s.shownInLayers.store (true, std::memory_order_relaxed);
        s.polarityInverted.store (false, std::memory_order_relaxed);
        s.vGain.store (1.0f, std::memory_order_relaxed);

        // A stale reader that passed the active test earlier may still be copying this slot:
        // every store below is a relaxed atomic one, and the storage never moves after the first claim.
        s.seq.store (0, std::memory_order_relaxed);
        auto& snap = s.snapshot;
        // Only the first claim allocates. Later claims clear the samples in place, because a new
        // allocation would pull the storage from under a reader still copying it.
        if (snap.left.size() != (size_t) InstanceSlot::kSnapshotSamples)
        {
            snap.left.assign ((size_t) InstanceSlot::kSnapshotSamples, 0.0f);
            snap.right.assign ((size_t) InstanceSlot::kSnapshotSamples, 0.0f);
        }
        else
        {
            for (size_t k = 0; k < snap.left.size(); ++k)
            {
                rt::relaxedStore (snap.left[k], 0.0f);
                rt::relaxedStore (snap.right[k], 0.0f);
            }
        }
        // A fresh record supplies the starting values, which are not all zero: transientIndex is
        // -1, the loudness values are minus infinity and the tempo is 120.
        const AudioDataSnapshot defaults;
        forEachScalar (snap, defaults, [] (auto& d, const auto& v) { rt::relaxedStore (d, v); });

        if (s.freezeLeft.size() != (size_t) InstanceSlot::kFreezeSamples)
        {
            s.freezeLeft.assign ((size_t) InstanceSlot::kFreezeSamples, 0.0f);
            s.freezeRight.assign ((size_t) InstanceSlot::kFreezeSamples, 0.0f);
        }
        else
        {
            for (size_t k = 0; k < s.freezeLeft.size(); ++k)
            {
                rt::relaxedStore (s.freezeLeft[k], 0.0f);
                rt::relaxedStore (s.freezeRight[k], 0.0f);
            }
        }
        s.freezeWritten.store (0, std::memory_order_relaxed);

        // Activation comes last and with release order, so a thread that sees the slot active
        // through an acquire load also sees the name, defaults and cleared rings written above.
        s.active.store (true, std::memory_order_release);
        activeCount.fetch_add (1, std::memory_order_acq_rel);
        return i;
    }
    return -1;
}

// Returns how many slots remain active, so a caller can tell when the last one has gone. The
// sample storage is kept for the next claim and for readers that are still copying.
int LumenoidInstanceHub::releaseSlot (int slot)
{
    if (! isValidIndex (slot))
        return activeCount.load (std::memory_order_acquire);

    const juce::ScopedLock lock (mutex);
    auto& s = slots[(size_t) slot];
    // The exchange tells whether this call ended the claim; releasing a slot twice therefore
    // lowers the count only once.
    const bool wasActive = s.active.exchange (false, std::memory_order_acq_rel);
    s.shownInLayers.store (true, std::memory_order_relaxed);
    s.polarityInverted.store (false, std::memory_order_relaxed);
    s.vGain.store (1.0f, std::memory_order_relaxed);

    // fetch_sub yields the count before the subtraction, so 1 is taken off again to return the
    // count after it.
    if (wasActive)
        return activeCount.fetch_sub (1, std::memory_order_acq_rel) - 1;
    return activeCount.load (std::memory_order_acquire);
}

void LumenoidInstanceHub::publishSnapshot (int slot, const AudioDataSnapshot& block) noexcept
{
    if (! isValidIndex (slot))
        return;
    auto& s = slots[(size_t) slot];
    if (! s.active.load (std::memory_order_acquire))
        return;

    auto& snap = s.snapshot;
    // The smallest of the five sizes bounds both copies below, and a negative numSamples becomes
    // 0.
    const int m = std::max (0, std::min ({ block.numSamples, (int) snap.left.size(), (int) snap.right.size(),
                                           (int) block.left.size(), (int) block.right.size() }));

    // The ring position of the block, paired with its transport under the same counter. The block
    // was appended already, so the rings grew by the whole block since the last publication, also
    // where the snapshot holds only its first samples. Relaxed loads of our own stores: a claim
    // of the slot by another instance may be resetting them meanwhile.
    const auto written = s.freezeWritten.load (std::memory_order_relaxed);
    const auto previousEnd = rt::relaxedLoad (snap.ringEnd);
    // A claim may have reset the write count below the earlier end; the test gives 0 then instead
    // of letting the unsigned subtraction wrap to a huge length.
    const auto blockLength = written >= previousEnd ? written - previousEnd : 0;
    auto timedRingEnd = rt::relaxedLoad (snap.timedRingEnd);
    auto timedPpq = rt::relaxedLoad (snap.timedPpq);
    // While stopped, the previous pair is kept, so it still names the last played block. While
    // playing, 24000 samples at 48000 Hz and 120 bpm last half a second, or one quarter note: a
    // block starting at 8.0 gets timedPpq 9.0.
    if (block.isPlaying && written > 0)
    {
        timedRingEnd = written;
        timedPpq = ppqAfter (block.ppqPosition, blockLength, block.sampleRate, block.bpm);
    }

    const auto s0 = s.seq.load (std::memory_order_relaxed); // single writer: nobody else stores seq now
    // An odd counter marks a publication in progress: from 4 it goes to 5 here and to 6 at the
    // end. The fence keeps the data stores from becoming visible ahead of the odd value, which a
    // reader would otherwise miss.
    s.seq.store (s0 | 1u, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    rt::relaxedCopyIn (snap.left.data(), block.left.data(), (size_t) m);
    rt::relaxedCopyIn (snap.right.data(), block.right.data(), (size_t) m);
    // This copies the caller's numSamples and ring fields as well, so the four stores after it
    // must stay behind it to put the hub's own values in place.
    forEachScalar (snap, block, [] (auto& d, const auto& v) { rt::relaxedStore (d, v); });
    rt::relaxedStore (snap.numSamples, (std::int32_t) m);
    rt::relaxedStore (snap.ringEnd, written);
    rt::relaxedStore (snap.timedRingEnd, timedRingEnd);
    rt::relaxedStore (snap.timedPpq, timedPpq);

    // Release order makes the new data visible before the even value. A reader that copied across
    // this publication finds the counter changed and tries again.
    s.seq.store (s0 + 2u, std::memory_order_release);
}

void LumenoidInstanceHub::appendFreeze (int slot, const AudioDataSnapshot& block) noexcept
{
    if (! isValidIndex (slot))
        return;
    auto& s = slots[(size_t) slot];
    if (! s.active.load (std::memory_order_acquire))
        return;

    const auto ring = (std::int64_t) std::min (s.freezeLeft.size(), s.freezeRight.size());
    const auto m = (std::int64_t) std::min ({ (size_t) std::max (0, block.numSamples), block.left.size(), block.right.size() });
    if (m <= 0 || ring <= 0)
        return;

    const auto written = s.freezeWritten.load (std::memory_order_relaxed); // single writer
    // Of a block longer than the ring only the newest samples are kept. With a ring of 8, a write
    // count of 5 and 10 samples, skip is 2, pos is 7 and count is 8: one sample goes to index 7
    // and seven go to indices 0 to 6.
    const std::int64_t skip = m > ring ? m - ring : 0;
    const auto pos = (std::int64_t) ((written + (std::uint64_t) skip) % (std::uint64_t) ring);
    const std::int64_t count = std::min (m, ring);

    const std::int64_t first = std::min (count, ring - pos);
    rt::relaxedCopyIn (s.freezeLeft.data() + pos, block.left.data() + skip, (size_t) first);
    rt::relaxedCopyIn (s.freezeRight.data() + pos, block.right.data() + skip, (size_t) first);
    if (count > first)
    {
        rt::relaxedCopyIn (s.freezeLeft.data(), block.left.data() + skip + first, (size_t) (count - first));
        rt::relaxedCopyIn (s.freezeRight.data(), block.right.data() + skip + first, (size_t) (count - first));
    }

    // The count grows by the whole block, skipped samples included, so that an absolute index
    // modulo the ring size still finds its sample. Storing it after the samples with release order
    // lets a reader that loads it with acquire see them.
    s.freezeWritten.store (written + (std::uint64_t) m, std::memory_order_release);

    // The next block lands right after this one: ask for those cache lines now, so that its
    // stores find them present instead of each waiting for its line.
    const auto next = (std::int64_t) ((written + (std::uint64_t) m) % (std::uint64_t) ring);
    const std::int64_t ahead = std::min (count, ring - next);
    // Sixteen floats are 64 bytes, so each step asks for one line of that size. The range stops at
    // the ring's end rather than wrapping.
    for (std::int64_t k = 0; k < ahead; k += 16)
    {
        __builtin_prefetch (s.freezeLeft.data() + next + k, 1, 3);
        __builtin_prefetch (s.freezeRight.data() + next + k, 1, 3);
    }
}

bool LumenoidInstanceHub::readSnapshot (int slot, AudioDataSnapshot& out) const
{
    // The copy may run several times, each run overwriting the last, so out is only meaningful
    // when this returns true. Its vectors allocate only until they have reached the slot's size.
    return HubReader::readConsistent (*this, slot, [&out] (const AudioDataSnapshot& snap) {
        const auto n = snap.left.size(); // storage never moves after the first claim
        out.left.resize (n);
        out.right.resize (n);
        rt::relaxedCopyOut (out.left.data(), snap.left.data(), n);
        rt::relaxedCopyOut (out.right.data(), snap.right.data(), std::min (n, snap.right.size()));
        forEachScalar (out, snap, [] (auto& d, const auto& v) { d = rt::relaxedLoad (v); });
    });
}

int LumenoidInstanceHub::readFreezeBuffer (int slot, std::vector<float>& left, std::vector<float>& right, int maxSamples) const
{
    // A negative request is treated like 0: nothing to read.
    if (! isValidIndex (slot) || maxSamples <= 0)
        return 0;
    const auto& s = slots[(size_t) slot];
    if (! s.active.load (std::memory_order_acquire))
        return 0;

    const auto ring = (std::uint64_t) std::min (s.freezeLeft.size(), s.freezeRight.size());
    if (ring == 0)
        return 0;

    const auto written = s.freezeWritten.load (std::memory_order_acquire);
    // A ring that is not yet full yields only what was written, and before the first append the
    // result is 0 with both vectors left untouched.
    const auto n = std::min ({ ring, written, (std::uint64_t) maxSamples });
    if (n == 0)
        return 0;

    left.resize ((size_t) n);
    right.resize ((size_t) n);
    // The newest n samples come out oldest first. With a ring of 8, a write count of 10 and n = 4,
    // start is 6 and first is 2: indices 6 and 7 are copied, then 0 and 1.
    const auto start = (written - n) % ring;
    const auto first = std::min (n, ring - start);
    rt::relaxedCopyOut (left.data(), s.freezeLeft.data() + start, (size_t) first);
    rt::relaxedCopyOut (right.data(), s.freezeRight.data() + start, (size_t) first);
    if (n > first)
    {
        rt::relaxedCopyOut (left.data() + first, s.freezeLeft.data(), (size_t) (n - first));
        rt::relaxedCopyOut (right.data() + first, s.freezeRight.data(), (size_t) (n - first));
    }
    return (int) n;
}

std::string LumenoidInstanceHub::getName (int slot) const
{
    if (! isValidIndex (slot))
        return {};
    const juce::ScopedLock lock (mutex);
    const auto& name = slots[(size_t) slot].name;
    return std::string (name, strnlen (name, sizeof (name)));
}

// Fills a caller's fixed array, so unlike getName it builds no string. The result is terminated in
// every case and empty for an invalid slot.
void LumenoidInstanceHub::readName (int slot, char (&out)[InstanceSlot::kNameBytes]) const noexcept
{
    std::memset (out, 0, sizeof (out));
    if (! isValidIndex (slot))
        return;
    const juce::ScopedLock lock (mutex);
    const auto& name = slots[(size_t) slot].name;
    std::memcpy (out, name, strnlen (name, sizeof (name) - 1));
}

void LumenoidInstanceHub::setName (int slot, const std::string& name, bool overridden)
{
    if (! isValidIndex (slot))
        return;
    // Name and flag change under one lock, so they stay a matching pair for whoever takes the same
    // mutex; the next claim of the slot resets both.
    const juce::ScopedLock lock (mutex);
    copyName (slots[(size_t) slot].name, name);
    slots[(size_t) slot].nameOverridden = overridden;
}

void LumenoidInstanceHub::setColour (int slot, std::uint32_t argb, bool overridden)
{
    if (! isValidIndex (slot))
        return;
    const juce::ScopedLock lock (mutex);
    slots[(size_t) slot].colour = argb;
    slots[(size_t) slot].colourOverridden = overridden;
}

// Keeps the gain within 0.25 to 16: a request of 0.1 stores 0.25 and one of 20 stores 16.
void LumenoidInstanceHub::setVGain (int slot, float gain)
{
    if (! isValidIndex (slot))
        return;
    // NaN clamps to the lower bound rather than travelling into drawing code.
    const float g = gain >= 0.25f ? std::min (gain, 16.0f) : 0.25f;
    slots[(size_t) slot].vGain.store (g, std::memory_order_relaxed);
}

void LumenoidInstanceHub::setPolarityInverted (int slot, bool inverted) noexcept
{
    if (isValidIndex (slot))
        slots[(size_t) slot].polarityInverted.store (inverted, std::memory_order_relaxed); // see InstanceSlot
}

void LumenoidInstanceHub::setShownInLayers (int slot, bool shown) noexcept
{
    if (isValidIndex (slot))
        slots[(size_t) slot].shownInLayers.store (shown, std::memory_order_relaxed); // see InstanceSlot
}

// Scans the slots without the lock instead of using activeCount. Claims and releases may happen
// during the scan, so the result can briefly differ from that counter.
int LumenoidInstanceHub::countActive() const noexcept
{
    int n = 0;
    for (const auto& s : slots)
        n += s.active.load (std::memory_order_acquire) ? 1 : 0;
    return n;
}
} // namespace lumenoid
