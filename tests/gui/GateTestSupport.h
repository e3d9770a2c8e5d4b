#pragma once

#include "PlatformTestSupport.h"

#include "layers/gate/GateLauncher.h"
#include "layers/gate/view/GateWindowController.h"

#include <gtest/gtest.h>

namespace lumenoid::testing
{
/** A test of The Gate's window in this process: skipped without a display, and The Gate is taken
    down before and after (whatever the test left open). */
class GateWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            FAIL() << "no X display";
        launcher().releaseNow();
    }

    void TearDown() override
    {
        if (hasDisplay())
            launcher().releaseNow();
    }

    static GateLauncher& launcher() { return GateLauncher::get(); }
    static GateWindowController& controller() { return launcher().getController(); }

    /** Pumps until more than `moreThan` frames have been drawn in all (bounded). */
    static bool waitForFrames (std::uint64_t moreThan)
    {
        return pumpUntil ([&] { return controller().getStats().framesDrawn > moreThan; }, 10000);
    }
};
} // namespace lumenoid::testing
