#pragma once

#include "layers/common/logic/Rects.h"
#include "ui/Look.h"
#include "layers/aggregator/logic/ScenarioReadoutEngine.h"

#include <array>
#include <cstdint>
#include <vector>

namespace lumenoid
{
/** The measurement strip's own colours (ARGB). */
struct MeasurementStripColours
{
    // clang-format off
    static constexpr std::uint32_t kInk   = Look::kInk; ///< current tab, chosen chip, active button text
    static constexpr std::uint32_t kDim   = Look::withAlpha (Look::kInk, 0x8c); ///< idle tab text, secondary body text
    static constexpr std::uint32_t kMute  = Look::withAlpha (Look::kInk, 0x52); ///< hints, labels, idle chip text, the clear button
    static constexpr std::uint32_t kPanel = Look::kPanel; ///< header band
    static constexpr std::uint32_t kRule  = Look::withAlpha (Look::kRule, 0x14); ///< header rule, idle outlines, the snap separator
    static constexpr std::uint32_t kBg    = 0xff070a09; ///< strip background
    static constexpr std::uint32_t kPh    = Look::kGreen; ///< accent green: selections, high correlation, "copied"
    // clang-format on
};

/** What a mouse release on the measurement strip lands on. index: the tab (0 TIMING .. 3 PHASE),
    the polarity button (0 A, 1 B), the DAW chip (0 Ableton .. 3 FL) or the lane chip. A hit on a
    polarity button or lane chip whose slot is negative does nothing, but still ends the handling. */
struct StripHit
{
    enum class Kind : std::uint8_t
    {
        None,
        Tab,
        FlipLane,
        DawChip,
        Copy,
        LaneChip,
        ClearMarks,
        SnapToggle,
    };
    Kind kind = Kind::None;
    int index = -1;

    bool operator== (const StripHit& o) const noexcept { return kind == o.kind && index == o.index; }
};

/** Where the header's parts go at one strip width. A box of width 0 is not drawn and not hit. */
struct StripHeaderLayout
{
    int height = 44;   ///< the header band: one row, or two when the controls do not fit beside the tabs
    int bodyShift = 0; ///< how far the readout body moves down for the second row (height - 44)
    bool twoRows = false;
    std::array<PtRect, 4> tabs {};      ///< tab outlines
    std::array<PtRect, 4> tabLabels {}; ///< tab label boxes
    PtRect hint;                        ///< the header hint
    PtRect snap;                        ///< ALIGN snap toggle
    PtRect separator;                   ///< ALIGN rule between the toggle and the DAW chips
    PtRect dawLabel;                    ///< "DAW"
    std::array<PtRect, 4> dawChips {};  ///< Ableton, Logic, Bitwig, FL (not in PHASE)
    std::array<PtRect, 2> flips {};     ///< PHASE polarity buttons A and B

    /** Every box laid out, for tests of overlap. */
    std::vector<PtRect> shownBoxes() const;
};

/** The measurement strip's pixel layout, shared by its painting and its hit test. Pure values;
    W is the strip's width in pixels. */
struct MeasurementStripLayout
{
    /** Height of the header band above the readout body. */
    static constexpr int kHeaderHeight = 44;
    /** Body heights: a value or meter, and a hint. */
    static constexpr int kValueBodyHeight = 120, kHintBodyHeight = 74;

    static PtRect tab (int i) noexcept { return { 12 + 72 * i, 8, 68, 28 }; }
    static PtRect dawChip (int W, int i) noexcept { return { W - 250 + 60 * i, 10, 58, 24 }; }
    static PtRect flipButton (int W, int i) noexcept { return { W - 160 + 76 * i, 10, 72, 24 }; }
    static PtRect snapToggle (int W) noexcept { return { W - 390, 10, 112, 24 }; }
    static PtRect laneChip (int i) noexcept { return { 16 + 82 * i, 62, 76, 22 }; }
    static PtRect copyButton (int W) noexcept { return { W - 88, 128, 72, 24 }; }
    static PtRect clearButton (int W) noexcept { return { W - 100, 86, 88, 24 }; }

