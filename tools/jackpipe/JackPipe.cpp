/*
 * Runs the two JACK clients and hands data between their callbacks and the caller through atomics.
 * start() fills the buffers and then sets armed; the player's next cycle fixes startFrame, and
 * from there both callbacks turn frame times into indexes by subtracting it. The recorder writes
 * recording and playedInCycle, then advances recorded, which is what lets the caller read them.
 * The buffers must therefore stay untouched between start() and the end of the run.
 */
#include "JackPipe.h"

#include <algorithm>
#include <cstring>

namespace lumenoid
{
JackPipe::JackPipe (const std::string& prefix, int channels, std::string& error)
{
    jack_status_t status {};
    // JackNoStartServer makes the open fail when no server runs, instead of launching one.
    player = jack_client_open ((prefix + "_player").c_str(), JackNoStartServer, &status);
    recorder = jack_client_open ((prefix + "_recorder").c_str(), JackNoStartServer, &status);
    if (! isOpen())
    {
        error = "cannot open JACK clients (is the server running?)";
        return;
    }
    for (int ch = 0; ch < channels; ++ch)
    {
        // Player ports are outputs and recorder ports inputs as JACK sees them, so the plug-in's
        // input connects to out_N and its output to in_N.
        outPorts.push_back (jack_port_register (player, ("out_" + std::to_string (ch + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
        inPorts.push_back (jack_port_register (recorder, ("in_" + std::to_string (ch + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
        if (outPorts.back() == nullptr || inPorts.back() == nullptr)
        {
            error = "cannot register JACK ports";
            return;
        }
    }
    // Callbacks are set before activation because JACK takes them only from an inactive client.
    // Once active they may run at once; until armed is set, the player writes silence and the
    // recorder returns.
    jack_set_process_callback (player, playerCallback, this);
    jack_set_process_callback (recorder, recorderCallback, this);
    // Registered on one client only, so one xrun is not counted once per client.
    jack_set_xrun_callback (recorder, xrunCallback, this);
    if (jack_activate (player) != 0 || jack_activate (recorder) != 0)
        error = "cannot activate the JACK clients";
}

JackPipe::~JackPipe()
{
    // Closing in the destructor body ends the callbacks before the member buffers they use are
    // destroyed. A client that failed to open is null and is skipped.
    for (auto* c : { recorder, player })
    {
        if (c != nullptr)
        {
            jack_deactivate (c);
            jack_client_close (c);
        }
    }
}

int JackPipe::getBufferSize() const noexcept { return player != nullptr ? (int) jack_get_buffer_size (player) : 0; }

double JackPipe::getSampleRate() const noexcept { return player != nullptr ? (double) jack_get_sample_rate (player) : 0.0; }

std::vector<std::string> JackPipe::playerPortNames() const
{
    // The names are read back from JACK, not built from the prefix, since the server may rename a
    // client whose name is already taken.
    std::vector<std::string> names;
    for (auto* p : outPorts)
        names.emplace_back (jack_port_name (p));
    return names;
}

std::vector<std::string> JackPipe::recorderPortNames() const
{
    std::vector<std::string> names;
    for (auto* p : inPorts)
        names.emplace_back (jack_port_name (p));
    return names;
}

bool JackPipe::allPortsConnected() const
{
    for (const auto& ports : { outPorts, inPorts })
        for (auto* p : ports)
            if (jack_port_connected (p) <= 0)
                return false;
    // Without ports the loops find nothing unconnected, so this keeps an empty pipe from counting
    // as connected.
    return ! outPorts.empty();
}

void JackPipe::start (std::vector<std::vector<float>> signalIn, std::int64_t recordSamples)
{
    signal = std::move (signalIn);
    // Gives the player one vector per port: a missing channel becomes empty and plays as silence,
    // an extra one is dropped.
    signal.resize (outPorts.size());
    recording.assign (inPorts.size(), std::vector<float> ((size_t) recordSamples, 0.0f));
    recordTarget = recordSamples;
    playedInCycle.assign ((size_t) recordSamples, 0);
    recorded.store (0, std::memory_order_relaxed);
    playerFrame.store (-1, std::memory_order_relaxed);
    startFrame.store (-1, std::memory_order_relaxed);
    nextFrame.store (-1, std::memory_order_relaxed);
    gap.store (false, std::memory_order_relaxed);
    // The xrun counter runs on across starts; only the difference from this snapshot belongs to
    // the run.
    xrunsAtStart = xruns.load (std::memory_order_acquire);
    // Publishes the buffers above to the two JACK callbacks.
    armed.store (true, std::memory_order_release);
}

int JackPipe::playerCallback (jack_nframes_t n, void* selfPtr)
{
    auto& self = *static_cast<JackPipe*> (selfPtr);
    const bool on = self.armed.load (std::memory_order_acquire);
    const auto frame = (std::int64_t) jack_last_frame_time (self.player);
    // The first cycle that sees armed becomes position 0. With a start at frame 48000, the cycle
    // at 48512 plays from sample 512 even if the one at 48256 was skipped.
    if (on && self.startFrame.load (std::memory_order_relaxed) < 0)
        self.startFrame.store (frame, std::memory_order_release);

    const auto pos = frame - self.startFrame.load (std::memory_order_relaxed);
    for (size_t ch = 0; ch < self.outPorts.size(); ++ch)
    {
        auto* out = static_cast<float*> (jack_port_get_buffer (self.outPorts[ch], n));
        if (! on)
        {
            std::fill (out, out + n, 0.0f);
            continue;
        }
        const auto& src = self.signal[ch]; // start() sized it to the port count
        for (jack_nframes_t i = 0; i < n; ++i)
        {
            const auto at = pos + (std::int64_t) i;
            out[i] = at >= 0 && at < (std::int64_t) src.size() ? src[(size_t) at] : 0.0f;
        }
    }
    // Stored after the output is filled, so a recorder that reads this cycle's frame knows the
    // player has finished its part.
    self.playerFrame.store (frame, std::memory_order_release);
    return 0;
}

int JackPipe::xrunCallback (void* selfPtr)
{
    static_cast<JackPipe*> (selfPtr)->xruns.fetch_add (1, std::memory_order_acq_rel);
    return 0;
}

int JackPipe::recorderCallback (jack_nframes_t n, void* selfPtr)
{
    auto& self = *static_cast<JackPipe*> (selfPtr);
    if (! self.armed.load (std::memory_order_acquire))
        return 0;
    const auto first = self.startFrame.load (std::memory_order_acquire);
    const auto frame = (std::int64_t) jack_last_frame_time (self.recorder);
    // Before the player's first cycle (or in it, when we run first) nothing is recorded yet.
    if (first < 0 || frame < first)
        return 0;

    const auto expected = self.nextFrame.load (std::memory_order_relaxed);
    // Cycles must follow each other without a hole: after frame 48000 with n = 256, anything but
    // 48256 sets gap.
    if (expected >= 0 && frame != expected)
        self.gap.store (true, std::memory_order_release);
    self.nextFrame.store (frame + n, std::memory_order_relaxed);

    const auto pos = frame - first;
    // Clips the last cycle to the buffer: with a target of 1000, pos 768 and n 256, 232 samples
    // are kept. Later cycles give zero or less and write nothing.
    const auto count = std::min<std::int64_t> (n, self.recordTarget - pos);
    if (count > 0)
    {
        for (size_t ch = 0; ch < self.inPorts.size(); ++ch)
        {
            const auto* in = static_cast<const float*> (jack_port_get_buffer (self.inPorts[ch], n));
            std::memcpy (self.recording[ch].data() + pos, in, (size_t) count * sizeof (float));
        }
        const bool playerRan = self.playerFrame.load (std::memory_order_acquire) == frame;
        std::memset (self.playedInCycle.data() + pos, playerRan ? 1 : 0, (size_t) count);
    }
    // This is a position, not a count of samples written, so the run still finishes after skipped
    // cycles, whose samples keep the zeros from start(). The release store makes the copied
    // samples visible to isFinished().
    self.recorded.store (std::min (pos + (std::int64_t) n, self.recordTarget), std::memory_order_release);
    return 0;
}
} // namespace lumenoid
