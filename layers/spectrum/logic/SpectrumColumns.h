#pragma once

#include "layers/common/logic/FrequencyAxis.h"
#include "platform/Realtime.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace lumenoid
{
//==============================================================================
/** The Spectrum's frequency and level axes: 256 logarithmic columns from 20 Hz to 20 kHz, and
    levels 0 to 1 standing for -114 dB to +6 dB, linear in dB.

    The columns divide the shared FrequencyAxis evenly: column l spans 20 * 1000^(l / 256) Hz to 20 * 1000^((l + 1) / 256) Hz; its centre is
    20 * 1000^((l + 0.5) / 256) Hz. */
struct SpectrumColumns
{
    static constexpr int kColumns = 256;
    static constexpr float kFloorDb = -114.0f;
    static constexpr float kCeilingDb = 6.0f;
    static constexpr float kRangeDb = kCeilingDb - kFloorDb; // 120 dB

    /** Lower edge of column l in Hz (the exponent is capped at 1). */
    static double lowEdgeHz (int column) noexcept;
    /** Upper edge of column l in Hz (the exponent is capped at 1). */
    static double highEdgeHz (int column) noexcept;
    /** Centre of column l in Hz (the exponent is capped at 1). */
    static double centreHz (int column) noexcept;

    /** The first column whose centre is at least hz (256 when none), and the last whose centre is
        at most hz (-1 when none). */
    static int firstColumnFrom (double hz) noexcept;
    static int lastColumnUpTo (double hz) noexcept;

    /** The level of an amplitude (1 = full scale): 0 below -114 dB (amplitudes below 1e-6 count
        as 1e-6), 1 above +6 dB. A non-finite amplitude (an overflowing or NaN transform) reads as
        full scale, 1, so that levels and everything averaged from them stay finite. */
    static float levelOfAmplitude (float amplitude) noexcept;

    /** The dB value of a level: -114 below 0, else min(level, 1) * 120 - 114, within -114..+6. */
    static float dbOfLevel (float level) noexcept
    {
        if (level < 0.0f)
            return kFloorDb;
        const float db = std::min (level, 1.0f) * kRangeDb + kFloorDb;
        return std::clamp (db, kFloorDb, kCeilingDb);
    }

    /** A dB value back on the level scale: (dB + 114) / 120 within 0..1. */
    static float levelOfDb (float db) noexcept { return std::clamp ((db - kFloorDb) / kRangeDb, 0.0f, 1.0f); }
};

//==============================================================================
/** Which FFT bins each of the 256 columns reads at one sample rate, worked out once per rate.

    A column at least one bin wide takes the loudest bin it covers, [first, end); a narrower one
    interpolates linearly between the two bins around its centre. At 48 kHz the columns below
    column 114 (about 433 Hz) are the narrow ones. */
class SpectrumColumnTable
{
public:
    static constexpr int kFftSize = 4096;
    static constexpr int kBins = kFftSize / 2; ///< bins 0..2047 are read

    /** Works the table out for a sample rate (not above 0, or NaN, counts as 48000). No allocation. */
    void build (double sampleRate) noexcept;

    /** The rate the table was built for; 0 before the first build. */
    double getSampleRate() const noexcept { return rate; }

    /** Fills the 256 column levels from the bins' squared magnitudes (2048 values) and the factor
        that turns a bin's magnitude into an amplitude: per wide column the largest squared
        magnitude, then one square root. The powers must hold no NaN (infinity is fine); a
        non-finite column value reads as full scale.
        loudestBinsOut receives, per column, the first of the loudest bins it reads (for a narrow
        column the louder of its two, the lower on a tie), or -1 where it reads none (a silent
        column, or a wide one above the last bin). */
    void columnLevels (const float* binPower, float amplitudeScale, float* levelsOut, std::int32_t* loudestBinsOut) const noexcept LUMENOID_NONBLOCKING;

    /** What one column reads. Wide: bins [first, end), empty when first >= end. Narrow: bins
        `first` and `end` (lo and hi), weighted by `fraction` towards hi. */
    struct Column
    {
        std::int32_t first = 0;
        std::int32_t end = 0;
        float fraction = 0;
        bool narrow = false;
        bool silent = false; ///< a narrow column whose centre or rate is not positive: value 0
    };

    const Column& getColumn (int column) const noexcept { return columns[(size_t) column]; }

private:
    std::array<Column, 256> columns {};
    double rate = 0;
    std::int32_t narrowTopBin = -1; // the highest bin a narrow column reads
};
} // namespace lumenoid
