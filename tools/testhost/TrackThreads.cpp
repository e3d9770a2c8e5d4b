/*
 * Renders each track of a TestHost on a thread of its own, driven by one shared song position. The
 * constructor gives each track a private transport copied from the host's; runLane then renders
 * until that transport has caught up with `song` plus the lane's lead. `song` is moved by the
 * pacer thread or by runTo, which joins the pacer first. The lanes report back through `rendered`
 * and `extraBlocks`, which runTo and setPlaying poll. stop() joins the threads before it gives the
 * tracks the host's transport again.
 */
#include "testhost/TrackThreads.h"

#include <juce_core/juce_core.h>

#include <chrono>

namespace lumenoid
{
TrackThreads::TrackThreads (TestHost& h, int block, int leadTrack, int leadBlocks) : host (h), blockSize (std::max (block, 1))
{
    auto& shared = host.getTransport();
    const auto position = shared.getPositionSamples();
    const auto bpm = shared.getTempo();
    for (int i = 0; i < host.getNumTracks(); ++i)
    {
        auto lane = std::make_unique<Lane>();
        lane->transport = std::make_unique<TransportPlayHead>();
        lane->transport->setTempo (bpm);
        lane->transport->setSampleRate (shared.getSampleRate());
        lane->transport->setTimeSignature (shared.getNumerator(), shared.getDenominator());
        lane->transport->setPlaying (shared.isPlaying());
        lane->transport->setPositionSamples (position);
        lane->rendered = position;
        // The cast makes the product 64-bit. With 512-frame blocks a lead of 4 is 2048 samples,
        // and -4 keeps the lane waiting until the song has moved on by more than 2048.
        lane->lead = i == leadTrack ? (std::int64_t) leadBlocks * blockSize : 0;
        lanes.push_back (std::move (lane));
    }
    song = position;
}

TrackThreads::~TrackThreads() { stop(); }

void TrackThreads::runLane (int index)
{
    auto& lane = *lanes[(size_t) index];
    auto& track = host.getTrack (index);
    track.setPlayHead (lane.transport.get());
    while (! exit.load (std::memory_order_acquire))
    {
        const auto position = lane.transport->getPositionSamples();
        const auto target = song.load (std::memory_order_acquire) + lane.lead;
        int n = 0;
        // Extra blocks go first and ignore the song position. Otherwise the block is cut at the
        // target: with 512-frame blocks and a target of 48000, 93 blocks reach 47616 and the last
        // one has 384 frames.
        if (lane.extraBlocks.load (std::memory_order_acquire) > 0)
            n = blockSize; // a stopped transport: a block at the same position
        else if (position < target)
            n = (int) std::min<std::int64_t> (blockSize, target - position);

        if (n == 0)
        {
            std::this_thread::sleep_for (std::chrono::microseconds (200));
            continue;
        }
        // The transport advances only after the render, so the play head shows the start of the
        // block while the plug-in works on it.
        track.renderNextBlock (position, n);
        lane.transport->advance (n);
        lane.rendered.store (lane.transport->getPositionSamples(), std::memory_order_release);
        if (lane.extraBlocks.load (std::memory_order_acquire) > 0)
            lane.extraBlocks.fetch_sub (1, std::memory_order_acq_rel);
    }
}

void TrackThreads::pace()
{
    const auto blockTime = std::chrono::duration<double> (blockSize / host.getTransport().getSampleRate());
    auto next = std::chrono::steady_clock::now();
    while (pacing.load (std::memory_order_acquire) && ! exit.load (std::memory_order_acquire))
    {
        // Each deadline is counted from the one before and not from the wake-up, so a late wake-up
        // does not slow the song down.
        next += std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime);
        std::this_thread::sleep_until (next);
        song.fetch_add (blockSize, std::memory_order_acq_rel);
    }
}

void TrackThreads::start()
{
    if (threads.empty())
        for (int i = 0; i < (int) lanes.size(); ++i)
            threads.emplace_back ([this, i] { runLane (i); });
    if (! pacing.exchange (true))
        pacer = std::thread ([this] { pace(); });
}

void TrackThreads::holdPace()
{
    pacing.store (false, std::memory_order_release);
    // runTo relies on this join: a pacer still asleep would add one more block to the position
    // runTo stores next.
    if (pacer.joinable())
        pacer.join();
}

bool TrackThreads::runTo (std::int64_t songSample, int timeoutMs)
{
    holdPace();
    if (threads.empty())
        for (int i = 0; i < (int) lanes.size(); ++i)
            threads.emplace_back ([this, i] { runLane (i); });
    song.store (songSample, std::memory_order_release);
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        // Stopped lanes do not count, because their position would never reach the target and the
        // wait would end in a timeout.
        bool all = true;
        for (const auto& lane : lanes)
            all = all && (! lane->transport->isPlaying() || lane->rendered.load (std::memory_order_acquire) >= songSample + lane->lead);
        if (all)
            return true;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (1);
    }
}

void TrackThreads::setPlaying (bool playing, int blocks, int timeoutMs)
{
    for (auto& lane : lanes)
    {
        // The flag is set before the count is raised, so a lane that sees the new blocks also sees
        // the new flag.
        lane->transport->setPlaying (playing);
        lane->extraBlocks.fetch_add (blocks, std::memory_order_acq_rel);
    }
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        bool all = true;
        for (const auto& lane : lanes)
            all = all && lane->extraBlocks.load (std::memory_order_acquire) <= 0;
        if (all || juce::Time::getMillisecondCounter() >= deadline)
            return;
        juce::Thread::sleep (1);
    }
}

void TrackThreads::joinAll()
{
    holdPace();
    // `exit` is not cleared again, so lanes started later would return at once: one object serves
    // one run.
    exit.store (true, std::memory_order_release);
    for (auto& t : threads)
        t.join();
    threads.clear();
}

void TrackThreads::stop()
{
    // Only runLane changes a track's play head, so without threads there is nothing to hand back
    // and the host's transport keeps its own position.
    if (threads.empty() && ! pacer.joinable())
        return;
    joinAll();
    auto& shared = host.getTransport();
    for (int i = 0; i < (int) lanes.size() && i < host.getNumTracks(); ++i)
        host.getTrack (i).setPlayHead (&shared);
    // The song position is the fallback when no lane has a lead of 0, such as a single track that
    // leads.
    std::int64_t followers = song.load();
    for (const auto& lane : lanes)
        if (lane->lead == 0)
            followers = lane->transport->getPositionSamples();
    shared.setPositionSamples (followers);
    if (! lanes.empty())
        shared.setPlaying (lanes.front()->transport->isPlaying());
}

std::int64_t TrackThreads::getPosition (int index) const { return lanes[(size_t) index]->rendered.load (std::memory_order_acquire); }
} // namespace lumenoid
