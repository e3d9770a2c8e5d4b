#pragma once

#include "layers/spectrum/logic/SpectrumColumns.h"
#include "platform/Realtime.h"

#include <cstdint>
#include <vector>

namespace lumenoid
{
//==============================================================================
/** The Spectrum's picture: the traces and clash markers it is drawn from, and the clash
    detection that runs on every frame's traces. Pure logic; the drawing is built on top. */
class LayerSpectrumRenderer
{
public:
    static constexpr int kColumns = SpectrumColumns::kColumns;

    /** One spectrum trace, a plain value. levels[r] holds one value per column, 0 (-114 dB) to
        1 (+6 dB); the row index is the SpectrumEnergyMode: 0 live, 1 rms (average), 2 peak hold. */
    struct TraceSpectrum
    {
        float levels[3][kColumns] {};
        float peakHz[kColumns] {};          ///< per column, the refined frequency of the peak it shows; 0 unknown
        float red = 0, green = 0, blue = 0; ///< the track colour, 0..1
        float alpha = 1.0f;                 ///< opacity multiplier for drawing
        bool visible = false;               ///< drawn, hovered, frozen and looked at for clashes
    };

    /** A frequency region where two or more visible traces are loud together. */
    struct ClashMarker
    {
        std::int32_t column = 0; ///< the column at the loudest point of the region
        float frequencyHz = 0;   ///< that column's centre frequency
        float level = 0;         ///< the mean live level of the loud traces there, 0..1
    };

    /** A note the freeze analysis found among the frozen spectra's strongest peaks. Kept with
        the frozen picture; nothing draws it yet. */
    struct DominantNoteMarker
    {
        float frequencyHz = 0; ///< the peak's refined frequency
        float level = 0;       ///< the highest live level of the visible traces at the peak's column, 0..1
        char note[12] {};      ///< the note name and octave, at most 11 bytes, NUL-terminated
    };

    static constexpr float kClashThresholdDb = -42.0f;
    static constexpr double kClashLowestHz = 50.0;
    static constexpr double kClashHighestHz = 16000.0;
    static constexpr int kMaxClashMarkers = 3;
    static constexpr int kClashJoinColumns = 2; ///< columns this far apart still belong to one region

    /** Finds up to three clash regions in the visible traces' live rows (levels[0], whatever mode
        is shown), loudest first, from the columns whose centres lie in 50 Hz..16 kHz (34..247).
        A column is hot when at least two visible traces reach -42 dB there; hot columns at most two
        apart form one region, whose marker sits at its loudest column (the earlier one on a tie).
        Clears `out` first. Allocates nothing once `out` holds three elements' capacity. [frame thread] */
    void detectClashes (const std::vector<TraceSpectrum>& traces, std::vector<ClashMarker>& out) const noexcept LUMENOID_NONBLOCKING;

    /** The first and last column of the clash range (34 and 247). */
    static int firstClashColumn() noexcept;
    static int lastClashColumn() noexcept;
};
} // namespace lumenoid
