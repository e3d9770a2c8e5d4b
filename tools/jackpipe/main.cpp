// lumenoid_jackpipe: plays a signal into a plug-in running in another JACK client (for example
// jalv) and records what comes out, then checks that the output equals the input bit for bit
// after the graph's fixed latency. Exit status: 0 bit-exact, 1 different, 2 setup failure.
#include "CycleJudge.h"
#include "JackPipe.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace lumenoid;

namespace
{
// Also the extra length recorded after the signal, so that even at the largest offset the signal's
// last sample still falls inside the recording.
constexpr int kMaxLatency = 16384; // samples searched for the graph's fixed offset
constexpr int kAlignLength = 256;  // samples that must match for an offset to count

void printHelp()
{
    std::cout << R"(lumenoid_jackpipe: bit-exact passthrough check through a JACK graph.

usage: lumenoid_jackpipe [options]

Opens two JACK clients, <name>_player (ports out_1, out_2) and <name>_recorder (ports in_1,
in_2), waits until every port is connected (connect player -> plug-in -> recorder with
jack_connect), plays the signal once, records the plug-in's output, finds the graph's fixed
latency once and then requires every sample to be bit-identical.

options:
  --name NAME        client name prefix (default lumenoid)
  --channels N       1 or 2 (default 2)
  --seconds S        signal length (default 3)
  --signal KIND      noise (default: noise with subnormals, NaN and infinities mixed in),
                     plain (noise only) or sine
  --wav FILE         play a WAV file (16-bit PCM or 32-bit float) instead
  --wait-connect S   seconds to wait for the connections (default 20)
  --help             this text
exit status: 0 bit-exact, 1 not bit-exact, 2 setup failure or time-out
)";
}

// Copies the bit pattern unchanged, which matters for NaN payloads and subnormals.
float fromBits (std::uint32_t b)
{
    float f;
    std::memcpy (&f, &b, 4);
    return f;
}

std::uint32_t bitsOf (float f)
{
    std::uint32_t b;
    std::memcpy (&b, &f, 4);
    return b;
}

// A hash of the position, with no state, so the same position gives the same value in every run.
// The top 53 bits become a fraction from 0 to 1, which is stretched to -1 to 1 and scaled to a
// quarter of full scale.
float noiseAt (std::uint64_t position)
{
    std::uint64_t z = position + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    return (float) ((double) (z >> 11) / (double) (1ull << 53) * 2.0 - 1.0) * 0.25f;
}

std::vector<std::vector<float>> makeSignal (const std::string& kind, int channels, std::int64_t length, double rate)
{
    // Values that processing easily alters: subnormals of both signs, infinities and two NaNs, one
    // with its own payload. They come every 997 samples, and the channel shifts the choice: at
    // sample 997 channel 0 gets entry 1 and channel 1 gets entry 2.
    const float specials[] = { fromBits (0x00000001u), fromBits (0x807fffffu), std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), fromBits (0x7fc12345u) };
    std::vector<std::vector<float>> out ((size_t) channels, std::vector<float> ((size_t) length));
    for (int ch = 0; ch < channels; ++ch)
    {
        for (std::int64_t i = 0; i < length; ++i)
        {
            // Noise is numbered across channels, so with two channels sample 5 uses positions 10
            // and 11. The channels differ, and a swap between them shows up. The sine is the same
            // in each channel.
            float v = kind == "sine" ? (float) (0.1 * std::sin (6.283185307179586 * 1000.0 * (double) i / rate))
                                     : noiseAt ((std::uint64_t) (i * channels + ch));
            // Specials only after the alignment stretch, so the offset search sees plain audio.
            if (kind == "noise" && i > kAlignLength && i % 997 == 0)
                v = specials[(size_t) ((i / 997 + ch) % 6)];
            out[(size_t) ch][(size_t) i] = v;
        }
    }
    return out;
}

