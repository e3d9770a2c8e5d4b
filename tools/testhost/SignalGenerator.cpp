/*
 * Computes test audio from the absolute sample position alone, so nothing is carried over between
 * blocks. render() asks sampleAt() for each sample; that applies delay and polarity around
 * undelayedSampleAt(), which holds one formula per kind. The spec parsers and loadFile() choose
 * the kind, the setters its parameters. Nothing here locks, so changes must not overlap a render.
 */
#include "testhost/SignalGenerator.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace lumenoid
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr double kDefaultRate = 48000.0;
constexpr double kDefaultBpm = 120.0;

// The bass line, one note per beat: A1, A1, C2, G1.
constexpr double kBassNotesHz[] = { 55.0, 55.0, 65.406, 48.999 };
// A minor triad around A3.
constexpr double kPadNotesHz[] = { 220.0, 261.626, 329.628 };

// Copying the bytes keeps the exact bit pattern and avoids a pointer cast, which would break the
// aliasing rules.
float fromBits (std::uint32_t bits) noexcept
{
    float f;
    std::memcpy (&f, &bits, sizeof (f));
    return f;
}

struct NamedKind
{
    const char* name;
    SignalGenerator::Kind kind;
};

// kindFromName() and kindNames() both walk this table, so a new entry reaches parser and help text
// together. Kind::dc and Kind::file have no entry, so their bare names are refused.
const NamedKind kNamedKinds[] = {
    { "silence", SignalGenerator::Kind::silence },
    { "kick", SignalGenerator::Kind::kick },
    { "bass", SignalGenerator::Kind::bass },
    { "pad", SignalGenerator::Kind::pad },
    { "hats", SignalGenerator::Kind::hats },
    { "sine", SignalGenerator::Kind::sine },
    { "noise", SignalGenerator::Kind::noise },
    { "denormals", SignalGenerator::Kind::denormals },
    { "nonfinite", SignalGenerator::Kind::nonFinite },
    { "tone", SignalGenerator::Kind::tone },
};
} // namespace

SignalGenerator::SignalGenerator (Kind k) : kind (k) {}

bool SignalGenerator::kindFromName (const juce::String& name, Kind& out)
{
    for (const auto& nk : kNamedKinds)
    {
        if (name.equalsIgnoreCase (nk.name))
        {
            out = nk.kind;
            return true;
        }
    }
    return false;
}

// Assigning out replaces the whole generator: rate, tempo, delay and polarity return to their
// defaults, so set them after this call.
bool SignalGenerator::fromSpec (const juce::String& spec, SignalGenerator& out)
{
    Kind k;
    if (kindFromName (spec, k))
    {
        out = SignalGenerator (k);
        return true;
    }
    const auto parts = juce::StringArray::fromTokens (spec, ":", "");
    // getDoubleValue() reports no error for bad text, so the characters are checked first;
    // isfinite() then refuses a result too large for a double.
    const auto isNumber = [] (const juce::String& t) { return t.trim().isNotEmpty() && t.trim().containsOnly ("0123456789.-+eE") && std::isfinite (t.getDoubleValue()); };
    if (parts.size() == 2 && parts[0].equalsIgnoreCase ("dc") && isNumber (parts[1]))
    {
        out = SignalGenerator (Kind::dc);
        out.level = parts[1].getDoubleValue();
        return true;
    }
    if (parts.size() == 3 && parts[0].equalsIgnoreCase ("sine") && isNumber (parts[1]) && isNumber (parts[2]) && parts[1].getDoubleValue() > 0.0)
    {
        // Converts dBFS to peak amplitude: -20 gives 10^-1 = 0.1. Levels above 0 pass here, though
        // fromTrackSpec() refuses them. The same text also gives Kind::tone here but Kind::sine
        // there.
        const auto gain = (float) std::pow (10.0, parts[2].getDoubleValue() / 20.0);
        out = SignalGenerator (Kind::tone);
        out.setStereoTone (parts[1].getDoubleValue(), gain, gain, 0.0, 0.0);
        return true;
    }
    return false;
}

