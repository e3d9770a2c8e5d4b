// The shared floor under the windows (layers/common/logic): the frequency axis and the dB map.
#include "layers/common/logic/FrequencyAxis.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumenoid
{
namespace
{
TEST (FrequencyAxis, EndsAreTwentyHertzAndTwentyKilohertz)
{
    EXPECT_EQ (FrequencyAxis::hzAt (0.0f), 20.0f);
    EXPECT_EQ (FrequencyAxis::hzAt (0.0), 20.0);
    EXPECT_NEAR (FrequencyAxis::hzAt (1.0), 20000.0, 1e-9);
    EXPECT_EQ (FrequencyAxis::positionOf (20.0), 0.0);
    EXPECT_NEAR (FrequencyAxis::positionOf (20000.0), 1.0, 1e-12);
    EXPECT_NEAR (FrequencyAxis::positionOf (632.455532), 0.5, 1e-6); // 20 * sqrt (1000)
}

TEST (FrequencyAxis, BelowTwentyHertzSitsAtTheStartAboveIsNotLimited)
{
    EXPECT_EQ (FrequencyAxis::positionOf (10.0f), 0.0f);
    EXPECT_EQ (FrequencyAxis::positionOf (0.0), 0.0);
    EXPECT_EQ (FrequencyAxis::positionOf (-5.0), 0.0);
    EXPECT_NEAR (FrequencyAxis::positionOf (200000.0), 4.0 / 3.0, 1e-12);
    EXPECT_NEAR (FrequencyAxis::decadesOf (2000.0f), 2.0f, 1e-6f);
}

TEST (FrequencyAxis, EachPrecisionComputesAsItsFormula)
{
    // Callers keep their numbers bit for bit: the float map is the float formula, not a rounded double.
    for (float p : { 0.1f, 0.37f, 0.5f, 0.93f })
    {
        EXPECT_EQ (FrequencyAxis::hzAt (p), 20.0f * std::pow (1000.0f, p));
        const float hz = FrequencyAxis::hzAt (p);
        EXPECT_EQ (FrequencyAxis::positionOf (hz), std::log10 (std::max (hz, 20.0f) / 20.0f) / 3.0f);
    }
}

TEST (DecibelMap, AmplitudeAndDbRoundTripAndHoldTheFloor)
{
    EXPECT_EQ (dbOfAmplitude (1.0f, 1.0e-6f), 0.0f);
    EXPECT_NEAR (dbOfAmplitude (0.1f, 1.0e-6f), -20.0f, 1e-5f);
    EXPECT_NEAR (dbOfAmplitude (0.0f, 1.0e-6f), -120.0f, 1e-4f);
    EXPECT_NEAR (dbOfAmplitude (-3.0f, 1.0e-6f), -120.0f, 1e-4f);
    EXPECT_NEAR (amplitudeOfDb (-6.0206f), 0.5f, 1e-5f);
    EXPECT_NEAR (amplitudeOfDb (dbOfAmplitude (0.25f, 1.0e-6f)), 0.25f, 1e-6f);
}
} // namespace
} // namespace lumenoid
