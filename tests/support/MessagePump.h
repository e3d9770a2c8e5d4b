#pragma once

#include <juce_events/juce_events.h>

namespace lumenoid::testing
{
/** Runs the message loop for `ms` milliseconds, so that posted messages, timers and async calls
    get their turn. To wait for something, prefer waitFor (support/WaitFor.h), which stops as soon
    as it has happened and fails saying what it waited for. [message thread] */
inline void pumpMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace lumenoid::testing