// A small reader for the two WAV encodings test files use: 16-bit PCM and 32-bit float.
bool readWav (const std::string& path, int channels, std::vector<std::vector<float>>& out)
{
    // The whole file is read at once. One that cannot be opened leaves data empty and fails the
    // size check below.
    std::ifstream f (path, std::ios::binary);
    std::vector<char> data ((std::istreambuf_iterator<char> (f)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || std::memcmp (data.data(), "RIFF", 4) != 0 || std::memcmp (data.data() + 8, "WAVE", 4) != 0)
        return false;
    // WAV numbers are little-endian. The cast through unsigned char keeps a byte such as 0x80 from
    // being sign-extended into the upper bits. Callers must have checked that the bytes exist.
    auto u16 = [&] (size_t at) { return (unsigned) (unsigned char) data[at] | ((unsigned) (unsigned char) data[at + 1] << 8); };
    auto u32 = [&] (size_t at) { return u16 (at) | (u16 (at + 2) << 16); };
    int format = 0, fileChannels = 0, bits = 0;
    // Walks the chunks, skipping unknown ones. The format chunk has to come before the data chunk,
    // because samples cannot be decoded until fileChannels and bits are known.
    for (size_t at = 12; at + 8 <= data.size();)
    {
        const auto size = (size_t) u32 (at + 4);
        const auto body = at + 8;
        // A chunk that claims more bytes than the file holds rejects the file, which keeps the
        // reads below inside data.
        if (body + size > data.size())
            return false;
        if (std::memcmp (data.data() + at, "fmt ", 4) == 0 && size >= 16)
        {
            format = (int) u16 (body);
            fileChannels = (int) u16 (body + 2);
            bits = (int) u16 (body + 14);
        }
        else if (std::memcmp (data.data() + at, "data", 4) == 0 && fileChannels > 0)
        {
            const bool pcm16 = format == 1 && bits == 16, float32 = format == 3 && bits == 32;
            if (! pcm16 && ! float32)
                return false;
            const size_t frameBytes = (size_t) fileChannels * (bits / 8);
            // Only whole frames count; leftover bytes at the end are dropped. frameBytes cannot be
            // zero here, as fileChannels is positive and bits is 16 or 32.
            const size_t frames = size / frameBytes;
            out.assign ((size_t) channels, std::vector<float> (frames));
            for (size_t i = 0; i < frames; ++i)
            {
                for (int ch = 0; ch < channels; ++ch)
                {
                    // A mono file feeds both channels, and file channels beyond those asked for
                    // are ignored. In a 16-bit stereo file, frame 3 of channel 1 is at body + 12 +
                    // 2.
                    const size_t p = body + i * frameBytes + (size_t) std::min (ch, fileChannels - 1) * (bits / 8);
                    // 16-bit samples are divided by 32768, so -32768 becomes -1.0 exactly. Float
                    // samples keep their bits.
                    out[(size_t) ch][i] = pcm16 ? (float) (std::int16_t) u16 (p) / 32768.0f : fromBits (u32 (p));
                }
            }
            // An empty data chunk is refused, since an empty signal would match at offset 0
            // without proving anything.
            return frames > 0;
        }
        // Chunks are padded to an even length: a size of 5 takes 6 bytes.
        at = body + size + (size & 1);
    }
    return false;
}

// The offset at which the recording starts to equal the signal, or -1.
int findOffset (const std::vector<float>& signal, const std::vector<float>& recording)
{
    // A signal shorter than the alignment length has to match in full. The smallest matching
    // offset wins, and a recording too short for the stretch at k ends the search.
    const size_t need = std::min<size_t> (kAlignLength, signal.size());
    for (size_t k = 0; k <= (size_t) kMaxLatency && k + need <= recording.size(); ++k)
    {
        size_t i = 0;
        while (i < need && bitsOf (recording[k + i]) == bitsOf (signal[i]))
            ++i;
        if (i == need)
            return (int) k;
    }
    return -1;
}
} // namespace

