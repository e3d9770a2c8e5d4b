/*
 * Turns blocks of mixed stereo audio into a smoothed correlation, a level and a list of coloured
 * dots. tick() measures the time step and passes it to advance(), which copies the points, eases
 * both values and then places the dots using the results. The trail side links this to the view:
 * dropping the trail sets it to 0, and the next advance with signal or ensureTrailSide() sets it
 * again.
 */
#include "layers/vectorscope/logic/VectorscopeGoniometerEngine.h"

#include "layers/common/logic/ArgbColour.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
int shownCorrelationHundredths (float correlation) noexcept
{
    if (! std::isfinite (correlation))
        return 0;
    return (int) std::lround ((double) correlation * 100.0);
}

double stereoCorrelation (const float* left, const float* right, int n) noexcept
{
    double s = 0.0, a = 0.0, b = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double l = left[i], r = right[i];
        s += l * r;
        a += l * l;
        b += r * r;
    }
    const double d = std::sqrt (a * b);
    return d < 1.0e-6 ? 1.0 : std::clamp (s / d, -1.0, 1.0);
}

VectorscopeGoniometerEngine::VectorscopeGoniometerEngine (SecondsClock c)
    : clock (std::move (c)), palette (VectPaletteCatalog::at (0))
{
    // Without this the first step would be measured from 0 instead of from construction.
    lastTickSeconds = clock();
}

void VectorscopeGoniometerEngine::restartClock() noexcept { lastTickSeconds = clock(); }

void VectorscopeGoniometerEngine::tick (const AudioDataSnapshot& mixed, int tracksMixed) noexcept
{
    const double now = clock();
    const double dt = now - lastTickSeconds;
    lastTickSeconds = now;
    // The lower limit keeps the step positive when two ticks read the same time.
    advance (mixed, tracksMixed, (float) std::max (dt, 0.001));
}

void VectorscopeGoniometerEngine::advance (const AudioDataSnapshot& mixed, int tracksMixed, float dt) noexcept
{
    // k is the share of the old distance that remains: a 16 ms step gives exp (-0.1) = 0.905, so
    // about 9.5 % is covered.
    const float k = std::exp (-1000.0f * dt / 160.0f); // a 160 ms time constant
    if (tracksMixed <= 0 || mixed.numSamples <= 0)
    {
        pointCount = 0;
        correlation += (1.0f - correlation) * (1.0f - k) * 0.05f;
        return;
    }

    // Limiting by both vector sizes as well keeps the copies in bounds if numSamples is larger
    // than either.
    pointCount = std::min ({ mixed.numSamples, kMaxPoints, (int) mixed.left.size(), (int) mixed.right.size() });
    std::copy_n (mixed.left.data(), pointCount, pointsL.data());
    std::copy_n (mixed.right.data(), pointCount, pointsR.data());

    const auto r = (float) stereoCorrelation (pointsL.data(), pointsR.data(), pointCount);
    correlation += (r - correlation) * (1.0f - k);
    // An RMS of 0.1 on both channels gives a target of 0.4; quiet input stops at 0.15.
    const float target = std::clamp (4.0f * (mixed.rmsL + mixed.rmsR) * 0.5f, 0.15f, 1.0f);
    // The limit of 1 prevents overshoot: any step of 125 ms or more lands on the target.
    level += (target - level) * std::min (8.0f * dt, 1.0f);

    // A tick with signal and no trail yet makes one at the default side; the next plot paint
    // sets it to the plot's side.
    ensureTrailSide (trailSide > 0 ? trailSide : kDefaultTrailSide);
    dotSide = trailSide;
    const float centre = 0.5f * (float) dotSide, scale = 0.4f * (float) dotSide;
    const float brightness = level * 0.55f + 0.65f;
    const std::uint32_t colour = shownCorrelationHundredths (correlation) < 0 ? palette.antiPhase : palette.trace;
    for (int i = 0; i < pointCount; ++i)
    {
        // t runs from 0 for the oldest point to 1 for the newest, making newer dots larger and
        // more opaque. A single point counts as newest, which avoids dividing by zero.
        const float t = pointCount > 1 ? (float) i / (float) (pointCount - 1) : 1.0f;
        const float radius = 0.8f + 1.6f * t;
        float x, y;
        goniometerPosition (pointsL[(size_t) i], pointsR[(size_t) i], centre, scale, x, y);
        dots[(size_t) i] = { x - radius, y - radius, 2.0f * radius, argb::withAlpha (colour, (0.6f * t + 0.18f) * brightness) };
    }
}

bool VectorscopeGoniometerEngine::ensureTrailSide (int side) noexcept
{
    // Limiting before comparing means that asking for 40 twice sets 64 once and then reports no
    // change.
    side = std::max (side, kMinTrailSide);
    if (side == trailSide)
        return false;
    trailSide = side;
    return true;
}

bool VectorscopeGoniometerEngine::setPalette (int index)
{
    const auto before = palette.background;
    palette = VectPaletteCatalog::at (index);
    if (palette.background == before)
        return false;
    dropTrail();
    return true;
}
} // namespace lumenoid
