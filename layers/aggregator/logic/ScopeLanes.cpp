#include "layers/aggregator/logic/ScopeLanes.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
constexpr double kBeatTolerance = 1e-9;
constexpr float kEdgeTolerance = 0.001f;
constexpr double kBarLineTolerance = 0.001;
constexpr float kBarAlpha = 0.55f, kBeatAlpha = 0.26f;
// A view is at most 8 bars of 16 beats at zoom 1; this only stops runaway loops on absurd input.
constexpr int kMaxGridLines = 4096;
} // namespace

void ScopeLanes::buildBeatGrid (double endBeat, double anchorBeat, double beatsPerBar, double visibleBeats)
{
    if (! (beatsPerBar > 0.0) || ! (visibleBeats > 0.0) || ! std::isfinite (endBeat) || ! std::isfinite (anchorBeat)
        || ! std::isfinite (beatsPerBar) || ! std::isfinite (visibleBeats))
        return;

    const double startBeat = endBeat - visibleBeats;
    const double firstBeat = std::ceil (startBeat - kBeatTolerance);
    // Counted by an integer: at huge song positions k + 1 may round back to k.
    for (int step = 0; step < kMaxGridLines; ++step)
    {
        const double k = firstBeat + (double) step;
        if (! (k <= endBeat + kBeatTolerance))
            break;
        const auto x = (float) ((k - startBeat) / visibleBeats);
        if (x < -kEdgeTolerance || x > 1.0f + kEdgeTolerance)
            continue;
        double m = std::fmod (k - anchorBeat, beatsPerBar);
        if (m < 0.0)
            m += beatsPerBar;
        const bool barLine = m < kBarLineTolerance || std::fabs (m - beatsPerBar) < kBarLineTolerance;
        gridLines.push_back ({ std::clamp (x, 0.0f, 1.0f), barLine ? kBarAlpha : kBeatAlpha });
    }
}
} // namespace lumenoid
