#pragma once

#include "platform/Realtime.h"

#include <atomic>
#include <cstdint>
#include <functional>

namespace lumenoid
{
/** Seconds on a monotonic clock; tests inject their own. */
using GateClock = std::function<double()>;

/** Seconds on the steady clock. */
double gateSteadySeconds() noexcept;

/** What a window does after a close request. */
enum class GateCloseAction
{
    none,           ///< closed, or a close is already under way
    fadeOut,        ///< the fade-out has started
    leaveFullscreen ///< the caller must ask the window to leave full screen; the fade follows the exit
};

/** What the frame does after its fade step. */
enum class GateFrameStep
{
    skip,     ///< closed: the frame does nothing
    draw,     ///< features and drawing follow
    postClose ///< the fade-out has ended: post the close block (with `generation`) and draw nothing
};

/** One frame's fade step. */
struct GateFadeStep
{
    GateFrameStep step = GateFrameStep::skip;
    float dt = 0.0f;              ///< seconds since the previous frame, at most 0.1 (1/60 for the first ever)
    float alpha = 0.0f;           ///< the window's alpha after the step, 0 to 1 (0 when the close is posted)
    std::uint32_t generation = 0; ///< the opening the close block belongs to
};

//==============================================================================
/** The Gate window's open, fade and close states, without a window.

    Closed -> (open) Fading in -> (alpha above 0.998: snaps to 1) Shown; a close request fades out
    from the current alpha, or, in full screen, first leaves full screen and fades out when the
    window reports the exit. The fade-out ends below alpha 0.01 with the close block, which the
    message thread runs; a block from an earlier opening leaves a reopened window alone.

    A window that draws no frames (iconified, lost context) would never finish its fade-out, so
    the message thread finishes the close itself once no frame has moved it for 0.5 s
    (isCloseStalled, then finishClose).

    Threads: beginOpen, requestClose, fullscreenExited, finishClose and isCloseStalled on the
    message thread; advanceFrame on the frame thread. The flags and alpha are atomics; only the
    frame writes alpha while frames run. advanceFrame never allocates, locks or waits. */
class GateWindowState
{
public:
    /** Seconds without a fade-out frame after which the message thread ends a close itself. */
    static constexpr double kStalledCloseSeconds = 0.5;
    /** Fade time constants in seconds. */
    static constexpr float kFadeInTau = 0.075f, kFadeOutTau = 0.055f;

    explicit GateWindowState (GateClock clock = gateSteadySeconds);

    /** The window has been built and shown: alpha 0, fading in. Starts a new generation.
        [message thread] */
    void beginOpen() noexcept;

    /** Starts closing an open window. In full screen (and not yet leaving it) marks the close for
        after the exit and returns leaveFullscreen; a second request while leaving full screen
        returns none, so the window is not sent back into full screen. Otherwise starts the
        fade-out from the current alpha (a repeated request keeps the running fade).
        [message thread] */
    GateCloseAction requestClose (bool windowIsFullscreen) noexcept;

    /** The window reports it has left full screen: a close waiting for that starts its fade-out;
        any other exit changes nothing. [message thread] */
    void fullscreenExited() noexcept;

    /** One frame's time step and fade: dt from the clock (at most 0.1 s), then the fade-in or
        fade-out step. [frame thread] */
    GateFadeStep advanceFrame() noexcept LUMENOID_NONBLOCKING;

    /** The close block: when the window is still open and fading out in the same opening, clears
        open, fadingOut and closeAfterFullscreenExit and returns true (the caller then releases the
        window); otherwise returns false and changes nothing. [message thread] */
    bool finishClose (std::uint32_t generationOfBlock) noexcept;

    /** Teardown: the window is gone whatever the state; clears open, the fades and the full-screen
        close. [message thread, frames stopped] */
    void closeNow() noexcept;

    /** True while a fade-out has not moved for kStalledCloseSeconds: no frame ran. The caller then
        calls finishClose (getGeneration()). [message thread] */
    bool isCloseStalled() const noexcept;

    //==============================================================================
    bool isOpen() const noexcept { return open.load (std::memory_order_acquire); }
    bool isFadingIn() const noexcept { return fadingIn.load (std::memory_order_acquire); }
    bool isFadingOut() const noexcept { return fadingOut.load (std::memory_order_acquire); }
    bool isLeavingFullscreen() const noexcept { return closeAfterFullscreenExit.load (std::memory_order_acquire); }
    float getAlpha() const noexcept { return alpha.load (std::memory_order_acquire); }
    std::uint32_t getGeneration() const noexcept { return generation.load (std::memory_order_acquire); }

private:
    void startFadeOut() noexcept;

    GateClock clock;
    std::atomic<bool> open { false }, fadingIn { false }, fadingOut { false }, closeAfterFullscreenExit { false };
    std::atomic<float> alpha { 0.0f };
    std::atomic<std::uint32_t> generation { 0 };
    std::atomic<double> lastCloseProgress { 0.0 }; ///< clock time of the fade-out's start or last frame
    double lastFrameSeconds = 0.0;                 ///< frame thread only; kept across openings
    bool hadFrame = false;
};
} // namespace lumenoid
