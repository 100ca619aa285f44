/*
 * Checks the TankCommon helpers with fixed tables of inputs and expected results. Float comparison
 * and its negation are run over the same pairs, so the two must disagree on each one. The tick
 * test carries one counter through successive calls, while the glide test compares step counts at
 * several sample rates.
 */
#include "engine/TankCommon.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace
{
struct FloatPair
{
    float newValue;
    float previousValue;
    bool equal;
};

TEST (TankCommonFloats, EqualWithinEpsilonOfTheLargerSignedValue)
{
    const FloatPair cases[] = {
        { 4.0f, 4.0f, true },
        { 0.5f, std::nextafter (0.5f, 1.0f), true },             // one ulp apart
        { 0.5f, 0.5f + 2.0f * 0.5f * FLT_EPSILON, false },        // two ulps apart
        { 0.0f, 0.0f, true },
        { 0.0f, -0.0f, true },
        { 0.0f, FLT_MIN * 0.5f, true },                           // below the smallest normal
        { 0.0f, FLT_MIN, false },
        { 0.7f, 0.5f, false },
        { 0.5f, -1.0f, false },                                   // never-applied marker
        { -1.0f, std::nextafter (-1.0f, 0.0f), false },           // signed maximum is negative
        { -1.0f, -1.0f, true },
    };

    for (const auto& c : cases)
    {
        // Argument order matches the table; a failure prints both values but not the row index.
        EXPECT_EQ (TankCommon::floatsEqual (c.newValue, c.previousValue), c.equal)
            << c.newValue << " vs " << c.previousValue;
        EXPECT_EQ (TankCommon::floatChanged (c.newValue, c.previousValue), ! c.equal);
    }
}

TEST (TankCommonControlTick, DueOnEverySixthCallWithPeriodFive)
{
    // The counter belongs to the caller and must persist between calls, since the schedule lives
    // in it.
    int32_t counter = 0;
    int due[13] = {};

    for (int i = 0; i < 13; ++i)
        due[i] = TankCommon::controlTickDue (counter, 5) ? 1 : 0;

    // Calls 5 and 11 are due: five calls pass between them, so the spacing is period plus one.
    const int expected[13] = { 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0 };
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ (due[i], expected[i]) << "call " << i;

    // Call 11 restarted the count, and call 12 advanced it once.
    EXPECT_EQ (counter, 1);
}

struct GlideCase
{
    float sampleRate;
    int32_t afterPrepare;
    int32_t afterReinitialise;
};

TEST (TankCommonGlide, StepCountsForCommonRates)
{
    // Expected steps are a tenth of the rate, then a fifth of that: 44100 gives 4410, then 882.
    const GlideCase cases[] = {
        { 44100.0f, 4410, 882 },
        { 48000.0f, 4800, 960 },
        { 14700.0f, 1470, 294 },
        { 22050.0f, 2205, 441 },
        { 16000.0f, 1600, 320 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (TankCommon::glideStepsAfterPrepare (c.sampleRate), c.afterPrepare) << c.sampleRate;
        EXPECT_EQ (TankCommon::glideStepsAfterReinitialise (c.sampleRate, 5), c.afterReinitialise) << c.sampleRate;
    }
}
} // namespace
