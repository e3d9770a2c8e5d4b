#include "layers/aggregator/logic/MeasurementStripLayout.h"

#include "layers/aggregator/logic/AggregatorLayout.h"

#include <algorithm>
#include <cmath>

namespace lumenoid
{
namespace
{
// The lane chips show at most the compare pair.
constexpr int kMaxLaneChips = 2;
} // namespace

juce::String stripHeaderHintText (MeasurementScenario scenario, bool frozen)
{
    if (scenario == MeasurementScenario::Phase)
        return juce::String::fromUTF8 (u8"kick + bass overlaid \u00b7 flip \u2205 to reinforce");
    if (scenario == MeasurementScenario::Align)
        return frozen ? juce::String::fromUTF8 (u8"click to place markers \u00b7 drag handles to adjust")
                      : juce::String ("freeze to place measurement marks");
    return {};
}

juce::String flipButtonLabel (const ReadoutFlipLane& lane)
{
    return juce::String::fromUTF8 (u8"\u2205 ") + lane.name;
}

juce::String laneChipLabel (const ReadoutMarkLane& lane)
{
    return lane.hasMarker ? lane.name + juce::String::fromUTF8 (u8" \u2713") : lane.name;
}

juce::String snapToggleLabel()
{
    return juce::String::fromUTF8 (u8"\u2299 snap low-end");
}

StripBox MeasurementStripLayout::headerHint (int W, MeasurementScenario scenario) noexcept
{
    // Room the header keeps on the right for the snap toggle and DAW chips (ALIGN) or the
    // polarity buttons (PHASE), and the left edge of the hint after the tabs.
    constexpr int kHintLeft = 308, kAlignRight = 390, kPhaseRight = 160, kMinWidth = 40;
    int right = 0;
    if (scenario == MeasurementScenario::Align)
        right = kAlignRight;
    else if (scenario == MeasurementScenario::Phase)
        right = kPhaseRight;
    else
        return { kHintLeft, 0, 0, kHeaderHeight };
    const int w = W - right - (kHintLeft + 8);
    return { kHintLeft, 0, w > kMinWidth ? w : 0, kHeaderHeight };
}

bool stripShowsLaneChips (const MeasurementReadoutModel& m) noexcept
{
    return m.frozen && ! m.lanesMode && m.laneCount > 0;
}

int measurementStripPreferredHeight (const MeasurementReadoutModel& m) noexcept
{
    if (m.kind != ReadoutKind::Hint)
        return AggregatorLayout::kStripReadoutHeight;
    return stripShowsLaneChips (m) ? AggregatorLayout::kStripChipsHeight : AggregatorLayout::kStripHintHeight;
}

StripHit hitTestMeasurementStrip (int x, int y, int W, MeasurementScenario scenario, const MeasurementReadoutModel& m) noexcept
{
    using K = StripHit::Kind;
    using L = MeasurementStripLayout;
    if (x >= 12)
        for (int i = 0; i < 4; ++i)
            if (L::tab (i).contains (x, y))
                return { K::Tab, i };

    if (scenario == MeasurementScenario::Phase)
    {
        for (int i = 0; i < 2; ++i)
            if (L::flipButton (W, i).contains (x, y))
                return { K::FlipLane, i };
    }
    else
    {
        for (int i = 0; i < 4; ++i)
            if (L::dawChip (W, i).contains (x, y))
                return { K::DawChip, i };
    }

    if (m.copyValue.isNotEmpty() && L::copyButton (W).contains (x, y))
        return { K::Copy, -1 };

    if (scenario != MeasurementScenario::Align)
        return {};

    if (stripShowsLaneChips (m))
    {
        const int chips = std::min (m.laneCount, kMaxLaneChips);
        for (int i = 0; i < chips; ++i)
            if (L::laneChip (i).contains (x, y))
                return { K::LaneChip, i };
    }
    if (m.hasMarks && L::clearButton (W).contains (x, y))
        return { K::ClearMarks, -1 };
    if (L::snapToggle (W).contains (x, y))
        return { K::SnapToggle, -1 };
    return {};
}

AlignResultColumns alignResultColumns (int W, const MeasurementReadoutModel& m) noexcept
{
    // Least width of the value column, and the room kept right of the detail column for the
    // clear button, the copy button, or a plain margin.
    constexpr int kMinValueColumn = 150, kClearRoom = 124, kCopyRoom = 98, kMargin = 20;
    AlignResultColumns c;
    c.valueColumn = std::min (std::max (W / 3, kMinValueColumn), W);
    c.valueBoxWidth = std::max (c.valueColumn - 32, 0);
    const int room = m.hasMarks ? kClearRoom : (m.copyValue.isNotEmpty() ? kCopyRoom : kMargin);
    c.detailWidth = std::max (std::max (W - c.valueColumn, 0) - room, 0);
    return c;
}

PhaseMeterGeometry phaseMeterGeometry (int W, float correlation) noexcept
{
    constexpr int kValueWidth = 120;
    PhaseMeterGeometry g;
    const int v = std::min (W, kValueWidth);
    const int m = std::max (W - v - 16, 0);
    const int f = juce::roundToInt ((correlation + 1.0f) * 0.5f * (float) m);
    g.valueWidth = v;
    g.valueBoxWidth = std::max (v - 32, 0);
    g.track = { v + 8, 68, m, 14 };
    g.fill = { v + 8, 68, f, 14 };
    g.tick = { v + 8 + m / 2, 68, 1, 14 };
    g.needle = { v + 7 + f, 66, 2, 18 };
    g.bandColour = phaseBandColour (correlation);
    return g;
}

StripButtonLook copyButtonLook (bool copied) noexcept
{
    return copied ? StripButtonLook { "copied", MeasurementStripColours::kPh } : StripButtonLook { "copy", MeasurementStripColours::kDim };
}
} // namespace lumenoid
