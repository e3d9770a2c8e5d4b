/*
 * Keeps a sample position with tempo, metre and rate in separate atomics and works out the musical
 * position from them whenever getPosition() is called. The setters reject values that would break
 * that arithmetic, so getPosition() divides without checks of its own. advance() moves the
 * position after a block and does nothing while stopped.
 */
#include "testhost/TransportPlayHead.h"

#include <cmath>

namespace lumenoid
{
TransportPlayHead::TransportPlayHead() = default;

void TransportPlayHead::setTempo (double beatsPerMinute) noexcept
{
    if (beatsPerMinute >= 1.0)
        bpm.store (beatsPerMinute, std::memory_order_relaxed);
}

void TransportPlayHead::setTimeSignature (int numerator, int denominator) noexcept
{
    // One bad value leaves the old pair in place. Both must stay at least 1, as getPosition()
    // divides by the denominator and by the bar length.
    if (numerator < 1 || denominator < 1)
        return;
    sigNumerator.store (numerator, std::memory_order_relaxed);
    sigDenominator.store (denominator, std::memory_order_relaxed);
}

void TransportPlayHead::setPlaying (bool shouldPlay) noexcept { playing.store (shouldPlay, std::memory_order_relaxed); }

void TransportPlayHead::setSampleRate (double rate) noexcept
{
    if (rate >= 1.0)
        sampleRate.store (rate, std::memory_order_relaxed);
}

void TransportPlayHead::setPositionSamples (std::int64_t position) noexcept { samplePos.store (position, std::memory_order_relaxed); }

juce::Optional<juce::AudioPlayHead::PositionInfo> TransportPlayHead::getPosition() const
{
    const auto rate = sampleRate.load (std::memory_order_relaxed);
    const auto tempo = bpm.load (std::memory_order_relaxed);
    const auto pos = samplePos.load (std::memory_order_relaxed);
    const int num = sigNumerator.load (std::memory_order_relaxed);
    const int den = sigDenominator.load (std::memory_order_relaxed);

    const double seconds = (double) pos / rate;
    const double ppq = seconds * tempo / 60.0;
    // A bar holds `num` notes of length 4/den quarter notes.
    const double quartersPerBar = num * 4.0 / den;
    // At 48000 Hz, 120 BPM and 4/4, sample 144000 is 3 s or 6 quarter notes: the bar began at 4
    // and the bar count is 1. Rounding down also puts positions before zero into the right bar.
    const double barStart = std::floor (ppq / quartersPerBar) * quartersPerBar;

    PositionInfo info;
    info.setBpm (tempo);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { num, den });
    info.setTimeInSamples (pos);
    info.setTimeInSeconds (seconds);
    info.setPpqPosition (ppq);
    info.setPpqPositionOfLastBarStart (barStart);
    info.setBarCount ((std::int64_t) std::floor (ppq / quartersPerBar));
    info.setIsPlaying (playing.load (std::memory_order_relaxed));
    return info;
}

void TransportPlayHead::advance (int numSamples) noexcept
{
    if (numSamples > 0 && playing.load (std::memory_order_relaxed))
        samplePos.fetch_add (numSamples, std::memory_order_relaxed);
}
} // namespace lumenoid
