#pragma once

// The Aggregator sidebar's arithmetic, apart from its components so that it can be checked
// without a display: where every control sits for a size, the row's meter and hold ballistics,
// the gain wheel and the name commit.
#include "layers/common/logic/Rects.h"

#include <cstdint>
#include <string>

namespace lumenoid
{
//==============================================================================
/** Where the sidebar's controls go for a sidebar of W x H points. */
struct SidebarLayout
{
    static constexpr int kHeaderMax = 148; ///< title, VIEW, segment, SUM and the button row
    static constexpr int kRowHeight = 34;

    PtRect segment, sum, freeze, bars, pickStrip, list, gate;
    int headerHeight = 0; ///< hh: min(H, 148)

    static SidebarLayout compute (int width, int height) noexcept;

    /** The "VIEW" label's rectangle (drawn, not a child). */
    static PtRect viewLabel (int width, int height) noexcept;

    /** The title's rectangle (drawn, not a child). */
    static PtRect title (int width, int height) noexcept;
};

/** The bars button's cycle: 1, 2, 4, 8, 1, ... */
int nextBarsCount (int bars) noexcept;

/** "1 BAR", "2 BARS", ... */
std::string barsButtonText (int bars);

/** The strip's hint in pick mode from the A and B slots found (-1 when missing). */
std::string pickStripHint (int slotA, int slotB);

//==============================================================================
/** Where one track row's parts go for a row of W x H points. */
struct SidebarRowLayout
{
    PtRect polarity, eye, badge, gain, meter, name;
    int dotColumn = 0; ///< d: min(w, 16)

    static SidebarRowLayout compute (int width, int height, bool pickMode) noexcept;
};

/** The meter's target position (0..1, -48..0 dBFS) for the larger channel peak. */
float rowMeterPosition (float peakL, float peakR) noexcept;

/** The row's meter state, one step per 33 ms tick. */
struct RowMeterBallistics
{
    static constexpr float kHoldMs = 1400.0f;
    static constexpr float kTickMs = 33.333332f;

    float level = 0.0f;    ///< smoothed position
    float peakHold = 0.0f; ///< held position
    float holdMs = 0.0f;   ///< hold time left

    /** One tick with the target position v. */
    void tick (float v) noexcept;
};

/** The display gain after one wheel step of dy from g: exactly 1 where the step crosses unity,
    otherwise g x exp(1.4 dy); clamped to 0.25..16 as the hub stores it. */
float wheelGainStep (float gain, float dy) noexcept;

/** "×1.00" below 10, "×12.5" from 10 on (UTF-8). */
std::string gainText (float gain);

/** True when the gain text is drawn in the accent colour (|g - 1| > 0.01). */
bool gainIsAccented (float gain) noexcept;

/** A typed name as it is committed: trimmed, at most 32 characters (code points), never cut
    inside a character; empty when nothing is left (the old name then stays). */
std::string committedRowName (const std::string& typedUtf8);

//==============================================================================
/** The scope header's texts for one paint. */
struct ScopeHeaderTexts
{
    std::string title, status;
    bool showSumChip = false;

    /** From the published time base and the sidebar: lanes, SUM, and the active/visible counts. */
    static ScopeHeaderTexts make (bool hasTraces, bool frozen, double bpm, double visibleBeats, bool haveSidebar,
                                  bool lanes, bool sumOn, int activeSlots, int visibleSlots);
};
} // namespace lumenoid
