#pragma once

/* A read-only window into the hub of a built plug-in binary, for the project's own test host.
   Each plug-in binary has its own hub (its symbols are hidden); these two C entry points are the
   only ones exported besides the format's own, and they change nothing. */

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

#ifdef __cplusplus
}
#endif
