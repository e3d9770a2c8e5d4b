#pragma once

#include <functional>

namespace lumenoid
{
/** A clock in seconds, read afresh on every call. Windows take one so that tests can drive
    their animation with a clock of their own. */
using SecondsClock = std::function<double()>;

/** The layer windows' clock: juce::Time::getMillisecondCounterHiRes() / 1000. [any thread] */
double layerClockSeconds() noexcept;
} // namespace lumenoid
