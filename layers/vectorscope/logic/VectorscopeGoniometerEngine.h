#pragma once

#include "layers/common/logic/SecondsClock.h"
#include "layers/vectorscope/logic/VectPalette.h"
#include "platform/Realtime.h"
#include "plugin/hub/AudioDataSnapshot.h"

#include <array>
#include <cstdint>

namespace lumenoid
{
/** One dot of the goniometer's trail: the ellipse's box and its colour. */
struct GonioDot
{
    float x = 0, y = 0, diameter = 0;
    std::uint32_t colour = 0;
};

/** Correlation of n stereo points in double precision: sum LR / sqrt (sum L^2 sum R^2), limited
    to -1..1, and 1 when the denominator is below 1e-6 (silence, or one channel alone). */
double stereoCorrelation (const float* left, const float* right, int n) noexcept;

/** The correlation as the readout shows it, in hundredths: rounded half away from zero, so
    -0.004 gives 0 (shown "+0.00", never "-0.00") and -0.005 gives -1 ("-0.01"). The readout's
    badge, its colour and the dots' colour all follow this value, never the unrounded one, so
    rounding noise around 0 cannot turn the warning on. A value that is not finite gives 0. */
int shownCorrelationHundredths (float correlation) noexcept;

/** Where a stereo point lands in a square image: mid (L + R) up, and "L" at the upper left, so
    x = centre + scale (R - L) 0.7071 and y = centre - scale (L + R) 0.7071. */
inline void goniometerPosition (float left, float right, float centre, float scale, float& x, float& y) noexcept
{
    constexpr float kRootHalf = 0.70710677f;
    x = centre + scale * (right - left) * kRootHalf;
    y = centre - scale * (left + right) * kRootHalf;
}

//==============================================================================
/** The goniometer behind the Vectorscope: each tick takes up to 512 points of the mixed block,
    measures their correlation, eases the correlation (160 ms) and the level, and lists the dots
    the tick lays into the trail image. The trail image itself belongs to the view: the engine
    keeps its side (0 while there is none), the fade and the dots.

    Threads: one thread (the message thread). tick() allocates nothing and takes no lock. */
class VectorscopeGoniometerEngine
{
public:
    static constexpr int kMaxPoints = 512;
    static constexpr float kFadeAlpha = 0.16f;
    static constexpr int kDefaultTrailSide = 600, kMinTrailSide = 64;

    /** Correlation 1.0, level 0.35, palette 0, no points, no trail. */
    explicit VectorscopeGoniometerEngine (SecondsClock clock = layerClockSeconds);

    /** Starts timing from now (every show): the next tick's step is measured from here. */
    void restartClock() noexcept;

    /** One tick from the clock: dt = max (now - previous, 0.001) s, then advance(). */
    void tick (const AudioDataSnapshot& mixed, int tracksMixed) noexcept LUMENOID_NONBLOCKING;

    /** One tick with a given step. With no track mixed the correlation drifts toward +1 at 5 % of
        the normal step and the level stays; otherwise the first min (n, 512) samples become the
        points, and the dots are listed for the trail's side; a tick with signal and no trail
        makes the trail's side 600 (the view then makes the image). */
    void advance (const AudioDataSnapshot& mixed, int tracksMixed, float dtSeconds) noexcept LUMENOID_NONBLOCKING;

    /** Chooses the trail's side (at least 64). True when the view must make a new cleared image
        of that side (the side changed or there was none); false keeps the picture. */
    bool ensureTrailSide (int side) noexcept;

    /** Forgets the trail (the view drops its image); the next plot paint makes a new one. */
    void dropTrail() noexcept { trailSide = 0; }

    /** Replaces the colours (index limited to 0..4). True when the background changed, which
        drops the trail. */
    bool setPalette (int index);

    const VectPalette& getPalette() const noexcept { return palette; }
    float getCorrelation() const noexcept { return correlation; }
    float getLevel() const noexcept { return level; }
    int getTrailSide() const noexcept { return trailSide; }
    int getPointCount() const noexcept { return pointCount; }
    const float* getPointsLeft() const noexcept { return pointsL.data(); }
    const float* getPointsRight() const noexcept { return pointsR.data(); }
    /** The dots of the last tick, oldest first (draw in order: newer over older). */
    const GonioDot* getDots() const noexcept { return dots.data(); }
    int getDotCount() const noexcept { return pointCount; }
    /** The side the last tick's dots were placed for. */
    int getDotSide() const noexcept { return dotSide; }
    /** What each tick multiplies the trail's alphas by, fading it toward transparent so the
        background and guides under it show through. */
    static constexpr float trailAlphaMultiplier() noexcept { return 1.0f - kFadeAlpha; }

private:
    SecondsClock clock;
    double lastTickSeconds = 0.0;
    VectPalette palette;
    float correlation = 1.0f;
    float level = 0.35f;
    int trailSide = 0;
    int dotSide = 0;
    std::array<float, kMaxPoints> pointsL {}, pointsR {};
    std::array<GonioDot, kMaxPoints> dots {};
    int pointCount = 0;
};
} // namespace lumenoid
