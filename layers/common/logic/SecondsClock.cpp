/*
 * Converts JUCE's high-resolution millisecond counter to seconds, keeping the fraction.
 */
#include "layers/common/logic/SecondsClock.h"

#include <juce_core/juce_core.h>

namespace lumenoid
{
double layerClockSeconds() noexcept { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }
} // namespace lumenoid
