// The Gate window's fades and closing at 60 frames per second, on a clock the test moves.
#include "layers/gate/logic/GateWindowState.h"
#include "logic/GateTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumenoid
{
namespace
{
// Drives the window's open and close state machine frame by frame and checks alpha, the returned
// actions and the step each frame reports. Time comes from a hand-moved clock, so frame counts
// such as 28 for the fade in and 16 for the fade out are exact. A close runs from requestClose
// through fading frames to one that reports postClose, and finishClose then ends it with the
// generation of that opening. Leaving full screen comes before the fade, and a close whose frames
// stop is reported as stalled.
constexpr double kFrame = 1.0 / 60.0;

// The state under test with its clock. The lambda keeps this object's address, so a Machine has to
// stay where it was built.
struct Machine
{
    test::GateManualClock clock;
    GateWindowState state { [this] { return clock.now; } };

    GateFadeStep frame()
    {
        // The clock moves before the state reads it, so successive calls are one sixtieth of a
        // second apart.
        clock.now += kFrame;
        return state.advanceFrame();
    }

    /** Frames until `done` holds; returns the 1-based frame number, or -1 after `limit`. */
    template <typename Done>
    int framesUntil (Done&& done, int limit = 200)
    {
        // The matching frame has already run when the count is returned, so the machine is left
        // just after it. The default limit of 200 frames is about 3.3 seconds.
        for (int n = 1; n <= limit; ++n)
            if (done (frame()))
                return n;
        return -1;
    }
};

TEST (GateWindowState, ClosedRunsNoFrames)
{
    Machine m;
    EXPECT_EQ (m.frame().step, GateFrameStep::skip);
    EXPECT_EQ (m.state.requestClose (false), GateCloseAction::none);
    EXPECT_FALSE (m.state.isFadingOut());
}

TEST (GateWindowState, FadeInSnapsToOneOnFrame28)
{
    Machine m;
    m.state.beginOpen();
    EXPECT_EQ (m.state.getAlpha(), 0.0f);
    const int n = m.framesUntil ([] (const GateFadeStep& s) { return s.alpha >= 1.0f; });
    EXPECT_EQ (n, 28);
    // Compared exactly: the fade has to land on 1, not merely come near it.
    EXPECT_EQ (m.state.getAlpha(), 1.0f);
    EXPECT_FALSE (m.state.isFadingIn());
}

TEST (GateWindowState, FirstFrameEverStepsASixtieth)
{
    Machine m;
    m.state.beginOpen();
    // With no earlier frame to measure from, the five seconds since opening must not count. The
    // test calls advanceFrame directly, because frame() would add its own sixtieth.
    m.clock.now += 5.0;
    const auto first = m.state.advanceFrame();
    EXPECT_FLOAT_EQ (first.dt, 1.0f / 60.0f);
    m.clock.now += 5.0;
    EXPECT_FLOAT_EQ (m.state.advanceFrame().dt, 0.1f) << "a long gap steps at most 0.1 s";
}

TEST (GateWindowState, FadeOutPostsTheCloseOnFrame16AndDrawsNothingThen)
{
    Machine m;
    m.state.beginOpen();
    // The fade out has to start from full alpha, or the count of 16 below would not hold.
    m.framesUntil ([] (const GateFadeStep& s) { return s.alpha >= 1.0f; });
    EXPECT_EQ (m.state.requestClose (false), GateCloseAction::fadeOut);
    GateFadeStep last;
    // Each step is copied out, so last ends up as the posting frame, whose generation finishClose
    // needs below.
    const int n = m.framesUntil ([&last] (const GateFadeStep& s) { last = s; return s.step == GateFrameStep::postClose; });
    EXPECT_EQ (n, 16);
    EXPECT_EQ (last.alpha, 0.0f) << "the posting frame presents black";
    EXPECT_EQ (m.frame().step, GateFrameStep::postClose) << "frames before the block runs post it again";

    EXPECT_TRUE (m.state.finishClose (last.generation));
    EXPECT_FALSE (m.state.isOpen());
    EXPECT_FALSE (m.state.finishClose (last.generation)) << "a second block finds it closed";
    EXPECT_EQ (m.frame().step, GateFrameStep::skip);
}

TEST (GateWindowState, CloseDuringFadeInStartsFromTheCurrentAlpha)
{
    Machine m;
    m.state.beginOpen();
    for (int i = 0; i < 5; ++i)
        m.frame();
    // The bounds below make sure the fade in is truly under way. From 0 or 1 the test could not
    // tell a fade that starts at the current alpha from one that jumps to an end.
    const float from = m.state.getAlpha();
    ASSERT_GT (from, 0.5f);
    ASSERT_LT (from, 1.0f);
    m.state.requestClose (false);
    EXPECT_FALSE (m.state.isFadingIn());
    const float next = m.frame().alpha;
    // One frame multiplies alpha by exp(-dt / tau). A fade that restarted from 1 would miss this
    // value, as from is below 1.
    EXPECT_NEAR (next, from * std::exp (-(float) kFrame / GateWindowState::kFadeOutTau), 1e-5f);
}

TEST (GateWindowState, FullScreenCloseWaitsForTheExit)
{
    Machine m;
    m.state.beginOpen();
    m.framesUntil ([] (const GateFadeStep& s) { return s.alpha >= 1.0f; });
    EXPECT_EQ (m.state.requestClose (true), GateCloseAction::leaveFullscreen);
    EXPECT_EQ (m.state.requestClose (true), GateCloseAction::none) << "a second request must not re-enter full screen";
    // A whole second of frames passes at full alpha: the fade waits for fullscreenExited, however
    // long the exit takes.
    for (int i = 0; i < 60; ++i)
        EXPECT_EQ (m.frame().alpha, 1.0f);
    EXPECT_FALSE (m.state.isCloseStalled()) << "leaving full screen is not a stalled fade";

    m.state.fullscreenExited();
    EXPECT_FALSE (m.state.isLeavingFullscreen());
    EXPECT_TRUE (m.state.isFadingOut());
    // The same 16 frames as a windowed close, counted from the exit and not from the request.
    EXPECT_EQ (m.framesUntil ([] (const GateFadeStep& s) { return s.step == GateFrameStep::postClose; }), 16);
}

TEST (GateWindowState, LeavingFullScreenOtherwiseChangesNothing)
{
    Machine m;
    m.state.beginOpen();
    // No close was requested, so this exit must not start one.
    m.state.fullscreenExited();
    EXPECT_TRUE (m.state.isFadingIn());
    EXPECT_FALSE (m.state.isFadingOut());
}

TEST (GateWindowState, AStaleCloseBlockLeavesAReopenedWindowAlone)
{
    Machine m;
    m.state.beginOpen();
    m.state.requestClose (false);
    const auto posted = m.framesUntil ([] (const GateFadeStep& s) { return s.step == GateFrameStep::postClose; });
    // framesUntil gives -1 if the close was never posted, which would make the rest meaningless.
    ASSERT_GT (posted, 0);
    // The number of the first opening, kept to play the part of a close block that runs late.
    const auto oldGeneration = m.state.getGeneration();
    ASSERT_TRUE (m.state.finishClose (oldGeneration));

    m.state.beginOpen();
    EXPECT_FALSE (m.state.finishClose (oldGeneration)) << "fading in";
    m.state.requestClose (false);
    // The window is fading out again, so only the differing generation can turn the old block away
    // here.
    EXPECT_FALSE (m.state.finishClose (oldGeneration)) << "fading out, but a later opening";
    EXPECT_TRUE (m.state.isOpen());
}

TEST (GateWindowState, AToggleDuringFadeOutKeepsTheFade)
{
    Machine m;
    m.state.beginOpen();
    m.state.requestClose (false);
    m.frame();
    const float a = m.state.getAlpha();
    // The repeated request answers fadeOut again but neither reopens the window nor restarts the
    // fade, so alpha stays where the last frame left it.
    EXPECT_EQ (m.state.requestClose (false), GateCloseAction::fadeOut);
    EXPECT_TRUE (m.state.isOpen());
    EXPECT_EQ (m.state.getAlpha(), a);
}

TEST (GateWindowState, TheMessageThreadEndsACloseNoFrameMoves)
{
    Machine m;
    m.state.beginOpen();
    m.frame();
    m.state.requestClose (false);
    // The last frame before the pause; the stall time is measured from here.
    m.frame();
    // The window stops drawing (iconified): no frame moves the fade.
    m.clock.now += 0.49;
    EXPECT_FALSE (m.state.isCloseStalled());
    // Together 0.51 seconds without a frame. The limit lies between this and the 0.49 that passed
    // above.
    m.clock.now += 0.02;
    ASSERT_TRUE (m.state.isCloseStalled());
    EXPECT_TRUE (m.state.finishClose (m.state.getGeneration()));
    EXPECT_FALSE (m.state.isOpen());

    m.state.beginOpen(); // and The Gate opens again
    EXPECT_TRUE (m.state.isFadingIn());
    EXPECT_FALSE (m.state.isCloseStalled());
}

TEST (GateWindowState, RunningFramesKeepACloseFromStalling)
{
    Machine m;
    m.state.beginOpen();
    m.state.requestClose (false);
    for (int i = 0; i < 15; ++i)
    {
        m.frame();
        EXPECT_FALSE (m.state.isCloseStalled());
    }
    // The request is now 0.25 + 0.3 = 0.55 seconds old, but the last frame only 0.3. Time since
    // the request alone must not count as a stall.
    m.clock.now += 0.3;
    EXPECT_FALSE (m.state.isCloseStalled());
}

TEST (GateWindowState, TeardownClosesFromEveryState)
{
    // clang-format off
    const struct { const char* name; void (*to) (Machine&); } states[] = {
        { "fading in",           [] (Machine& m) { m.state.beginOpen(); m.frame(); } },
        { "shown",               [] (Machine& m) { m.state.beginOpen(); m.framesUntil ([] (const GateFadeStep& s) { return s.alpha == 1.0f; }); } },
        { "leaving full screen", [] (Machine& m) { m.state.beginOpen(); m.state.requestClose (true); } },
        { "fading out",          [] (Machine& m) { m.state.beginOpen(); m.state.requestClose (false); m.frame(); } },
    };
    // clang-format on
    for (const auto& c : states)
    {
        // A new machine for each row, so no state carries over from the one before.
        Machine m;
        c.to (m);
        ASSERT_TRUE (m.state.isOpen()) << c.name;
        m.state.closeNow();
        // closeNow has to clear all the phases at once, without a fade or a posted block.
        EXPECT_FALSE (m.state.isOpen() || m.state.isFadingIn() || m.state.isFadingOut() || m.state.isLeavingFullscreen()) << c.name;
        EXPECT_EQ (m.frame().step, GateFrameStep::skip) << c.name;
        m.state.beginOpen(); // a later opening starts afresh
        EXPECT_TRUE (m.state.isFadingIn()) << c.name;
        EXPECT_EQ (m.state.requestClose (false), GateCloseAction::fadeOut) << c.name;
    }
}
} // namespace
} // namespace lumenoid
