#pragma once

#include "layers/aggregator/logic/HeldColumns.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace lumenoid
{
/** How alike two lanes' low ends are, -1 (one cancels the other) to +1 (they reinforce):
    Σab / √(Σa² · Σb²) over the columns both hold, in double precision, clamped to [-1, 1]. A
    column both hold lies within both vectors and within heldA and heldB: a lane whose track has
    not yet written its newest block leaves those columns out, so the other lane's newer audio
    there does not count against it. The columns are signed low-pass values with each lane's
    polarity already in them, so an inverted copy reads -1 and a silent lane (or no shared column)
    reads 0. [any thread] Never allocates. */
float lowEndCorrelation (const std::vector<float>& a, const std::vector<float>& b, const HeldColumns& heldA = {},
                         const HeldColumns& heldB = {}) noexcept;

/** A lane whose columns' RMS lies below this level (-60 dBFS) carries no low end to compare. */
constexpr double kLowEndSilenceFloor = 0.001;

/** lowEndCorrelation of two lanes' columns over the columns both hold, or nothing when either
    lane's RMS over those columns is below kLowEndSilenceFloor (or they share no column): silence
    neither cancels nor reinforces. [any thread] Never allocates. */
std::optional<float> audibleLowEndCorrelation (const std::vector<float>& a, const std::vector<float>& b,
                                               const HeldColumns& heldA = {}, const HeldColumns& heldB = {}) noexcept;

//==============================================================================
/** Smooths the PHASE correlation over time: each step moves the shown value toward the new raw
    one by 8 % per 10 ms since the previous step, at least 5 % and at most 35 % (35 % at the
    strip's 100 ms refresh). The first step takes the raw value as it is. The clock is the
    caller's millisecond counter (wrapping 32-bit), so tests can drive it. [message thread] */
class PhaseCorrelationSmoother
{
public:
    /** Takes a raw correlation measured at nowMs and returns the smoothed value. A stamp of 0
        means "no previous step". */
    float update (float raw, std::uint32_t nowMs) noexcept;

    /** Forgets the last value: the next step takes its raw value as it is. */
    void reset() noexcept { *this = {}; }

    /** The last smoothed value (0 before the first step). */
    float getSmoothed() const noexcept { return smoothedCorrelation; }

private:
    float smoothedCorrelation = 0.0f;
    std::uint32_t correlationTimeMs = 0;
};
} // namespace lumenoid
