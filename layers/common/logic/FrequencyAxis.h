#pragma once

#include <algorithm>
#include <cmath>

namespace lumenoid
{
/** The logarithmic frequency axis the windows share: 20 Hz to 20 kHz over three decades, as a
    position 0..1 along the axis. Each map computes in the precision of its argument (float or
    double), so a caller's numbers are the ones it would get writing the formula itself.
    Pure logic: no allocation, any thread. */
struct FrequencyAxis
{
    static constexpr double kLowestHz = 20.0;
    static constexpr double kHighestHz = 20000.0;
    /** The decades the axis spans (20 Hz to 20 kHz). */
    static constexpr int kDecades = 3;

    /** The frequency at `position` along the axis: 20 * 1000^position. Not limited: positions
        outside 0..1 give frequencies outside the axis. */
    template <typename T>
    static T hzAt (T position) noexcept
    {
        return (T) kLowestHz * std::pow ((T) 1000, position);
    }

    /** Decades above 20 Hz: log10 (max (hz, 20) / 20); 0 for anything below 20 Hz. Not limited
        above (20 kHz gives 3). */
    template <typename T>
    static T decadesOf (T hz) noexcept
    {
        return std::log10 (std::max (hz, (T) kLowestHz) / (T) kLowestHz);
    }

    /** The position 0..1 of `hz` along the axis: decadesOf (hz) / 3; 0 below 20 Hz, above 1
        above 20 kHz. */
    template <typename T>
    static T positionOf (T hz) noexcept
    {
        return decadesOf (hz) / (T) kDecades;
    }
};

//==============================================================================
/** The dB of a linear amplitude, held at the dB of `floorAmplitude` for anything smaller:
    20 log10 (max (amplitude, floorAmplitude)). */
inline float dbOfAmplitude (float amplitude, float floorAmplitude) noexcept
{
    return 20.0f * std::log10 (std::max (amplitude, floorAmplitude));
}

/** The linear amplitude of a level in dB: 10^(db / 20). */
inline float amplitudeOfDb (float db) noexcept { return std::pow (10.0f, db / 20.0f); }
} // namespace lumenoid