    /** The header hint box (x 308, full header height) in ALIGN and PHASE; width 0 when the strip
        is too narrow for it (the hint needs more than 40 pixels) or the scenario shows none. */
    static PtRect headerHint (int W, MeasurementScenario scenario) noexcept;

    /** The header at width W for a scenario. Where the scenario's controls fit right of the tabs,
        everything sits on one 44-pixel row at the boxes above. Otherwise the controls move to a
        second row of 34 pixels (right-aligned, the DAW chips narrowed to fit), the hint takes the
        rest of the first row, and a control that still does not fit is hidden: in ALIGN the DAW
        chips give way to the snap toggle (TIMING and TUNE keep them). The tabs always stay,
        narrowed when the strip is narrower than their 296 pixels. Nothing overlaps. */
    static StripHeaderLayout header (int W, MeasurementScenario scenario) noexcept;
};

/** The strip's height for a model: 164 with a value or meter body; 156 for a hint with lane chips
    (frozen overlay with lanes); else 118. */
int measurementStripPreferredHeight (const MeasurementReadoutModel& model) noexcept;

/** The same at a strip width and scenario: the header's second row adds its height. */
int measurementStripPreferredHeight (const MeasurementReadoutModel& model, int W, MeasurementScenario scenario) noexcept;

/** Whether the hint body shows the ALIGN lane chips: frozen, overlay, at least one lane. */
bool stripShowsLaneChips (const MeasurementReadoutModel& model) noexcept;

/** The first control a release at (x, y) hits, tested in this order: tabs; in PHASE the polarity
    buttons, else the DAW chips; the copy button when there is a copy value; then in ALIGN only the
    lane chips (when shown), the clear button (with marks) and the snap toggle. The header is the
    one of header (W, scenario); the body's controls lie bodyShift lower. */
StripHit hitTestMeasurementStrip (int x, int y, int W, MeasurementScenario scenario,
                                  const MeasurementReadoutModel& model) noexcept;

//==============================================================================
/** The ALIGN result body's columns: the value column C = min(max(W / 3, 150), W) and the detail
    column from C, D wide, leaving room on the right for the clear (124) or copy (98) button. */
struct AlignResultColumns
{
    int valueColumn = 0;   ///< C
    int valueBoxWidth = 0; ///< max(C - 32, 0)
    int detailWidth = 0;   ///< D
};
AlignResultColumns alignResultColumns (int W, const MeasurementReadoutModel& model) noexcept;

/** The PHASE meter's geometry: value width V = min(W, 120), meter track from V + 8, M wide, a fill
    of F = round((c + 1) / 2 * M) pixels in the band colour, the centre tick and the 2-pixel needle
    at V + 7 + F. */
struct PhaseMeterGeometry
{
    int valueWidth = 0;    ///< V
    int valueBoxWidth = 0; ///< max(V - 32, 0)
    PtRect track;          ///< V + 8, 68, M, 14
    PtRect fill;           ///< V + 8, 68, F, 14
    PtRect tick;           ///< V + 8 + M / 2, 68, 1, 14
    PtRect needle;         ///< V + 7 + F, 66, 2, 18
    std::uint32_t bandColour = 0;
};
PhaseMeterGeometry phaseMeterGeometry (int W, float correlation) noexcept;

/** The header's hint: PHASE "kick + bass overlaid · flip ∅ to reinforce"; ALIGN "click to place
    markers · drag handles to adjust" on a frozen scope, else "freeze to place measurement marks";
    empty in TIMING and TUNE. */
juce::String stripHeaderHintText (MeasurementScenario scenario, bool frozen);

/** "∅ " and the lane's name: a PHASE polarity button. */
juce::String flipButtonLabel (const ReadoutFlipLane& lane);

/** The lane's name, with " ✓" once it has a marker: an ALIGN lane chip. */
juce::String laneChipLabel (const ReadoutMarkLane& lane);

/** "⊙ snap low-end": the ALIGN snap toggle. */
juce::String snapToggleLabel();

/** The copy button's label and colour: "copied" in the accent green after a copy, else "copy". */
struct StripButtonLook
{
    const char* label;
    std::uint32_t colour;
};
StripButtonLook copyButtonLook (bool copied) noexcept;
} // namespace lumenoid
