#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace lumenoid
{
/** A player and a recorder on a JACK server, as two clients of one process, for checking that
    a plug-in hosted elsewhere (for example in jalv) passes audio unchanged:
    player -> plug-in -> recorder, all in one cycle.

    The player plays `signal` (one vector per channel) once, from the first cycle after
    start(); the recorder keeps what reaches it from that cycle on. Both place samples by the
    cycle's frame time, not by counting, so a cycle the server skips (an xrun) leaves a hole
    instead of shifting everything after it. Both process
    callbacks run on JACK's thread, never allocate and never lock; the main thread waits. */
class JackPipe
{
public:
    /** Opens the clients "<prefix>_player" and "<prefix>_recorder" with `channels` ports each
        (out_1.. and in_1..). Check isOpen(); `error` tells why not. */
    JackPipe (const std::string& prefix, int channels, std::string& error);
    ~JackPipe();

    bool isOpen() const noexcept { return player != nullptr && recorder != nullptr; }
    double getSampleRate() const noexcept;

    /** Full port names, for the caller's messages and connections. */
    std::vector<std::string> playerPortNames() const;
    std::vector<std::string> recorderPortNames() const;

    /** True when every player and recorder port has at least one connection. */
    bool allPortsConnected() const;

    /** Plays `signal` once and records `recordSamples` per channel (allocated here, before
        playing starts). Returns at once; poll isFinished(). */
    void start (std::vector<std::vector<float>> signal, std::int64_t recordSamples);

    /** True once the recorder has its samples. Any thread. */
    bool isFinished() const noexcept { return recorded.load (std::memory_order_acquire) >= recordTarget; }

    /** True when the run met an xrun or a recorder cycle went missing: its recording may be
        shifted or stale and is no measurement of the plug-in. Valid when finished. */
    bool wasDisturbed() const noexcept
    {
        return xruns.load (std::memory_order_acquire) != xrunsAtStart || gap.load (std::memory_order_acquire);
    }

    /** Xruns the server reported since the last start(), and whether a recorder cycle went missing. */
    int xrunsSinceStart() const noexcept { return xruns.load (std::memory_order_acquire) - xrunsAtStart; }
    bool hadGap() const noexcept { return gap.load (std::memory_order_acquire); }

    /** Per recorded sample: 1 when the player ran in the same JACK cycle, 0 when not (or
        nothing was recorded there). Valid when finished. */
    const std::vector<std::uint8_t>& getPlayedInCycle() const noexcept { return playedInCycle; }

    /** The server's buffer size in samples. */
    int getBufferSize() const noexcept;

    /** The recorded samples per channel (valid when finished). */
    const std::vector<std::vector<float>>& getRecording() const noexcept { return recording; }

private:
    static int playerCallback (jack_nframes_t n, void* self);
    static int recorderCallback (jack_nframes_t n, void* self);
    static int xrunCallback (void* self);

    jack_client_t* player = nullptr;
    jack_client_t* recorder = nullptr;
    std::vector<jack_port_t*> outPorts, inPorts;

    std::vector<std::vector<float>> signal;
    std::vector<std::vector<float>> recording;
    std::vector<std::uint8_t> playedInCycle;
    std::int64_t recordTarget = 0;

    std::atomic<bool> armed { false };            // set by start(), read by the player
    std::atomic<std::int64_t> startFrame { -1 };  // the player's first cycle, read by the recorder
    std::atomic<std::int64_t> playerFrame { -1 }; // the cycle the player last ran in
    std::atomic<std::int64_t> recorded { 0 };     // written by the recorder, read by the main thread
    std::atomic<std::int64_t> nextFrame { -1 };   // recorder thread only: the cycle it expects next
    std::atomic<bool> gap { false };              // a recorder cycle went missing
    std::atomic<int> xruns { 0 };
    int xrunsAtStart = 0;
};
} // namespace lumenoid
