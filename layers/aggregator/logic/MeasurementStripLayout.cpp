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

PtRect MeasurementStripLayout::headerHint (int W, MeasurementScenario scenario) noexcept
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

std::vector<PtRect> StripHeaderLayout::shownBoxes() const
{
    std::vector<PtRect> out;
    auto add = [&] (const PtRect& b) {
        if (b.w > 0)
            out.push_back (b);
    };
    for (const auto& b : tabs)
        add (b);
    for (const auto& b : { hint, snap, separator, dawLabel })
        add (b);
    for (const auto& b : dawChips)
        add (b);
    for (const auto& b : flips)
        add (b);
    return out;
}

StripHeaderLayout MeasurementStripLayout::header (int W, MeasurementScenario scenario) noexcept
{
    // Tab spacing and inset of the tab label; the one-row header's right-hand controls start this
    // far left of the right edge, at least kControlGap right of the tabs; the second row is this
    // much lower and is kept this far from the strip's edges; a hint needs more than kMinHint pixels.
    constexpr int kTabStep = 72, kTabGap = 4, kTabLabelInset = 6, kTabsLeft = 12;
    constexpr int kAlignRight = 390, kPhaseRight = 160, kDawRight = 284;
    constexpr int kRowShift = 34, kEdge = 12, kMinHint = 40, kChipStep = 60, kChipGap = 2, kControlGap = 12;

    StripHeaderLayout h;
    const int step = std::clamp ((W - kTabsLeft) / 4, 0, kTabStep);
    for (int i = 0; i < 4; ++i)
    {
        h.tabs[(size_t) i] = step == kTabStep ? tab (i) : PtRect { kTabsLeft + step * i, 8, std::max (step - kTabGap, 0), 28 };
        const auto& t = h.tabs[(size_t) i];
        h.tabLabels[(size_t) i] = { t.x + kTabLabelInset, t.y, std::max (t.w - 2 * kTabLabelInset, 0), t.h };
    }
    const int tabsEnd = h.tabs[3].x + h.tabs[3].w;
    const bool align = scenario == MeasurementScenario::Align, phase = scenario == MeasurementScenario::Phase;
    const int right = align ? kAlignRight : (phase ? kPhaseRight : kDawRight);

    // The "DAW" label keeps its right edge, 6 pixels short of the chips, in a box just wide enough
    // for it; the rule between the snap toggle and the label stands in the 3-pixel gaps between
    // them (at W - 266 it would cross the label's first letter).
    auto placeControls = [&] (int dy) {
        if (align)
        {
            h.snap = snapToggle (W);
            h.separator = { W - 276, 10, 1, 24 };
        }
        if (phase)
        {
            for (int i = 0; i < 2; ++i)
                h.flips[(size_t) i] = flipButton (W, i);
        }
        else
        {
            h.dawLabel = { W - 274, 10, 18, 24 };
            for (int i = 0; i < 4; ++i)
                h.dawChips[(size_t) i] = dawChip (W, i);
        }
        for (auto* b : { &h.snap, &h.separator, &h.dawLabel, &h.dawChips[0], &h.dawChips[1], &h.dawChips[2], &h.dawChips[3],
                         &h.flips[0], &h.flips[1] })
            if (b->w > 0)
                b->y += dy;
    };

    if (W - right >= tabsEnd + kControlGap)
    {
        placeControls (0);
        if (align || phase)
            h.hint = headerHint (W, scenario);
        return h;
    }

    h.twoRows = true;
    h.height = MeasurementStripLayout::kHeaderHeight + kRowShift;
    h.bodyShift = kRowShift;
    if (align || phase)
    {
        const int x = tabsEnd + kControlGap;
        const int w = W - kEdge - x;
        if (w > kMinHint)
            h.hint = { x, 0, w, kHeaderHeight };
    }
    if (W - right >= kEdge)
    {
        placeControls (kRowShift);
        return h;
    }

    // Narrower still: the DAW chips shrink to share what is left of the row, without their label.
    const int chipsLeft = align ? kEdge + snapToggle (0).w + kControlGap : kEdge;
    const int chipStep = std::min (kChipStep, (W - kEdge - chipsLeft + kChipGap) / 4);
    if (phase)
    {
        for (int i = 0; i < 2; ++i)
            h.flips[(size_t) i] = { std::max (kEdge, W - kPhaseRight) + 76 * i, 10 + kRowShift, 72, 24 };
        return h;
    }
    if (align)
        h.snap = { kEdge, 10 + kRowShift, snapToggle (0).w, 24 };
    // A chip narrower than its longest name ("Ableton") is no chip: then the row keeps the toggle only.
    constexpr int kMinChip = 48;
    if (chipStep - kChipGap >= kMinChip)
        for (int i = 0; i < 4; ++i)
            h.dawChips[(size_t) i] = { W - kEdge - 4 * chipStep + kChipGap + chipStep * i, 10 + kRowShift, chipStep - kChipGap, 24 };
    return h;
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

int measurementStripPreferredHeight (const MeasurementReadoutModel& m, int W, MeasurementScenario scenario) noexcept
{
    return measurementStripPreferredHeight (m) + MeasurementStripLayout::header (W, scenario).bodyShift;
}

StripHit hitTestMeasurementStrip (int x, int y, int W, MeasurementScenario scenario, const MeasurementReadoutModel& m) noexcept
{
    using K = StripHit::Kind;
    using L = MeasurementStripLayout;
    const auto header = L::header (W, scenario);
    auto hits = [&] (const PtRect& b) { return b.w > 0 && b.contains (x, y); };
    if (x >= 12)
        for (int i = 0; i < 4; ++i)
            if (hits (header.tabs[(size_t) i]))
                return { K::Tab, i };

    if (scenario == MeasurementScenario::Phase)
    {
        for (int i = 0; i < 2; ++i)
            if (hits (header.flips[(size_t) i]))
                return { K::FlipLane, i };
    }
    else
    {
        for (int i = 0; i < 4; ++i)
            if (hits (header.dawChips[(size_t) i]))
                return { K::DawChip, i };
    }

    if (scenario == MeasurementScenario::Align && hits (header.snap))
        return { K::SnapToggle, -1 };

    // The body's controls, in body coordinates, below the header.
    if (y < header.height)
        return {};
    const int by = y - header.bodyShift;
    if (m.copyValue.isNotEmpty() && L::copyButton (W).contains (x, by))
        return { K::Copy, -1 };

    if (scenario != MeasurementScenario::Align)
        return {};

    if (stripShowsLaneChips (m))
    {
        const int chips = std::min (m.laneCount, kMaxLaneChips);
        for (int i = 0; i < chips; ++i)
            if (L::laneChip (i).contains (x, by))
                return { K::LaneChip, i };
    }
    if (m.hasMarks && L::clearButton (W).contains (x, by))
        return { K::ClearMarks, -1 };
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
