#pragma once

#include "engine/AllpassChain.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

// Machinery both tank unit types share: how they decide that a setting changed, how they count
// samples for their control-rate work and how long their size glide lasts.
namespace TankCommon
{
// Equal when the difference is within float epsilon of the larger of the two signed values, or
// below the smallest normal float. The signed maximum is deliberate: settings are never negative.
inline bool floatsEqual (float newValue, float previousValue) noexcept
{
    const float difference = std::abs (newValue - previousValue);
    const float larger = newValue > previousValue ? newValue : previousValue;
    return difference <= larger * FLT_EPSILON || difference < FLT_MIN;
}

inline bool floatChanged (float newValue, float previousValue) noexcept
{
    return ! floatsEqual (newValue, previousValue);
}

// Advances a control-rate counter that runs 0 .. period; true (and back to 0) on every
// (period + 1)-th call, so period 5 makes the control work due every sixth sample.
inline bool controlTickDue (int32_t& counter, int32_t period) noexcept
{
    if (counter < period)
    {
        ++counter;
        return false;
    }

    counter = 0;
    return true;
}

// Samples from the one just begun up to, not including, the next control tick while a glide runs;
// a run of samples through the loops may start at a tick but not cross one.
inline size_t samplesBeforeNextTick (int32_t counter, int32_t period) noexcept
{
    return (size_t) (period - counter) + 1;
}

// The samples of a run that a delay line fed at the run's end can serve: its reads of the run must
// all be samples written before the run, so the run is shorter than the delay's whole samples (one
// less for a Thiran line, which may read a sample nearer). At least 1; 0 for a short or odd delay.
inline size_t samplesServedByDelay (float shortestDelay) noexcept
{
    return shortestDelay >= 2.0f && shortestDelay < 1.0e6f ? (size_t) shortestDelay - 1 : 0;
}

// One sample through a tank unit by its three parts: the input path, the line reads with the
// chains, and the rest of the loops; returns the unit's output for the channel.
template <typename Unit>
float processOneSample (Unit& unit, float input, size_t sampleIndex, int channel) noexcept
{
    unit.processInputPath (&input, 1);

    AllpassChainGroup group;
    unit.beginLoopSample (0, sampleIndex, group);
    group.process();
    unit.endLoopSample (0);

    return unit.outputs[(size_t) channel];
}

// Glide length in steps after a prepare: one step per sample for 0.1 s.
inline int32_t glideStepsAfterPrepare (float sampleRate) noexcept
{
    return (int32_t) std::floor (0.1 * (double) sampleRate);
}

// Glide length in steps after a reinitialisation: one step per control tick for about 0.1 s.
// The quotient is taken in float, the product with the float constant 0.1 in double.
inline int32_t glideStepsAfterReinitialise (float sampleRate, int32_t controlPeriod) noexcept
{
    const float ticksPerSecond = sampleRate / (float) controlPeriod;
    return (int32_t) std::floor ((double) ticksPerSecond * (double) 0.1f);
}
} // namespace TankCommon