juce::String SignalGenerator::kindNames()
{
    juce::StringArray names;
    for (const auto& nk : kNamedKinds)
        names.add (nk.name);
    return names.joinIntoString (", ");
}

bool SignalGenerator::loadFile (const juce::File& wavFile)
{
    juce::WavAudioFormat wav;
    auto stream = wavFile.createInputStream(); // null for a missing or unreadable file
    if (stream == nullptr)
        return false;
    // createReaderFor() takes over the released stream, and the true makes it delete the stream if
    // it cannot make a reader.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    // AudioBuffer counts samples in int, so a longer file is refused before the cast below could
    // overflow.
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0
        || reader->lengthInSamples > std::numeric_limits<int>::max())
        return false;

    juce::AudioBuffer<float> samples ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&samples, 0, samples.getNumSamples(), 0, true, true))
        return false;

    // Nothing in the generator changes before this point, which is why a failed read keeps the
    // earlier samples and kind.
    fileSamples = std::move (samples);
    kind = Kind::file;
    return true;
}

// A comparison with NaN is false, so NaN takes the default too. The rate and the tempo below are
// therefore never zero or negative where undelayedSampleAt() divides by them.
void SignalGenerator::setSampleRate (double rate) noexcept { sampleRate = rate >= 1.0 ? rate : kDefaultRate; }
void SignalGenerator::setTempo (double beatsPerMinute) noexcept { bpm = beatsPerMinute >= 1.0 ? beatsPerMinute : kDefaultBpm; }

void SignalGenerator::setDelaySamples (std::int64_t samples) noexcept { delay = std::max<std::int64_t> (samples, 0); }

// Blocks join without a seam when each startSample is the previous one plus its numSamples. The
// caller must keep startInBuffer + numSamples within the buffer.
void SignalGenerator::render (juce::AudioBuffer<float>& buffer, int startInBuffer, int numSamples, std::int64_t startSample) const
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto* out = buffer.getWritePointer (ch, startInBuffer);
        for (int i = 0; i < numSamples; ++i)
            out[i] = sampleAt (ch, startSample + i);
    }
}

float SignalGenerator::noiseAt (std::uint64_t position) noexcept
{
    // A counter hashed with splitmix64: random enough for a test signal, and repeatable.
    std::uint64_t z = position + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z ^= z >> 31;
    // The top 53 bits fit a double exactly. Dividing by 2^53 gives 0 to just under 1, which is
    // stretched to -1 to 1: 2^52 becomes 0.5, then 0.
    return (float) ((double) (z >> 11) / (double) (1ull << 53) * 2.0 - 1.0);
}

void SignalGenerator::setStereoTone (double hz, float gainLeft, float gainRight, double phaseLeft, double phaseRight) noexcept
{
    kind = Kind::tone;
    toneHz = hz;
    toneGain[0] = gainLeft;
    toneGain[1] = gainRight;
    tonePhase[0] = phaseLeft;
    tonePhase[1] = phaseRight;
}

float SignalGenerator::sampleAt (int channel, std::int64_t position) const noexcept
{
    // With a delay of 240, position 239 is silent and 240 plays undelayed sample 0. As delay is
    // never negative, this check also keeps the position passed on at 0 or above, which the
    // remainders used as indices below rely on.
    if (position < delay)
        return 0.0f;
    const float s = undelayedSampleAt (channel, position - delay);
    return polarityInverted ? -s : s;
}

SignalGenerator SignalGenerator::sine (double hz, double dbfs)
{
    SignalGenerator g (Kind::sine);
    g.sineHz = hz;
    g.sineAmplitude = std::pow (10.0, dbfs / 20.0);
    return g;
}

