#pragma once

/* A read-only window into the hub of a built plug-in binary, for the project's own test host.
   Each plug-in binary has its own hub (its symbols are hidden); the two probes, which change
   nothing, are the only entry points exported besides the format's own. The display control
   stands in for the Aggregator sidebar's display settings so the integration tests can drive a
   built binary's Aggregator; only the plug-in's test variant exports it, never an installed one. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LumenoidHubProbeSlot
{
    int32_t active;
    char name[64];
    uint32_t colour;
    float peakL, peakR;
    double momentaryLufs, shortTermLufs, integratedLufs;
    double sampleRate;
    int32_t numSamples;
    uint64_t freezeWritten;
    int32_t isPlaying;
    double bpm, ppqPosition;
} LumenoidHubProbeSlot;

/** Fills `out` for a hub slot 0..127; returns 1 when the slot is active and its snapshot read
    consistently, 0 otherwise. */
typedef int (*LumenoidHubProbeFn) (int slot, LumenoidHubProbeSlot* out);

/** The active instance count, and in *teardowns how often the last-instance clean-up ran. */
typedef int (*LumenoidHubCountFn) (int* teardowns);

/** A control for the project's test host: posts to the plug-in's message thread a write of the
    Aggregator window's display settings as its sidebar would leave them: mode 1 lanes, any other
    value overlay; sum non-zero for the SUM trace, always off in lanes; bars limited to 1..8.
    Returns 1 when the write was posted, 0 when the binary has no message
    manager. When the message runs and no Aggregator window controller exists, nothing happens.
    Any thread; the frames see the values from the next frame on after the message ran. */
typedef int (*LumenoidAggregatorDisplayFn) (int mode, int sum, int bars);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** What the Cube and Vectorscope windows show, as their message-thread ticks last left it. */
typedef struct LumenoidLayerProbeState
{
    int32_t cubeOpen, cubeVisible, cubePalette;
    float cubeAngle, cubePulse, cubeEnergy;
    float cubeNewestRow[60];
    uint64_t cubeRowsAppended, cubeTicks, cubeFramesDrawn;
    double cubeLastFrameMs;
    int32_t vectOpen, vectVisible, vectPalette;
    float vectCorrelation, vectLevel;
    uint64_t vectTicks, vectPaints;
} LumenoidLayerProbeState;

/** Fills `out` with the Cube and Vectorscope state; returns 1 (0 when `out` is null). Any thread. */
typedef int (*LumenoidLayerProbeFn) (LumenoidLayerProbeState* out);

#ifdef __cplusplus
}
#endif
