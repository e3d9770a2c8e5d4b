#pragma once

#include <cmath>

namespace lumenoid
{
/** The low-end envelope of one stream of samples: a fifth-order Butterworth low-pass at 150 Hz
    (two cookbook biquads in transposed direct form II, Q 1.618034 and 0.618034, then a first-order
    bilinear section; double precision, each section's output rounded to float) followed by a peak
    follower on the absolute value with a 2 ms attack and a 60 ms release.

    Rates below 1000 Hz (including 0) are taken as 1000; the cutoff is min(0.45 * rate, 150) Hz.
    A non-finite input sample counts as 0, and a state that overflows starts again from silence,
    so one bad sample cannot stick in a stream. Pure logic, no allocation; one thread at a time. */
class LowEndEnvelopeFilter
{
public:
    /** A filter at rest for the given sample rate in Hz. */
    explicit LowEndEnvelopeFilter (double sampleRate = 48000.0) noexcept { setSampleRate (sampleRate); }

    /** Recomputes the coefficients for a sample rate in Hz and clears every state. */
    void setSampleRate (double sampleRate) noexcept
    {
        constexpr double kPi = 3.14159265358979323846;
        constexpr double kTwoQFirst = 3.23606797749979;    // 2 * 1.618034
        constexpr double kTwoQSecond = 1.2360679774997896; // 2 * 0.618034
        constexpr double kCutoffHz = 150.0, kMaxCutoffFraction = 0.45, kMinRate = 1000.0;
        constexpr double kAttackSeconds = 0.002, kReleaseSeconds = 0.06;

        rate = sampleRate > kMinRate ? sampleRate : kMinRate; // NaN lands here too
        const double fc = std::fmin (kMaxCutoffFraction * rate, kCutoffHz);
        const double w0 = 2.0 * kPi * fc / rate;
        const double cw = std::cos (w0), sw = std::sin (w0);

        auto lowPass = [&] (Biquad& q, double twoQ) {
            const double alpha = sw / twoQ;
            const double a0 = 1.0 + alpha;
            q.b0 = (1.0 - cw) * 0.5 / a0;
            q.b1 = (1.0 - cw) / a0;
            q.b2 = q.b0;
            q.a1 = -2.0 * cw / a0;
            q.a2 = (1.0 - alpha) / a0;
        };
        lowPass (first, kTwoQFirst);
        lowPass (second, kTwoQSecond);

        const double k = std::tan (w0 * 0.5);
        onePoleB = k / (k + 1.0);
        onePoleA = (k - 1.0) / (k + 1.0);

        attack = (float) std::exp (-1.0 / (rate * kAttackSeconds));
        release = (float) std::exp (-1.0 / (rate * kReleaseSeconds));
        reset();
    }

    /** Clears the filter states and the envelope. */
    void reset() noexcept
    {
        first.s1 = first.s2 = second.s1 = second.s2 = 0.0;
        onePoleState = 0.0;
        envelope = 0.0f;
    }

    /** Feeds one sample and returns the envelope after it (0 or more): the sample passes lowPass,
        then the follower. */
    float process (float x) noexcept
    {
        float unused;
        return process (x, unused);
    }

    /** process() that also reports the low-pass output before it was rectified. */
    float process (float x, float& lowPassOut) noexcept
    {
        lowPassOut = lowPass (x);
        const float y = std::fabs (lowPassOut);
        const float a = y > envelope ? attack : release;
        envelope = envelope * a + (1.0f - a) * y;
        if (! std::isfinite (envelope))
            reset();
        return envelope;
    }

    /** Feeds one sample through the low-pass alone and returns its output; the follower's
        envelope is left as it is. process() is this followed by the follower. */
    float lowPass (float x) noexcept
    {
        if (! std::isfinite (x))
            x = 0.0f;
        const float y1 = first.process (x);
        const float y2 = second.process (y1);
        const double in3 = (double) y2;
        const double out3 = onePoleB * in3 + onePoleState;
        onePoleState = onePoleB * in3 - onePoleA * out3;
        return (float) out3;
    }

    /** The filter's memory: both biquads' states, the first-order section's state and the envelope. */
    struct State
    {
        double firstS1 = 0, firstS2 = 0, secondS1 = 0, secondS2 = 0, onePole = 0;
        float envelope = 0;
    };

    /** The memory after the samples fed so far; a copy of this filter given it with setState runs
        on exactly as this one does. */
    State getState() const noexcept { return { first.s1, first.s2, second.s1, second.s2, onePoleState, envelope }; }

    /** Replaces the memory (the coefficients stay). */
    void setState (const State& st) noexcept
    {
        first.s1 = st.firstS1;
        first.s2 = st.firstS2;
        second.s1 = st.secondS1;
        second.s2 = st.secondS2;
        onePoleState = st.onePole;
        envelope = st.envelope;
    }

    /** The rate the coefficients were made for (at least 1000 Hz). */
    double getSampleRate() const noexcept { return rate; }

private:
    struct Biquad
    {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double s1 = 0, s2 = 0;

        float process (float xf) noexcept
        {
            const double x = (double) xf;
            const double y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return (float) y;
        }
    };

    Biquad first, second;
    double onePoleB = 0, onePoleA = 0, onePoleState = 0;
    float attack = 0, release = 0, envelope = 0;
    double rate = 48000.0;
};
} // namespace lumenoid
