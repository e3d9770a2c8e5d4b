#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace lumenoid
{
/** Makes the test host's input audio: musical parts locked to a tempo, plain test signals, or a
    WAV file looped. Every sample is a pure function of its absolute position, so two generators
    of the same kind produce identical audio, block size or not. One thread at a time. */
class SignalGenerator
{
public:
    enum class Kind
    {
        silence,
        kick,      ///< a pitched-down thump on every beat
        bass,      ///< a four-note saw bass line, one note per beat
        pad,       ///< a soft minor chord, slightly different per channel
        hats,      ///< short noise ticks on the off-beat eighths
        sine,      ///< 1 kHz at -20 dBFS, or as sine() sets it
        noise,     ///< white noise at about -12 dBFS
        denormals, ///< a quiet sine with subnormal floats of both signs mixed in
        nonFinite, ///< a sine with NaN, +inf and -inf mixed in
        tone,      ///< a sine per channel: frequency, gain and phase set by setStereoTone()
        file,      ///< a WAV file, looped; see loadFile()
        dc         ///< a constant level; see fromSpec()
    };

    /** A generator of the given kind at 48 kHz and 120 BPM. */
    explicit SignalGenerator (Kind kind = Kind::sine);

    /** A sine of `hz` with a peak of `dbfs` (0 dBFS = 1.0), phase 0 at position 0. */
    static SignalGenerator sine (double hz, double dbfs);

    /** Reads one track's signal: a kind's name, "sine:HZ:DBFS" (HZ above 0, DBFS at most 0),
        "dc:LEVEL" or "wav:FILE". False with `error` set for anything else or a file that cannot be read. */
    static bool fromTrackSpec (const juce::String& spec, SignalGenerator& out, juce::String& error);

    /** Reads a kind from its name ("kick", "bass", "pad", "hats", "sine", "noise", "silence",
        "denormals", "nonfinite"); false for anything else. */
    static bool kindFromName (const juce::String& name, Kind& kind);

    /** A generator from a name (as kindFromName()) or a parameterised form: "dc:LEVEL" (a
        constant sample value) or "sine:HZ:DBFS" (a sine of that frequency, peak at DBFS).
        False, with `out` unchanged, for anything else. */
    static bool fromSpec (const juce::String& spec, SignalGenerator& out);

    /** The names kindFromName() accepts, for help texts. */
    static juce::String kindNames();

    /** Makes this a file generator. The file is read whole; its sample rate is ignored (the
        samples play at the host's rate). False, with the generator unchanged, when the file
        cannot be read or holds no samples. */
    bool loadFile (const juce::File& wavFile);

    /** Sets the rate used to place beats and pitches; below 1 Hz counts as 48 kHz. */
    void setSampleRate (double sampleRateHz) noexcept;

    /** Sets the tempo that places the musical parts; below 1 BPM counts as 120. */
    void setTempo (double beatsPerMinute) noexcept;

    /** Makes this a stereo tone: channel c plays gain[c] * sin (2 pi hz t + phase[c]) (phases in
        radians; channels beyond the second play the second's). A gain of 0 silences a channel,
        a negative one inverts it. Defaults: 1 kHz, both gains 0.1, both phases 0. */
    void setStereoTone (double hz, float gainLeft, float gainRight, double phaseLeft = 0.0, double phaseRight = 0.0) noexcept;

    /** Delays the whole signal by `samples` (negative counts as 0): the output at position p is
        the undelayed signal at p - samples, and silence before it. 0 by default. With the bass,
        240 samples places each note 240 samples after its beat. */
    void setDelaySamples (std::int64_t samples) noexcept;

    /** Inverts the whole signal (every sample negated) when `inverted`; off by default. */
    void setPolarityInverted (bool inverted) noexcept { polarityInverted = inverted; }
    bool isPolarityInverted() const noexcept { return polarityInverted; }

    Kind getKind() const noexcept { return kind; }
    std::int64_t getDelaySamples() const noexcept { return delay; }

    /** Writes `numSamples` samples starting at absolute sample `startSample` into every channel
        of `buffer` from `startInBuffer` on. */
    void render (juce::AudioBuffer<float>& buffer, int startInBuffer, int numSamples, std::int64_t startSample) const;

    /** One sample of one channel at an absolute position. */
    float sampleAt (int channel, std::int64_t position) const noexcept;

private:
    static float noiseAt (std::uint64_t position) noexcept;
    float undelayedSampleAt (int channel, std::int64_t position) const noexcept;

    Kind kind;
    double sampleRate = 48000.0;
    double bpm = 120.0;
    double sineHz = 1000.0, sineAmplitude = 0.1;
    std::int64_t delay = 0;
    bool polarityInverted = false;
    double toneHz = 1000.0;
    float toneGain[2] { 0.1f, 0.1f };
    double tonePhase[2] { 0.0, 0.0 };
    double level = 0.0; ///< dc
    juce::AudioBuffer<float> fileSamples;
};
} // namespace lumenoid
