/*
 * Runs a window's open, fade and close cycle as a small state machine whose two threads pass state
 * through atomics. The message thread sets the flags that start an opening or a close, and each
 * frame call then moves alpha along. When the fade-out is low enough, the frame returns a step
 * tagged with the opening's generation, and handing that number to finishClose ends the cycle.
 */
#include "layers/gate/logic/GateWindowState.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace lumenoid
{
double gateSteadySeconds() noexcept
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

GateWindowState::GateWindowState (GateClock c) : clock (std::move (c)) {}

void GateWindowState::beginOpen() noexcept
{
    fadingOut.store (false, std::memory_order_release);
    closeAfterFullscreenExit.store (false, std::memory_order_release);
    alpha.store (0.0f, std::memory_order_release);
    generation.fetch_add (1, std::memory_order_acq_rel);
    // Stored after alpha and generation, so a frame that sees this opening also sees alpha 0 and
    // the new number.
    open.store (true, std::memory_order_release);
    fadingIn.store (true, std::memory_order_release);
}

void GateWindowState::startFadeOut() noexcept
{
    fadingIn.store (false, std::memory_order_release);
    if (! fadingOut.load (std::memory_order_acquire))
    {
        // Without this stamp the stall check would measure from an earlier fade. Repeated requests
        // skip it, so they cannot put off the timeout.
        lastCloseProgress.store (clock(), std::memory_order_release);
        fadingOut.store (true, std::memory_order_release);
    }
}

GateCloseAction GateWindowState::requestClose (bool windowIsFullscreen) noexcept
{
    if (! isOpen())
        return GateCloseAction::none;
    if (closeAfterFullscreenExit.load (std::memory_order_acquire))
        return GateCloseAction::none; // already leaving full screen: asking again would re-enter it
    if (windowIsFullscreen && ! fadingOut.load (std::memory_order_acquire))
    {
        closeAfterFullscreenExit.store (true, std::memory_order_release);
        return GateCloseAction::leaveFullscreen;
    }
    startFadeOut();
    return GateCloseAction::fadeOut;
}

void GateWindowState::fullscreenExited() noexcept
{
    if (! closeAfterFullscreenExit.exchange (false, std::memory_order_acq_rel))
        return;
    if (isOpen())
        startFadeOut();
}

GateFadeStep GateWindowState::advanceFrame() noexcept
{
    GateFadeStep result;
    if (! isOpen())
        return result;

    const double now = clock();
    // Frames while closed do not update lastFrameSeconds, so after a long closed spell the first
    // frame gets the full 0.1 s and alpha goes from 0 to about 0.74.
    result.dt = hadFrame ? (float) std::min (now - lastFrameSeconds, 0.1) : 1.0f / 60.0f;
    result.dt = std::max (result.dt, 0.0f); // a clock that went back gives no step
    lastFrameSeconds = now;
    hadFrame = true;
    result.generation = generation.load (std::memory_order_acquire);

    float a = alpha.load (std::memory_order_acquire);
    if (fadingIn.load (std::memory_order_acquire))
    {
        // The easing depends on elapsed time, not on the number of frames. It only approaches 1,
        // hence the snap below, about 0.47 s after the start.
        a += (1.0f - a) * (1.0f - std::exp (-result.dt / kFadeInTau));
        if (a > 0.998f)
        {
            a = 1.0f;
            fadingIn.store (false, std::memory_order_release);
        }
    }
    else if (fadingOut.load (std::memory_order_acquire))
    {
        lastCloseProgress.store (now, std::memory_order_release);
        a += (0.0f - a) * (1.0f - std::exp (-result.dt / kFadeOutTau));
        if (a < 0.01f)
        {
            // Nothing is drawn from here on: the window presents black until the close block hides it.
            alpha.store (a, std::memory_order_release);
            // Later frames return this step again until open is cleared; finishClose turns down
            // the extra blocks.
            result.step = GateFrameStep::postClose;
            result.alpha = 0.0f;
            return result;
        }
    }
    alpha.store (a, std::memory_order_release);
    result.alpha = std::clamp (a, 0.0f, 1.0f);
    result.step = GateFrameStep::draw;
    return result;
}

bool GateWindowState::finishClose (std::uint32_t generationOfBlock) noexcept
{
    // The generation test covers a late block from opening 3 that arrives while opening 4 is
    // itself fading out.
    if (! isOpen() || ! fadingOut.load (std::memory_order_acquire) || generationOfBlock != getGeneration())
        return false;
    open.store (false, std::memory_order_release);
    fadingOut.store (false, std::memory_order_release);
    closeAfterFullscreenExit.store (false, std::memory_order_release);
    return true;
}

void GateWindowState::closeNow() noexcept
{
    open.store (false, std::memory_order_release);
    fadingIn.store (false, std::memory_order_release);
    fadingOut.store (false, std::memory_order_release);
    closeAfterFullscreenExit.store (false, std::memory_order_release);
}

bool GateWindowState::isCloseStalled() const noexcept
{
    return isOpen() && isFadingOut()
           && clock() - lastCloseProgress.load (std::memory_order_acquire) >= kStalledCloseSeconds;
}
} // namespace lumenoid
