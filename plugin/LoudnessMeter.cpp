/*
 * Turns stereo samples into momentary, short-term and integrated loudness, one hop at a time. The
 * sample loop in the header filters both channels and adds their energy to hopSum. Each full hop
 * goes to completeHop(), which averages the recent hops and files every block above the absolute
 * gate in a histogram for the integrated value. Between hops the results keep their last values.
 */
#include "plugin/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
constexpr double kMinRate = 8000.0;
constexpr double kLufsOffset = -0.691;
constexpr double kSilenceMeanSquare = 1e-20;
constexpr double kAbsoluteGate = -70.0;
constexpr double kRelativeGateLu = 10.0;
constexpr double kBinWidthLu = 0.1;
constexpr size_t kMomentaryHops = 4;
constexpr size_t kReservedHops = 34;

// Pre-filter (high shelf) and RLB high-pass of BS.1770, in the bilinear form that reproduces
// the tabulated 48 kHz coefficients at any rate.
constexpr double kShelfPiF0 = 5284.078578647628; // pi * 1681.974450955533
constexpr double kShelfVh = 1.5848647011308556;
constexpr double kShelfVb = 1.2587209302325617;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kHighPassPiF0 = 119.8061151453059; // pi * 38.13547087602444
constexpr double kHighPassQ = 0.5003270373238773;

inline double toLufs (double meanSquare) noexcept
{
    return meanSquare <= kSilenceMeanSquare ? -std::numeric_limits<double>::infinity()
                                            : 10.0 * std::log10 (meanSquare) + kLufsOffset;
}
} // namespace

void LoudnessMeter::prepare (double rate)
{
    sampleRate = rate >= kMinRate ? rate : kMinRate; // NaN compares false and falls to 8000 as well
    const double hop = std::round (sampleRate * 0.1);
    // An absurd rate (infinity, 1e12) must not overflow the conversion: such a hop never completes.
    hopSize = hop < 2.0 ? 1 : (std::int32_t) std::min (hop, (double) std::numeric_limits<std::int32_t>::max());
    designFilters();
    // Room for the 30 default hops plus spare; raising maxHops later needs another prepare(), or
    // push_back could allocate on the render thread.
    hopEnergies.reserve (maxHops + 4 > kReservedHops ? maxHops + 4 : kReservedHops);
}

void LoudnessMeter::reset() noexcept
{
    hopFill = 0;
    hopSum = 0;
    hopEnergies.clear();
    for (auto& b : histogram)
        b = {};
    // An inverted range means empty: the loops in completeHop() skip it, and the first block sets
    // both ends.
    lowestBin = kNumBins;
    highestBin = -1;
    integratedLufs = shortTermLufs = momentaryLufs = -std::numeric_limits<double>::infinity();
    if (! (sampleRate >= kMinRate))
        sampleRate = kMinRate;
    designFilters();
}

// Replacing the stages also zeroes their delay memory, so prepare() clears the filters although it
// keeps the hops.
void LoudnessMeter::designFilters() noexcept
{
    const double fs = sampleRate;

    Biquad shelf;
    {
        const double K = std::tan (kShelfPiF0 / fs);
        const double a0 = 1.0 + K / kShelfQ + K * K;
        shelf.b0 = (kShelfVh + kShelfVb * K / kShelfQ + K * K) / a0;
        shelf.b1 = 2.0 * (K * K - kShelfVh) / a0;
        shelf.b2 = (kShelfVh - kShelfVb * K / kShelfQ + K * K) / a0;
        shelf.a1 = 2.0 * (K * K - 1.0) / a0;
        shelf.a2 = (1.0 - K / kShelfQ + K * K) / a0;
    }
    Biquad highPass;
    {
        const double K = std::tan (kHighPassPiF0 / fs);
        const double a0 = 1.0 + K / kHighPassQ + K * K;
        // Not divided by a0, unlike the shelf's taps: run() looks for exactly 1 here to pick the
        // filter without those products.
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (K * K - 1.0) / a0;
        highPass.a2 = (1.0 - K / kHighPassQ + K * K) / a0;
    }
    stages = { shelf, highPass, shelf, highPass };
}

