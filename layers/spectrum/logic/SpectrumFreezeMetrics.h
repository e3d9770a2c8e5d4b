#pragma once

#include "layers/spectrum/logic/LayerSpectrumRenderer.h"
#include "layers/spectrum/logic/SpectrumFrozenSnapshot.h"
#include "platform/Realtime.h"

#include <cstdint>
#include <vector>

namespace lumenoid
{
/** One of the strongest peaks of a frozen spectrum. */
struct FreezePeak
{
    char note[12] {};        ///< the note name and octave of `hz`, e.g. "A4"; at most 11 bytes
    float hz = 0;            ///< the refined peak frequency
    std::int32_t column = 0; ///< the column of the local maximum, 1..254
};

/** The fundamental of one frozen track: where its live row is loudest. */
struct FreezeFundamental
{
    char name[64] {}; ///< the track's name, at most 63 bytes
    float hz = 0;
    float red = 0, green = 0, blue = 0; ///< the track colour, 0..1
};

//==============================================================================
/** The analysis of one frozen spectrum (a freeze slot): a key estimated from the sum of the
    tracks, its four strongest peaks with their notes, the dominant frequency, the spectral
    centroid, slope and crest factor, and the interval between the two loudest tracks'
    fundamentals as a short warning text.

    Pure functions of their arguments: no hub, no locks, no allocation (fixed working storage), so
    they run on the frame thread during a capture. Ties are broken by order: of equal peaks the
    lower column comes first, of equally loud tracks the earlier one. A plain value. */
struct SpectrumFreezeMetrics
{
    static constexpr int kMaxPeaks = 4;
    static constexpr int kMaxFundamentals = 2;
    static constexpr int kClashTextBytes = 80;
    static constexpr float kPeakLowestHz = 30.0f, kPeakHighestHz = 8000.0f;
    static constexpr float kChromaLowestHz = 40.0f, kChromaHighestHz = 5000.0f;
    static constexpr float kSlopeLowestHz = 40.0f, kSlopeHighestHz = 16000.0f;

    bool valid = false;             ///< filled by computeFromSnapshot
    char key[4] {};                 ///< the tonic's pitch-class name, e.g. "C#"
    bool minor = false;             ///< the key is minor
    float keyScore = 0;             ///< the winning key's cosine score, 0..1
    FreezePeak peaks[kMaxPeaks] {}; ///< strongest first; the first peakCount are filled
    std::int32_t peakCount = 0;
    float dominantHz = 0;                                ///< the refined frequency of the summed spectrum's maximum
    float centroidHz = 0;                                ///< the amplitude-weighted mean frequency; 0 for silence
    float slopeDbPerOctave = 0;                          ///< least-squares slope over 40 Hz..16 kHz
    float crestDb = 0;                                   ///< peak over RMS of the summed amplitudes
    FreezeFundamental fundamentals[kMaxFundamentals] {}; ///< loudest track first
    std::int32_t fundamentalCount = 0;
    char clashText[kClashTextBytes] {}; ///< "interval ~ 5th — watch shared harmonics"; empty without two fundamentals
    float slopeDeltaDbPerOctave = 0;    ///< against a compared slot; 0 from computeFromSnapshot
    float centroidDeltaHz = 0;          ///< against a compared slot; 0 from computeFromSnapshot

    /** Analyses the used entries 0..count-1 of a freeze slot (their live rows only). An empty
        slot reads as silence: key "C" major with score 0, dominantHz 20.27 (column 0's centre),
        everything else zero or empty. [any thread] */
    static SpectrumFreezeMetrics computeFromSnapshot (const SpectrumFrozenSnapshot& snapshot) noexcept;

    /** Replaces `out` with one trace per used entry 0..count-1, in order: its three rows and
        colour, the given alpha, visible. Allocates nothing while `out` has room for 16. */
    static void snapshotToRenderTraces (const SpectrumFrozenSnapshot& snapshot, float alpha,
                                        std::vector<LayerSpectrumRenderer::TraceSpectrum>& out) noexcept;

    /** The name of an interval of `semitones` (negative counts as its absolute value): "unison"
        to "octave" up to 12; above, the name of the distance within the octave ("octave" for a
        whole number of octaves) and " + N oct" with N = (semitones - 1) / 12, e.g. 19 is
        "5th + 1 oct" and 24 "octave + 1 oct". Writes at most size - 1 bytes and a NUL. */
    static void intervalName (int semitones, char* out, int size) noexcept;

    /** The note name and octave of a frequency ("A4" for 440 Hz): the nearest equal-tempered note,
        halves away from zero. Writes at most 11 bytes and a NUL; "" for a frequency not above 0. */
    static void noteName (float hz, char (&out)[12]) noexcept;
};
} // namespace lumenoid
