#pragma once

#include "testhost/TestHost.h"
#include "testhost/TransportPlayHead.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace lumenoid
{
/** The test host's stand-in for a DAW that renders its tracks in parallel: every track on its own
    thread with its own view of the transport, block by block, and one track deliberately `lead`
    blocks ahead of the others (negative: behind), so that a window reading the hub finds the
    tracks at different song positions, as it does in a host with several render threads.

    The song moves on in steps of one block, paced to real time (start) or as fast as the tracks
    render (runTo); each track renders until it reaches the song position plus its lead. While the
    threads run, each track plays with its own TransportPlayHead (tempo, metre and rate taken from
    the host's transport at construction); stop() hands the host's transport back to the tracks
    and moves it to the position the followers reached.
    Threads: construct, start, runTo, stop and destroy on one thread (the message thread); no
    track may be added or removed meanwhile, and TestHost::renderBlock must not run. */
class TrackThreads
{
public:
    TrackThreads (TestHost& host, int blockSize, int leadTrack, int leadBlocks);
    ~TrackThreads();

    /** Starts the threads, the song moving on in real time from the host transport's position. */
    void start();

    /** Stops moving the song on in real time; the tracks finish the blocks up to where it got. */
    void holdPace();

    /** Moves the song to `songSample` as fast as the tracks render and waits until every track
        got there (the leading one `lead` blocks further), at most `timeoutMs`; the threads keep
        running. Starts them when needed, and holds the real-time pace first. False on timeout. */
    bool runTo (std::int64_t songSample, int timeoutMs = 20000);

    /** Sets the playing flag of every track's transport; a stopped transport does not move, and
        every track then renders `blocks` more blocks (at its position) before this returns. */
    void setPlaying (bool playing, int blocks = 1, int timeoutMs = 5000);

    /** Stops the threads and hands the host's transport back (see the class comment). */
    void stop();

    /** The song position (samples) track `index` has rendered to. Any thread. */
    std::int64_t getPosition (int index) const;

private:
    struct Lane
    {
        std::unique_ptr<TransportPlayHead> transport;
        std::atomic<std::int64_t> rendered { 0 }; // blocks (or block parts) rendered, as positions
        std::atomic<std::int64_t> extraBlocks { 0 };
        std::int64_t lead = 0; // samples ahead of the song
    };

    void runLane (int index);
    void pace();
    void joinAll();

    TestHost& host;
    const int blockSize;
    std::vector<std::unique_ptr<Lane>> lanes;
    std::vector<std::thread> threads;
    std::thread pacer;
    std::atomic<std::int64_t> song { 0 };
    std::atomic<bool> exit { false }, pacing { false };
};
} // namespace lumenoid
