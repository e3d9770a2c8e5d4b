#pragma once

#include "ui/Look.h"
#include "layers/spectrum/logic/SpectrumHoverSnapshot.h"

#include <cstdint>
#include <string>

namespace lumenoid
{
//==============================================================================
/** The plot rectangle of the hover readout in its own coordinates (scale 1): below the 36-pixel
    strip, 58 px from the left, 66 px from the top, at least 8 x 8. */
struct SpectrumHoverGeometry
{
    static constexpr float kStripHeight = 36.0f;
    static constexpr float kPlotLeft = 58.0f;
    static constexpr float kPlotTop = 66.0f;

    float plotWidth = 8;  ///< max (width - 80, 8)
    float plotHeight = 8; ///< max (height - 100, 8)

    static SpectrumHoverGeometry forOverlay (float width, float height) noexcept;

    float plotBottom() const noexcept { return kPlotTop + plotHeight; }
    /** The height a level of 1 reaches above the plot bottom. */
    float span() const noexcept { return plotHeight > 4.0f ? plotHeight : 4.0f; }
    /** Inside the plot, edges included. */
    bool contains (float x, float y) const noexcept;
};

/** The peak the readout reports for one pointer position; all zero and empty when not valid. */
struct SpectrumHoverPick
{
    bool valid = false;
    float hz = 0;                       ///< the refined peak's frequency
    float db = 0;                       ///< the picked column's level in dB, -114..+6
    char note[12] {};                   ///< note and octave, e.g. "F#6"
    std::int32_t cents = 0;             ///< -50..50 from that note
    float markerX = 0, markerY = 0;     ///< the dot's centre in overlay coordinates
    float red = 0, green = 0, blue = 0; ///< the track colour, 0..1
    char track[64] {};                  ///< the track's name

    /** Finds the strongest visible level within four columns of the pointer's column, over the
        snapshot's first `count` traces (the earlier trace and the lower column win ties). Its
        frequency is the column's peak frequency as the frame refined it between the FFT's bins;
        where that is unknown (0), the column refined between its neighbours in amplitude (not in
        column 0 or 255). Invalid when the
        pointer is outside the plot, no trace is visible or every level there is below 0. [any thread] */
    static SpectrumHoverPick pick (const SpectrumHoverSnapshot& snapshot, const SpectrumHoverGeometry& plot,
                                   float pointerX, float pointerY) noexcept;
};

//==============================================================================
/** What the readout strip writes for a pick: "1.5k" or "835 Hz", "-6.5 dB", the note, "+9¢",
    with the colour of note and cents by how close the peak is to the note. UTF-8. */
struct SpectrumHoverTexts
{
    static constexpr std::uint32_t kInk = 0xffd4f0e2;
    static constexpr std::uint32_t kInkDim = 0x8fd4f0e2;
    static constexpr std::uint32_t kInkMute = 0x52d4f0e2;
    static constexpr std::uint32_t kInTune = Look::kGreen;   ///< |cents| below 6
    static constexpr std::uint32_t kNearTune = Look::kAmber; ///< |cents| below 11
    static constexpr std::uint32_t kOffTune = 0x80d4f0e2;
    static constexpr std::uint32_t kStripBg = 0xff0a1010;
    static constexpr std::uint32_t kStripRule = Look::withAlpha (Look::kRule, 0x1e);

    std::string hz, db, note, cents;
    std::uint32_t tuneColour = kOffTune; ///< of the note and the cents

    static SpectrumHoverTexts forPick (const SpectrumHoverPick& pick);

    /** The strip's text without a pick: "hover a peak → Hz · dB · note · cents". */
    static const char* hint() noexcept;
};
} // namespace lumenoid