void LoudnessMeter::addSample (float left, float right) noexcept
{
    addSamples (&left, &right, 1);
}

void LoudnessMeter::addSamples (const float* left, const float* right, int n) noexcept
{
    auto nothing = [] (int) noexcept {};
    run<false> (left, right, n, nullptr, nothing);
}

// Needs hopSum and hopFill stored by runWith(), which has added at least one sample, so the
// division is never by zero. Dividing by hopFill rather than hopSize keeps the mean right for an
// overfull hop.
void LoudnessMeter::completeHop() noexcept
{
    // hopEnergies never grows past maxHops + 1 entries, inside the room reserved by prepare().
    hopEnergies.push_back (hopSum / hopFill);
    if (hopEnergies.size() > maxHops)
        hopEnergies.erase (hopEnergies.begin(), hopEnergies.begin() + (std::ptrdiff_t) (hopEnergies.size() - maxHops));

    const size_t count = hopEnergies.size();
    // The first three hops after a reset() leave all three results at -inf.
    if (count < kMomentaryHops)
        return;

    double m = 0;
    for (size_t i = count - kMomentaryHops; i < count; ++i)
        m += hopEnergies[i];
    m *= 0.25;
    const double L = toLufs (m);
    momentaryLufs = L;

    if (std::isfinite (L) && L > kAbsoluteGate)
    {
        // A block at -23.05 LUFS gives 46.95 / 0.1 = 469.5, so bin 469; anything from +30 LUFS up
        // shares the last bin.
        const int bin = std::min (kNumBins - 1, (int) std::floor ((L - kAbsoluteGate) / kBinWidthLu));
        histogram[(size_t) bin].count += 1;
        // Undoes toLufs(), so the bin sums mean squares, not decibels.
        histogram[(size_t) bin].energy += std::pow (10.0, (L - kLufsOffset) / 10.0);
        lowestBin = std::min (lowestBin, bin);
        highestBin = std::max (highestBin, bin);
    }

    // Until maxHops hops exist, the short-term value averages those there are.
    const size_t k = std::min (count, maxHops);
    double s = 0;
    for (size_t i = count - k; i < count; ++i)
        s += hopEnergies[i];
    shortTermLufs = toLufs (s / (double) k);

    // Bins outside [lowestBin, highestBin] are empty: adding their zeros would change no sum, so
    // both passes visit only the occupied range, in the same order as a pass over all bins.
    std::uint64_t C = 0;
    double E = 0;
    for (int i = lowestBin; i <= highestBin; ++i)
    {
        C += histogram[(size_t) i].count;
        E += histogram[(size_t) i].energy;
    }
    if (C == 0 || E <= 0)
    {
        integratedLufs = -std::numeric_limits<double>::infinity();
        return;
    }
    // Blocks averaging -23.05 LUFS put the gate at -33.05: bin 369, starting at -33.1, is left out
    // whole, and bin 370, at -33.0, counts.
    const double gate = std::max (kAbsoluteGate, 10.0 * std::log10 (E / (double) C) + kLufsOffset - kRelativeGateLu);
    std::uint64_t C2 = 0;
    double E2 = 0;
    for (int i = lowestBin; i <= highestBin; ++i)
    {
        if (kAbsoluteGate + kBinWidthLu * i >= gate)
        {
            C2 += histogram[(size_t) i].count;
            E2 += histogram[(size_t) i].energy;
        }
    }
    integratedLufs = (C2 == 0 || E2 <= 0) ? -std::numeric_limits<double>::infinity()
                                          : 10.0 * std::log10 (E2 / (double) C2) + kLufsOffset;
}
} // namespace lumenoid