// Prefixes are matched with their case, plain names without. On failure only error is written, and
// out keeps its value.
bool SignalGenerator::fromTrackSpec (const juce::String& spec, SignalGenerator& out, juce::String& error)
{
    if (spec.startsWith ("sine:"))
    {
        const auto parts = juce::StringArray::fromTokens (spec.fromFirstOccurrenceOf ("sine:", false, false), ":", "");
        const double hz = parts.size() == 2 ? parts[0].getDoubleValue() : 0.0;
        const double dbfs = parts.size() == 2 ? parts[1].getDoubleValue() : 1.0;
        // The negated comparisons would also refuse NaN. The character sets leave out exponents,
        // so sine:400:-6 passes and sine:4e2:-6 does not.
        if (parts.size() != 2 || ! (hz > 0.0) || ! (dbfs <= 0.0) || ! parts[0].containsOnly ("0123456789.")
            || ! parts[1].containsOnly ("-0123456789."))
        {
            error = "a sine track is sine:HZ:DBFS (HZ above 0, DBFS at most 0): " + spec;
            return false;
        }
        out = sine (hz, dbfs);
        return true;
    }
    if (spec.startsWith ("dc:"))
    {
        if (! fromSpec (spec, out))
        {
            error = "a constant track is dc:LEVEL: " + spec;
            return false;
        }
        return true;
    }
    if (spec.startsWith ("wav:"))
    {
        // Loading into a separate generator keeps out untouched if the file fails. A relative path
        // starts at the working directory; an absolute one is used as given.
        SignalGenerator g;
        if (! g.loadFile (juce::File::getCurrentWorkingDirectory().getChildFile (spec.fromFirstOccurrenceOf ("wav:", false, false))))
        {
            error = "cannot read the WAV file of track " + spec;
            return false;
        }
        out = std::move (g);
        return true;
    }
    Kind kind;
    if (! kindFromName (spec, kind))
    {
        error = "unknown track signal " + spec + " (" + kindNames() + ", sine:HZ:DBFS, wav:FILE)";
        return false;
    }
    out = SignalGenerator (kind);
    return true;
}

