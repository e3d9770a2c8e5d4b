/*
 * Turns the playhead's song position and a zoomed view range into two stretches of samples with
 * their display columns. It finds the pass around the playhead, cuts the view's slice out of it,
 * then splits the slice at the playhead. Unusable input returns the default result, with valid
 * still false.
 */
#include "layers/aggregator/logic/ScopeLivePass.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
ScopeLivePass ScopeLivePass::slice (double ppq, double barStart, double beatsPerBar, double passBeats, double samplesPerBeat,
                                    const ScopeWindowPlacement::Range& range) noexcept
{
    ScopeLivePass p;
    // A view this close to the whole window is the whole window.
    constexpr double kFullView = 1.0 - 1e-9;
    if (! (range.f < kFullView) || ! (range.f > 0.0) || ! (beatsPerBar > 0.0) || ! (passBeats > 0.0) || ! (samplesPerBeat > 0.0)
        || ! std::isfinite (ppq) || ! std::isfinite (barStart) || ! std::isfinite (passBeats * samplesPerBeat))
        return p;

    // The pass holding the playhead starts on the bar line that begins its group of bars.
    const auto bars = std::max<long long> (1, std::llround (passBeats / beatsPerBar));
    // The 1e-9 absorbs rounding just below a bar line. The second modulo keeps the offset
    // non-negative before beat 0: in 4/4 with 4 bars, barStart -4 gives barIndex -1, offset 3 and
    // passStart -16.
    const auto barIndex = (long long) std::floor (barStart / beatsPerBar + 1e-9);
    const auto intoGroup = ((barIndex % bars) + bars) % bars;
    double passStart = barStart - (double) intoGroup * beatsPerBar;
    if (ppq < passStart || ppq > passStart + passBeats)
        passStart += std::floor ((ppq - passStart) / passBeats) * passBeats; // a stale bar start

    const double sliceStart = passStart + range.lo * passBeats;
    const double sliceBeats = range.f * passBeats;
    p.endBeat = sliceStart + sliceBeats;
    p.visibleBeats = sliceBeats;
    const auto total = std::max<long long> (1, std::llround (sliceBeats * samplesPerBeat));
    p.visibleSamples = (std::int32_t) std::min<long long> (total, INT32_MAX);

    constexpr int kColumns = ScopeWindowPlacement::kColumns;
    // A playhead outside the slice is pulled to its nearer edge, which leaves one part empty.
    const double split = std::clamp (ppq, sliceStart, p.endBeat);
    const int splitColumn = (int) std::clamp (std::llround ((split - sliceStart) / sliceBeats * kColumns), 0LL, (long long) kColumns);
    const auto reached = std::clamp<long long> (std::llround ((split - sliceStart) * samplesPerBeat), 0, total);

    auto& now = p.parts[0];
    now.fromPlayhead = -std::llround ((ppq - sliceStart) * samplesPerBeat);
    now.count = reached;
    now.firstColumn = 0;
    now.columnCount = splitColumn;

    auto& before = p.parts[1];
    // For beats 2 to 4 of a 4-beat pass, ppq 3 and 100 samples per beat, the first part is 100
    // samples from -100 and this one 100 from -400.
    before.fromPlayhead = std::llround ((split - passBeats - ppq) * samplesPerBeat);
    before.count = total - reached;
    before.firstColumn = splitColumn;
    before.columnCount = kColumns - splitColumn;

    p.valid = true;
    return p;
}
} // namespace lumenoid
