#pragma once

#include "platform/GpuFailureNotice.h"
#include "platform/GpuView.h"
#include "support/MessagePump.h"
#include "ui/Look.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <string>

namespace lumenoid::testing
{
/** How long a test waits for something a window does on its own threads (a GL context, shaders,
    frames): generous for a loaded 2-core machine under AddressSanitizer. */
constexpr int kWindowWaitMs = 60000;

/** Runs the message loop until `done` returns true or `timeoutMs` passes. The result names what
    was waited for when the limit passed, so that ASSERT_TRUE (waitFor (...)) fails saying it.
    [message thread] */
inline ::testing::AssertionResult waitFor (const std::string& what, const std::function<bool()>& done, int timeoutMs = kWindowWaitMs)
{
    const auto start = juce::Time::getMillisecondCounter();
    const auto end = start + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        pumpMessages (5);
    if (done())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited " << (juce::Time::getMillisecondCounter() - start) << " ms for " << what
                                         << " and it did not happen";
}

/** Waits until the view's frame thread answered its start(): success when it has its GL context,
    failure (naming the reason) when it has none, or when no answer came within the limit. */
inline ::testing::AssertionResult waitForGpu (GpuView* view, int timeoutMs = kWindowWaitMs)
{
    if (view == nullptr)
        return ::testing::AssertionFailure() << "there is no GPU view to wait for";
    auto answered = waitFor (
        "the frame thread's GL context", [view] { return view->hasGpu() || view->hasFailed(); }, timeoutMs);
    if (! answered)
        return answered;
    if (view->hasFailed())
        return ::testing::AssertionFailure() << "the frame thread found no GL context: " << view->getFailure();
    return ::testing::AssertionSuccess();
}

/** Waits until the view has its GL context and has drawn `frames` more frames than when called
    (at least one): the window is on screen with its pipelines in place. */
inline ::testing::AssertionResult waitForFrames (GpuView* view, std::uint64_t frames = 1, int timeoutMs = kWindowWaitMs)
{
    auto gpu = waitForGpu (view, timeoutMs);
    if (! gpu)
        return gpu;
    const auto target = view->getFramesDrawn() + (frames > 0 ? frames : 1);
    return waitFor (
        "frame " + std::to_string (target) + " to be drawn", [view, target] { return view->getFramesDrawn() >= target; }, timeoutMs);
}

/** The notice a window that cannot draw shows over its GPU area; null when there is none. */
inline GpuFailureNotice* failureNoticeOf (GpuView* view)
{
    if (view == nullptr)
        return nullptr;
    for (auto* child : view->getArea().getChildren())
        if (auto* notice = dynamic_cast<GpuFailureNotice*> (child))
            return notice;
    return nullptr;
}

/** Success when the view's window says `text` in its body: the notice is there, showing, covers
    the GPU area, and its pixels show the panel background with text inked in the shared amber. */
inline ::testing::AssertionResult showsFailureInItsBody (GpuView* view, const juce::String& text)
{
    auto* notice = failureNoticeOf (view);
    if (notice == nullptr)
        return ::testing::AssertionFailure() << "the window shows no failure notice";
    if (notice->getText() != text)
        return ::testing::AssertionFailure() << "the notice says \"" << notice->getText() << "\", not \"" << text << "\"";
    if (! notice->isShowing() || notice->getBounds() != view->getArea().getLocalBounds())
        return ::testing::AssertionFailure() << "the notice does not show over the whole GPU area";
    const auto picture = notice->createComponentSnapshot (notice->getLocalBounds(), false, 1.0f);
    int inked = 0;
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
        {
            const auto c = picture.getPixelAt (x, y);
            inked += c.getRed() > 0x80 && c.getGreen() > 0x60 && c.getBlue() < 0x80 ? 1 : 0; // amber ink
        }
    const auto corner = picture.getPixelAt (2, 2).getARGB() | 0xff000000u;
    if (corner != Look::kBackground)
        return ::testing::AssertionFailure() << "the notice's background is " << std::hex << corner << ", not the panel background";
    if (inked < 40)
        return ::testing::AssertionFailure() << "only " << inked << " pixels of text are inked";
    return ::testing::AssertionSuccess() << inked << " pixels of text";
}
} // namespace lumenoid::testing