float SignalGenerator::undelayedSampleAt (int channel, std::int64_t position) const noexcept
{
    const double t = (double) position / sampleRate;
    // At 48 kHz and 120 BPM a beat is 24000 samples, so position 60000 lies in beat 2, 12000
    // samples or 0.25 s after its start.
    const double samplesPerBeat = sampleRate * 60.0 / bpm;
    const auto beat = (std::int64_t) std::floor ((double) position / samplesPerBeat);
    const double sinceBeat = ((double) position - (double) beat * samplesPerBeat) / sampleRate;

    switch (kind)
    {
        case Kind::silence:
            return 0.0f;

        case Kind::kick:
        {
            // Pitch falls from 150 Hz towards 50 Hz; the phase is the integral of that sweep.
            constexpr double sweepSeconds = 0.04;
            // The sweep adds 100 * 0.04 = 4 cycles in total to the steady 50 Hz. The phase is 0 on
            // the beat, so each thump starts from zero.
            const double phase = kTwoPi * (50.0 * sinceBeat + 100.0 * sweepSeconds * (1.0 - std::exp (-sinceBeat / sweepSeconds)));
            return (float) (0.9 * std::exp (-sinceBeat / 0.15) * std::sin (phase));
        }

        case Kind::bass:
        {
            // The four notes repeat: beat 6 takes entry 2, 65.406 Hz.
            const double hz = kBassNotesHz[(size_t) (beat % 4)];
            const double cycle = hz * sinceBeat;
            // The fraction of the cycle runs from 0 to 1 and is mapped to -1 to 1. It restarts
            // with each beat, so every note opens at -0.4, a sharp edge.
            const double saw = 2.0 * (cycle - std::floor (cycle)) - 1.0;
            return (float) (0.4 * std::exp (-sinceBeat / 0.4) * saw);
        }

        case Kind::pad:
        {
            double sum = 0.0;
            // Every channel after the first is 0.3 % sharp: 220 Hz becomes 220.66 Hz, so the sides
            // drift in and out of phase.
            const double detune = channel == 0 ? 1.0 : 1.003;
            for (double hz : kPadNotesHz)
                sum += std::sin (kTwoPi * hz * detune * t);
            // Moves between 0.5 and 1 over 4 seconds; with three sines the peak stays within 0.12
            // * 3 = 0.36.
            const double swell = 0.75 + 0.25 * std::sin (kTwoPi * 0.25 * t);
            return (float) (0.12 * swell * sum);
        }

        case Kind::hats:
        {
            const double eighth = samplesPerBeat / 2.0;
            const auto eighthIndex = (std::int64_t) std::floor ((double) position / eighth);
            // Even eighths fall on the beats and stay silent. At 48 kHz and 120 BPM the ticks
            // start at 12000, 36000 and so on.
            if (eighthIndex % 2 == 0)
                return 0.0f;
            const double since = ((double) position - (double) eighthIndex * eighth) / sampleRate;
            // Difference of successive noise values: a crude high-pass that keeps the tick bright.
            const float n = noiseAt ((std::uint64_t) position) - noiseAt ((std::uint64_t) position + 1);
            return (float) (0.25 * std::exp (-since / 0.02)) * n;
        }

        case Kind::sine:
            return (float) (sineAmplitude * std::sin (kTwoPi * sineHz * t));

        case Kind::tone:
        {
            const int c = juce::jlimit (0, 1, channel);
            // The cycle count is reduced before scaling by 2 pi, so the phase stays exact at any position.
            const double cycles = toneHz * (double) position / sampleRate;
            return toneGain[c] * (float) std::sin (kTwoPi * (cycles - std::floor (cycles)) + tonePhase[c]);
        }

        case Kind::dc:
            return (float) level;

        case Kind::noise:
            // Doubling the position gives the first two channels separate counters, even and odd.
            // A third channel would repeat the first, one sample ahead.
            return 0.25f * noiseAt ((std::uint64_t) position * 2 + (std::uint64_t) channel);

        case Kind::denormals:
        {
            // Subnormal floats (below 1.18e-38) of both signs, including the smallest one.
            static const float subnormals[] = { fromBits (0x00000001u), fromBits (0x80000001u), fromBits (0x00400000u),
                                                fromBits (0x807fffffu), 1.0e-39f, -3.0e-40f };
            // Every third sample is the sine, and the two after it share a table entry, shifted by
            // the channel: positions 4 and 5 read entry 1 on channel 0 and entry 2 on channel 1.
            if (position % 3 != 0)
                return subnormals[(size_t) ((position / 3 + channel) % 6)];
            return (float) (1.0e-3 * std::sin (kTwoPi * 440.0 * t));
        }

        case Kind::nonFinite:
        {
            static const float specials[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                              -std::numeric_limits<float>::infinity(), fromBits (0x7fc12345u), fromBits (0xffc00000u) };
            // One sample in five is special: position 10 reads entry 2, minus infinity, on channel
            // 0, and entry 3 on channel 1.
            if (position % 5 == 0)
                return specials[(size_t) ((position / 5 + channel) % 5)];
            return (float) (0.5 * std::sin (kTwoPi * 440.0 * t));
        }

        case Kind::file:
        {
            const int len = fileSamples.getNumSamples();
            // A generator can be constructed as Kind::file without loadFile(); this avoids a
            // remainder by zero.
            if (len == 0)
                return 0.0f;
            // Channels beyond the file's last repeat it, so a mono file plays on both sides. In a
            // file of 1000 samples, position 2500 reads sample 500.
            const int ch = juce::jmin (channel, fileSamples.getNumChannels() - 1);
            return fileSamples.getSample (ch, (int) (position % len));
        }
    }
    return 0.0f;
}
} // namespace lumenoid
