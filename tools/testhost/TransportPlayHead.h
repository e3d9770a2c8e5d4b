#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace lumenoid
{
/** The host's transport as a plug-in sees it: tempo, position in quarter notes, start of the
    current bar, time signature and the playing flag, for the block about to be rendered.
    The render thread calls getPosition() and advance(); setters may be called from any thread
    between blocks (each value is atomic; a block may see a mix of old and new values). */
class TransportPlayHead : public juce::AudioPlayHead
{
public:
    TransportPlayHead();

    /** Sets the tempo in beats (quarter notes) per minute; values below 1 are ignored. */
    void setTempo (double beatsPerMinute) noexcept;
    /** Sets the time signature; a numerator or denominator below 1 is ignored. */
    void setTimeSignature (int numerator, int denominator) noexcept;
    /** Starts or stops the transport; a stopped transport does not move. */
    void setPlaying (bool shouldPlay) noexcept;
    /** Sets the sample rate used to turn samples into quarter notes (below 1 Hz is ignored). */
    void setSampleRate (double sampleRateHz) noexcept;
    /** Moves the transport to an absolute sample position. */
    void setPositionSamples (std::int64_t samplePosition) noexcept;

    /** The position of the next block. [render thread] */
    juce::Optional<PositionInfo> getPosition() const override;

    /** Moves on by one block of `numSamples` when playing. [render thread] */
    void advance (int numSamples) noexcept;

    std::int64_t getPositionSamples() const noexcept { return samplePos.load (std::memory_order_relaxed); }
    double getTempo() const noexcept { return bpm.load (std::memory_order_relaxed); }
    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }
    int getNumerator() const noexcept { return sigNumerator.load (std::memory_order_relaxed); }
    int getDenominator() const noexcept { return sigDenominator.load (std::memory_order_relaxed); }
    bool isPlaying() const noexcept { return playing.load (std::memory_order_relaxed); }

private:
    // Relaxed everywhere: each value is read once per block and stands on its own.
    std::atomic<double> bpm { 120.0 };
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int> sigNumerator { 4 }, sigDenominator { 4 };
    std::atomic<bool> playing { true };
    std::atomic<std::int64_t> samplePos { 0 };
};
} // namespace lumenoid
