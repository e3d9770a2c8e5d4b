#pragma once

/* A read-only window into The Gate of a built plug-in binary, for the project's own test host,
   beside the hub probes (plugin/hub/HubProbe.h). The probe changes nothing and is exported by
   every binary; the control, which opens, closes and steers The Gate, only by the plug-in's test
   variant, never by an installed one. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LumenoidGateProbeState
{
    int32_t open, fadingIn, fadingOut, fullScreen, leavingFullScreen;
    float alpha;             /* the window's alpha, 0..1 */
    int32_t activePreset;    /* list position of the preset frames draw with, -1 none */
    char activePresetId[64]; /* its id, "" when none */
    int32_t presetCount;     /* presets in the list of the last opening */
    uint64_t framesDrawn;    /* frames drawn since the launcher was made */
    double lastFrameMs;      /* CPU time of the last frame's work, milliseconds */
    float rmsOverall, bassEnergy, midsEnergy, highsEnergy, transient, stereoCorrelation;
    float fftBand[8];
    float level, time, idleLevel; /* the last frame's features */
    int32_t mixNumSamples;        /* the last hub pull's mix */
    double mixSampleRate;
    int32_t mixTransientIndex;
    int32_t mixTracks;           /* tracks the last pull mixed */
    int32_t x, y, width, height; /* the window's content rectangle, desktop points */
    int32_t made;                /* 1 once the binary's Gate exists (first opening), else 0 */
} LumenoidGateProbeState;

/** Fills `out`; returns 1 when The Gate is open, 0 when closed (the fields still describe the
    last opening), -1 when `out` is null. Only reads: before The Gate was first used it reports
    it closed with every field zero (activePreset -1) and makes nothing. Any thread. */
typedef int (*LumenoidGateProbeFn) (LumenoidGateProbeState* out);

/** Test variant only. Posts to the plug-in's message thread: action 0 toggle (no host
    component), 1 the preset whose id is `id` (as the chrome chooses one), 2 the preset at list
    position `value`, 3 full screen on (value 1) or off (value 0). Returns 1 when posted, 0 when
    the binary has no message manager or the action is unknown. Any thread. */
typedef int (*LumenoidGateControlFn) (int action, int value, const char* id);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
namespace lumenoid
{
/** The probe's body: fills `out` from the process's launcher, when there is one. */
int fillGateProbe (LumenoidGateProbeState* out);

/** The control's body (see LumenoidGateControlFn). */
int postGateControl (int action, int value, const char* id);
} // namespace lumenoid
#endif
