#pragma once

#include <cfloat>
#include <cmath>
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
