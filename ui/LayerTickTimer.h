#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace lumenoid
{
/** The 16 ms animation timer of a layer window ticked on the message thread (the Cube's and the
    Vectorscope's): it calls `tick` on every callback. [message thread] */
class LayerTickTimer : public juce::Timer
{
public:
    static constexpr int kIntervalMs = 16;

    explicit LayerTickTimer (std::function<void()> onTick) : tick (std::move (onTick)) {}

    /** Starts (or restarts the countdown of) the 16 ms timer. */
    void start() { startTimer (kIntervalMs); }

    void timerCallback() override { tick(); }

private:
    std::function<void()> tick;
};
} // namespace lumenoid
