/*
 * Measures how two lanes' columns agree and steadies that reading over time. Both correlation
 * functions sum the products over the shared columns in one pass and then normalise them. The
 * audible variant checks each lane's energy in between, so its caller can tell silence from an
 * uncorrelated 0. The smoother holds the only state that lasts between calls.
 */
#include "layers/aggregator/logic/PhaseCorrelation.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace lumenoid
{
namespace
{
/** The cross and self products of two lanes' columns over the columns both hold. */
struct ColumnProducts
{
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    std::size_t columns = 0;
};

ColumnProducts sharedColumnProducts (const std::vector<float>& a, const std::vector<float>& b, const HeldColumns& heldA,
                                     const HeldColumns& heldB) noexcept
{
    ColumnProducts p;
    // The INT_MAX cap keeps the index casts below in range.
    const std::size_t n = std::min ({ a.size(), b.size(), (std::size_t) INT_MAX });
    for (std::size_t i = 0; i < n; ++i)
    {
        if (! heldA.holds ((int) i) || ! heldB.holds ((int) i))
            continue;
        const double x = a[i], y = b[i];
        p.sab += x * y;
        p.saa += x * x;
        p.sbb += y * y;
        ++p.columns;
    }
    return p;
}

float correlationOf (const ColumnProducts& p) noexcept
{
    // Below this energy product a lane is silent: no phase to speak of.
    constexpr double kSilent = 1e-12;
    const double d = std::sqrt (p.saa * p.sbb);
    // The negated comparison also catches NaN, which would pass a plain "less than" test.
    if (! (d >= kSilent) || ! std::isfinite (d))
        return 0.0f;
    // Rounding can push the quotient slightly past 1, hence the clamp.
    return (float) std::clamp (p.sab / d, -1.0, 1.0);
}
} // namespace

float lowEndCorrelation (const std::vector<float>& a, const std::vector<float>& b, const HeldColumns& heldA,
                         const HeldColumns& heldB) noexcept
{
    return correlationOf (sharedColumnProducts (a, b, heldA, heldB));
}

std::optional<float> audibleLowEndCorrelation (const std::vector<float>& a, const std::vector<float>& b,
                                               const HeldColumns& heldA, const HeldColumns& heldB) noexcept
{
    const auto p = sharedColumnProducts (a, b, heldA, heldB);
    // Comparing sums avoids a division and a root: over 400 columns the RMS floor of 0.001 becomes
    // a sum of 0.0004.
    const double floorEnergy = kLowEndSilenceFloor * kLowEndSilenceFloor * (double) p.columns;
    if (p.columns == 0 || ! (p.saa >= floorEnergy) || ! (p.sbb >= floorEnergy))
        return std::nullopt;
    return correlationOf (p);
}

float PhaseCorrelationSmoother::update (float raw, std::uint32_t nowMs) noexcept
{
    // Share of the distance moved per millisecond since the last step, and its limits.
    constexpr float kPerMs = 0.008f, kMinStep = 0.05f, kMaxStep = 0.35f;
    float smoothed = raw;
    if (correlationTimeMs != 0)
    {
        // Unsigned subtraction gives the right distance even when the counter has wrapped between
        // two steps.
        const std::uint32_t dt = nowMs - correlationTimeMs;
        // 20 ms gives a step of 0.16; below 6.25 ms the lower limit holds, above 43.75 ms the
        // upper one.
        const float step = std::clamp ((float) dt * kPerMs, kMinStep, kMaxStep);
        smoothed = smoothedCorrelation + (raw - smoothedCorrelation) * step;
    }
    smoothedCorrelation = smoothed;
    correlationTimeMs = nowMs;
    return smoothed;
}
} // namespace lumenoid
