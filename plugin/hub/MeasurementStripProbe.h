#pragma once

/* A read-only window into the Aggregator's measurement strip in a built plug-in binary, for the
   project's own test host, exported beside the hub probes: the model the strip last took (its
   texts, colours and meter value), its scenario and height. It changes nothing. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LumenoidStripProbeLane
{
    int32_t slot; /* -1 when none */
    char name[64];
    uint32_t colour;
    int32_t hasMarker;
} LumenoidStripProbeLane;

typedef struct LumenoidStripProbeFlip
{
    int32_t slot; /* -1 when none */
    char name[64];
    int32_t inverted;
} LumenoidStripProbeFlip;

/* Texts are UTF-8, cut at a character boundary to fit. */
typedef struct LumenoidStripProbeState
{
    int32_t hasStrip; /* an Aggregator window with its strip exists */
    int32_t scenario; /* 0 TIMING, 1 ALIGN, 2 TUNE, 3 PHASE */
    int32_t daw;      /* 0 Ableton, 1 Logic, 2 Bitwig, 3 FL */
    int32_t snapLowEnd;
    int32_t preferredHeight; /* 118, 156 or 164 */
    int32_t kind;            /* 0 hint, 1 ALIGN result, 2 PHASE meter */
    char title[64];
    char hint[256];
    char valueText[32];
    char unitText[64];
    char verdict[256];
    char dawAdvice[256];
    char copyValue[32];
    uint32_t valueColour; /* ARGB */
    float correlation;    /* the PHASE meter's value */
    LumenoidStripProbeFlip flip[2];
    int32_t hasMarks;
    int32_t frozen;
    int32_t lanesMode;
    int32_t alignMarkSlot;
    int32_t laneCount; /* 0..2 */
    LumenoidStripProbeLane lanes[2];
    int32_t copied;            /* the copy button reads "copied" */
    int32_t correlationSilent; /* PHASE: a compared track is silent; the meter shows no value and no verdict */
    char markNote[128];        /* ALIGN: the note on marks outside the visible span (still measured); empty when none */
} LumenoidStripProbeState;

/** Fills `out` with what the strip shows; returns 1 when an Aggregator window with its strip
    exists, else 0 (with `out` zeroed). Any thread. */
typedef int (*LumenoidStripProbeFn) (LumenoidStripProbeState* out);

#ifdef __cplusplus
}
#endif