int main (int argc, char** argv)
{
    std::string name = "lumenoid", kind = "noise", wav;
    int channels = 2;
    double seconds = 3.0, waitConnect = 20.0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h")
        {
            printHelp();
            return 0;
        }
        // Help is handled above and the other options take a value, so an argument in last place
        // is an error whether or not its name is known.
        if (! hasValue)
        {
            std::cerr << "unknown or incomplete option " << arg << "\n";
            return 2;
        }
        const std::string v = argv[++i];
        if (arg == "--name")
            name = v;
        else if (arg == "--channels")
            channels = std::stoi (v);
        else if (arg == "--seconds")
            seconds = std::stod (v);
        else if (arg == "--signal")
            kind = v;
        else if (arg == "--wav")
            wav = v;
        else if (arg == "--wait-connect")
            waitConnect = std::stod (v);
        else
        {
            std::cerr << "unknown option " << arg << "\n";
            return 2;
        }
    }
    // Runs before any client is opened. The upper bound on seconds limits the memory for a
    // generated signal and its recording.
    if (channels < 1 || channels > 2 || seconds <= 0 || seconds > 600 || (kind != "noise" && kind != "plain" && kind != "sine"))
    {
        std::cerr << "an option is out of range\n";
        return 2;
    }

    std::string error;
    JackPipe pipe (name, channels, error);
    if (! error.empty())
    {
        std::cerr << error << "\n";
        return 2;
    }
    const double rate = pipe.getSampleRate();

    std::vector<std::vector<float>> signal;
    if (! wav.empty())
    {
        if (! readWav (wav, channels, signal))
        {
            std::cerr << "cannot read " << wav << "\n";
            return 2;
        }
    }
    else
        signal = makeSignal (kind, channels, (std::int64_t) (seconds * rate), rate);

    // Printed with a flush, so that a script reading this output sees the port names while the
    // program waits for the connections.
    std::cout << "ready: " << pipe.playerPortNames()[0] << " ... " << pipe.recorderPortNames()[0] << std::endl;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (waitConnect);
    while (! pipe.allPortsConnected())
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::cerr << "the ports were not connected in time\n";
            return 2;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    const auto length = (std::int64_t) signal[0].size();
    // The signal is copied into the pipe, because the original is needed afterwards for the
    // comparison.
    pipe.start (signal, length + kMaxLatency);
    // Allows four times the real playing time plus 10 s. For 3 s at 48000 Hz that is 160384
    // samples, about 3.3 s, so the limit is about 23 s. It ends the wait if the server stops
    // calling the recorder.
    const auto playDeadline = std::chrono::steady_clock::now() + std::chrono::duration<double> ((double) (length + kMaxLatency) / rate * 4 + 10);
    while (! pipe.isFinished())
    {
        if (std::chrono::steady_clock::now() > playDeadline)
        {
            std::cerr << "the recording did not complete in time (is the server running?)\n";
            return 2;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    }

    // These are references into the pipe. They can be read now because the recorder writes nothing
    // once its target is reached.
    const auto& rec = pipe.getRecording();
    const auto& played = pipe.getPlayedInCycle();
    // The offset comes from the first channel and holds for all of them, so a second channel with
    // another delay is judged as different.
    const int offset = findOffset (signal[0], rec[0]);
    if (offset < 0)
    {
        std::cerr << "not bit-exact: the signal's start was not found in the first " << kMaxLatency << " recorded samples\n";
        return 1;
    }

    // Judge the recording cycle by cycle. A non-realtime server on a busy machine skips
    // clients now and then (xruns): such a cycle holds zeros, a block from one to a few cycles
    // before, or audio the player never played. Those cycles are counted and left out; any other
    // difference is a real one.
    const int block = pipe.getBufferSize();
    std::int64_t exactBlocks = 0, droppedBlocks = 0;
    for (std::int64_t start = 0; start < length; start += block)
    {
        // The last block may be short: 144000 samples in blocks of 1024 leave 640.
        const auto n = std::min<std::int64_t> (block, length - start);
        // When the offset is no multiple of the block size, the judged stretch spans two recorded
        // cycles. If it is not exact, one of them without the player is enough to make it lost.
        const auto verdict = judgeCycle (signal, rec, played, start, n, offset, block);
        if (verdict == CycleVerdict::exact)
        {
            ++exactBlocks;
            continue;
        }
        if (verdict == CycleVerdict::lost)
        {
            ++droppedBlocks;
            continue;
        }
        // Reached only for a block judged different, so a mismatch is certain to be found and to
        // end the run. Channels are searched in turn, so the sample reported is the first in the
        // lowest differing channel, not necessarily the earliest in time.
        for (int ch = 0; ch < channels; ++ch)
        {
            for (std::int64_t i = start; i < start + n; ++i)
            {
                const auto want = bitsOf (signal[(size_t) ch][(size_t) i]);
                const auto got = bitsOf (rec[(size_t) ch][(size_t) (i + offset)]);
                if (want != got)
                {
                    std::printf ("not bit-exact: channel %d, sample %lld: in 0x%08x, out 0x%08x (latency %d, %d xruns)\n", ch + 1, (long long) i, want, got,
                                 offset, pipe.xrunsSinceStart());
                    return 1;
                }
            }
        }
    }
    // A different block has already returned, so these two counts cover every block of the signal.
    const auto totalBlocks = exactBlocks + droppedBlocks;
    std::printf ("bit-exact: %lld samples x %d channels, latency %d samples; %lld of %lld cycles compared, %lld lost to %d xruns\n",
                 (long long) (exactBlocks * block), channels, offset, (long long) exactBlocks, (long long) totalBlocks, (long long) droppedBlocks,
                 pipe.xrunsSinceStart());
    // A run that lost most of its cycles proves nothing.
    if (exactBlocks * 2 < totalBlocks)
    {
        // Status 2, not 1, because no difference was found, only too little evidence. With 281
        // blocks, 140 exact ones fail and 141 pass; exactly half is enough.
        std::printf ("too few cycles came through; the server is too busy to judge\n");
        return 2;
    }
    return 0;
}
