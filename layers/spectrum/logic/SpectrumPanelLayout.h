#pragma once

#include "ui/Look.h"
#include "layers/common/logic/LayerPanelLayout.h"
#include "layers/spectrum/logic/SpectrumSettings.h"

#include <cstdint>

namespace lumenoid
{
using SpectrumPanelRect = PanelRect; ///< boxes in whole pixels

//==============================================================================
/** Where the Spectrum panel's children and painted parts go at a given size: a 36-pixel header
    with "spectrum" and the FREEZE button, the row of mode buttons, the two option toggles, the
    "LAYERS" label, the track list and, with the sub zone on, the meter at the bottom. At 260 x 640
    the mode buttons sit at y 56 (widths 78, 76, 78), the list from y 182. Rows are never narrower
    than 200 px; the list scrolls sideways instead. */
struct SpectrumPanelLayout
{
    static constexpr int kRowHeight = 34;
    static constexpr int kMinRowWidth = 200;

    int headerHeight = 0, modeHeight = 0, optionHeight = 0, labelHeight = 0, meterHeight = 0;
    SpectrumPanelRect live, rms, peak, peakHold, subZone, freeze;
    SpectrumPanelRect label;    ///< "LAYERS" left and the row count right
    SpectrumPanelRect rule;     ///< the 1-pixel line under the label (empty at width 0)
    SpectrumPanelRect viewport; ///< the track list
    int rowWidth = 0;           ///< max (viewport width, 200)
    int rowListHeight = 0;      ///< max (34 x rows, viewport height)
    SpectrumPanelRect meterBox; ///< the rounded meter box; empty without the sub zone
    SpectrumPanelRect meterTitle, meterValue, meterStatus;

    static SpectrumPanelLayout forPanel (int width, int height, bool subZone, int numRows) noexcept;

    /** Row i of the list, in the list's own coordinates. */
    SpectrumPanelRect row (int index) const noexcept { return { 0.0f, (float) (kRowHeight * index), (float) rowWidth, (float) kRowHeight }; }
};

//==============================================================================
/** The sub-zone meter's value and status lines. */
struct SpectrumSubZoneTexts
{
    static constexpr float kHotAboveDb = -12.0f;
    static constexpr std::uint32_t kHotColour = Look::kGold;
    static constexpr std::uint32_t kOkColour = Look::withAlpha (Look::kMist, 0x61);

    const char* value = nullptr; ///< points into valueText
    char valueText[24] {};       ///< "-7.0 dB", or "—" without a live track
    const char* status = nullptr;
    std::uint32_t statusColour = kOkColour;

    /** Hot (strictly above -12 dB, and only with a value) reads "hot — watch headroom". */
    static SpectrumSubZoneTexts forLevel (float db, bool valid) noexcept;
};

//==============================================================================
/** The panel's buttons as state: which mode button is lit, the settings and FREEZE. */
struct SpectrumPanelButtons
{
    enum class Button
    {
        Live,
        Rms,
        Peak,
        PeakHold,
        SubZone,
        Freeze
    };

    SpectrumV11Settings settings;
    bool liveOn = true, rmsOn = false, peakOn = false;
    bool frozen = false;

    /** A click: a mode button lights itself alone and selects its mode (clicking the lit one again
        leaves it lit); the three toggles take `toggledOn`, the button's state after the click.
        Every click reports the settings to the owner; returns true when the layout must follow
        (the sub-zone toggle). */
    bool click (Button button, bool toggledOn = false) noexcept;
};

//==============================================================================
/** The panel's freeze key: Alt (Option) and the text character 'f', whatever other modifiers are
    held. X11 may deliver Alt+F with no text character, and Control+Alt+F with the control
    character Ctrl-F; then the key code of F without Shift counts as 'f'. An upper-case 'F',
    another character or no Alt is not the freeze key.
    `keyCode` is JUCE's (letters in upper case), `textCharacter` 0 when none. */
bool isSpectrumFreezeKey (int keyCode, std::uint32_t textCharacter, bool alt, bool shift) noexcept;
} // namespace lumenoid
