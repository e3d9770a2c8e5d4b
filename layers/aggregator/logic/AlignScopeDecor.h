#pragma once

#include "layers/aggregator/logic/AlignMarkers.h"
#include "layers/aggregator/logic/ScopeTimebaseView.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace lumenoid
{
//==============================================================================
/** One snapshot trace as the ALIGN decoration colours it. */
struct AlignLaneDecor
{
    std::int32_t slot = 0;                       ///< hub slot of the trace
    std::int32_t lane = 0;                       ///< trace index, 0-based
    float red = 0.0f, green = 0.0f, blue = 0.0f; ///< the trace colour's bytes / 255
};

/** One marked trace: where its marker sits, its number and its label. */
struct AlignMarkerVisual
{
    /** Room for a label of at most 31 bytes of UTF-8 and its NUL. */
    static constexpr size_t kNameBytes = 32;

    std::int32_t slot = -1;
    std::int32_t lane = 0;    ///< trace index (the lane row in LANES)
    float position = 0.0f;    ///< 0..1 across the visible plot
    std::int32_t ordinal = 0; ///< 1-based number of the marker in trace order
    bool snapped = false;
    char name[kNameBytes] {}; ///< NUL-terminated UTF-8; a cut never splits a character
};

/** What the ALIGN decoration draws over a frozen scope: the traces' colours, the markers, and the
    measured pair that the offset bracket spans. Built afresh for every paint. */
struct AlignScopeDecor
{
    bool valid = false;         ///< holds data (the scope is frozen with traces)
    std::int32_t mode = 1;      ///< LayerDisplayMode of the published time base
    std::int32_t laneCount = 0; ///< traces in the snapshot
    float hoverFraction = 0.0f; ///< the builder's argument
    ManualAlignPick pick;
    std::vector<AlignLaneDecor> lanes;      ///< one per trace, in trace order
    std::vector<AlignMarkerVisual> markers; ///< one per trace with a set marker, in trace order
    bool showBracket = false;               ///< the pick measured an offset (status 2 or 3)
};

/** Builds the decoration from a copy of the published snapshot and the time base's mode and
    frozen flag: not valid on a live scope or without traces. Marker labels are shortTrackName of
    the slot's hub name (from `hubName`), cut to 31 bytes without splitting a character.
    [message thread] Allocates the two vectors. */
AlignScopeDecor buildAlignScopeDecor (const AlignTraceSnapshot& snapshot, const ScopeTimebaseView& timebase,
                                      const AlignMarkerMap& markers,
                                      const std::function<juce::String (int slot)>& hubName, float hoverFraction);

//==============================================================================
/** One drawing step of the decoration, in overlay points; colours are ARGB. */
struct AlignDecorItem
{
    enum class Kind : std::uint8_t
    {
        Line,              ///< (x, y) to (x2, y2), `thickness` wide
        FillEllipse,       ///< in the box x, y, w, h
        FillRoundedRect,   ///< box x, y, w, h with `corner`
        StrokeRoundedRect, ///< box x, y, w, h with `corner`, `thickness` wide
        Text,              ///< `text` in the box x, y, w, h, one line, no ellipsis
    };
    enum class Justify : std::uint8_t
    {
        Centred,
        CentredLeft,
    };

    Kind kind = Kind::Line;
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    float x2 = 0.0f, y2 = 0.0f;
    float thickness = 0.0f, corner = 0.0f;
    std::uint32_t colour = 0;
    juce::String text;
    float fontHeight = 0.0f;
    bool bold = false;
    bool defaultTypeface = true; ///< JUCE's default typeface (all decoration texts use it)
    Justify justify = Justify::Centred;
};

/** The plot rectangle the decoration draws in, in overlay points. */
struct AlignDecorPlot
{
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;

    float width() const noexcept { return right - left; }
    float height() const noexcept { return bottom - top; }
};

/** The plot of the published time base when it is valid, else the overlay's bounds at the fixed
    insets (12, 46, 12, 10). */
AlignDecorPlot alignDecorPlot (const ScopeTimebaseView& timebase, float overlayWidth, float overlayHeight) noexcept;

/** The drawing steps of the decoration in paint order: each marker completely (line, handle,
    label, "snapped" tag) before the next, then the offset bracket with its "Δ" label.
    `timebaseMode` and `timebaseLaneCount` come from the time base the overlay paints with (the
    decoration's own lane count stands in when that is 0); `labelWidth` measures a marker label in
    the default typeface, bold, 9 points high. Nothing when the decoration is not valid.
    [message thread] */
std::vector<AlignDecorItem> paintAlignScopeDecor (const AlignScopeDecor& decor, const AlignDecorPlot& plot,
                                                  int timebaseMode, int timebaseLaneCount,
                                                  const std::function<float (const juce::String&)>& labelWidth);

/** The text of the offset bracket: "Δ < 0.1 ms" for marks that line up, else "Δ " and the absolute
    offset with two decimals and " ms". */
juce::String alignBracketText (const ManualAlignPick& pick);
} // namespace lumenoid
