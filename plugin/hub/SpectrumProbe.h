#pragma once

/* A read-only window into the Spectrum layer of a built plug-in binary, for the project's own test
   host, exported beside the hub probes: what the Spectrum window last analysed and drew. The two
   controls below stand in for the Spectrum panel's buttons and track rows; only the plug-in's
   test variant exports them, never an installed one. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LumenoidSpectrumProbeTrace
{
    int32_t hubSlot; /* -1 when unknown */
    char name[64];
    float levels[3][256]; /* live, average, peak hold; 0 (-114 dB) .. 1 (+6 dB) */
    float red, green, blue;
} LumenoidSpectrumProbeTrace;

typedef struct LumenoidSpectrumProbeClash
{
    int32_t column;
    float frequencyHz;
    float level;
} LumenoidSpectrumProbeClash;

/* The analysis of what the frozen plot shows (key, peaks, levels of the summed spectrum, the
   interval of the two loudest tracks); valid only while frozen with at least one trace. */
typedef struct LumenoidSpectrumProbeMetrics
{
    int32_t valid;
    char key[4]; /* the tonic, e.g. "A" */
    int32_t minor;
    float keyScore;
    int32_t peakCount; /* 0..4, strongest first */
    char peakNotes[4][12];
    float peakHz[4];
    float dominantHz, centroidHz, slopeDbPerOctave, crestDb;
    int32_t fundamentalCount; /* 0..2, loudest first */
    char fundamentalNames[2][64];
    float fundamentalHz[2];
    char clashText[80]; /* "interval ~ 5th — watch shared harmonics", UTF-8; empty without two */
} LumenoidSpectrumProbeMetrics;

typedef struct LumenoidSpectrumProbeState
{
    int32_t hasWindow;       /* a Spectrum window exists */
    int32_t visible;         /* and shows */
    uint64_t framesDrawn;    /* frames drawn since the window opened */
    uint64_t framesAnalysed; /* frames whose analysis ran, drawn or hidden */
    int32_t frozen;
    int32_t energyMode; /* 0 live, 1 rms, 2 peak */
    int32_t peakHold, subZone;
    int32_t traceCount; /* the render list, 0..16 */
    LumenoidSpectrumProbeTrace traces[16];
    int32_t clashCount; /* 0..3, loudest first */
    LumenoidSpectrumProbeClash clashes[3];
    float subZoneDb; /* -114 .. +6 */
    int32_t subZoneValid;
    int32_t hasFrozenA; /* freeze slots holding a spectrum after the last capture */
    int32_t hasFrozenB;
    LumenoidSpectrumProbeMetrics metrics;
} LumenoidSpectrumProbeState;

/** Fills `out` with the Spectrum's last frame; returns 1 when a Spectrum window exists, else 0
    (with `out` zeroed). Any thread. */
typedef int (*LumenoidSpectrumProbeFn) (LumenoidSpectrumProbeState* out);

/** Test variant only: posts to the plug-in's message thread what the panel's buttons send: the
    energy mode (0 live, 1 rms, 2 peak), peak hold, sub zone and FREEZE. Returns 1 when posted, 0
    without a message manager. Nothing happens when no Spectrum window exists. */
typedef int (*LumenoidSpectrumSettingsFn) (int energyMode, int peakHold, int subZone, int frozen);

/** Test variant only: posts what a click on a track row does: the slot's shownInLayers set to
    `shown`, then the frozen list follows. Returns 1 when posted, 0 without a message manager. */
typedef int (*LumenoidSpectrumTrackShownFn) (int slot, int shown);

#ifdef __cplusplus
}
#endif
