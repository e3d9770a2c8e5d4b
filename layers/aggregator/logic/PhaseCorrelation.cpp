#include "layers/aggregator/logic/PhaseCorrelation.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
float lowEndCorrelation (const std::vector<float>& a, const std::vector<float>& b) noexcept
{
    const size_t n = std::min (a.size(), b.size());
    double sab = 0.0, saa = 0.0, sbb = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const double x = a[i], y = b[i];
        sab += x * y;
        saa += x * x;
        sbb += y * y;
    }
    // Below this energy product a lane is silent: no phase to speak of.
    constexpr double kSilent = 1e-12;
    const double d = std::sqrt (saa * sbb);
    if (! (d >= kSilent) || ! std::isfinite (d))
        return 0.0f;
    return (float) std::clamp (sab / d, -1.0, 1.0);
}

std::optional<float> audibleLowEndCorrelation (const std::vector<float>& a, const std::vector<float>& b) noexcept
{
    const size_t n = std::min (a.size(), b.size());
    double saa = 0.0, sbb = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        saa += (double) a[i] * (double) a[i];
        sbb += (double) b[i] * (double) b[i];
    }
    const double floorEnergy = kLowEndSilenceFloor * kLowEndSilenceFloor * (double) n;
    if (n == 0 || ! (saa >= floorEnergy) || ! (sbb >= floorEnergy))
        return std::nullopt;
    return lowEndCorrelation (a, b);
}

float PhaseCorrelationSmoother::update (float raw, std::uint32_t nowMs) noexcept
{
    // Share of the distance moved per millisecond since the last step, and its limits.
    constexpr float kPerMs = 0.008f, kMinStep = 0.05f, kMaxStep = 0.35f;
    float smoothed = raw;
    if (correlationTimeMs != 0)
    {
        const std::uint32_t dt = nowMs - correlationTimeMs;
        const float step = std::clamp ((float) dt * kPerMs, kMinStep, kMaxStep);
        smoothed = smoothedCorrelation + (raw - smoothedCorrelation) * step;
    }
    smoothedCorrelation = smoothed;
    correlationTimeMs = nowMs;
    return smoothed;
}
} // namespace lumenoid
