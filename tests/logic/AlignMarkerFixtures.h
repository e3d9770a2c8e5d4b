#pragma once

#include "layers/aggregator/logic/AlignMarkers.h"

namespace lumenoid::testing
{
/** A set marker at `fraction` of the plot of the logic tests' usual snapshot: 48,001 samples
    across, the left edge at sample 0, so a fraction f sits at sample f * 48,000. */
inline StoredAlignMarker markAt (float fraction, bool snapped = false, bool set = true)
{
    constexpr double kSamplesAcross = 48000.0;
    return { set, snapped, (double) fraction * kSamplesAcross };
}
} // namespace lumenoid::testing
