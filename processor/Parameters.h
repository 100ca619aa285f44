#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace Parameters
{
    // The DECAY parameter reads its 0..1 value as seconds through seven points at sixths
    // of the unit interval. Shared by the value texts and the parameter mapping.
    inline constexpr std::array<float, 7> decayBreakpoints { 0.0f, 0.16666667f, 0.33333334f, 0.5f,
                                                             0.6666667f, 0.8333333f, 1.0f };
    inline constexpr std::array<float, 7> decaySeconds { 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 15.0f, 20.0f };

    // Seconds for a DECAY value; a value outside every segment (below 0, above 1, NaN) gives 1.0.
    float decayValueToSeconds (float value) noexcept;

    // DECAY value for a number of seconds; seconds outside 0.5..20 (or NaN) give 1.0, the top of the scale.
    float decaySecondsToValue (float seconds) noexcept;

    juce::String decayText (float value, int maximumStringLength);
    float decayTextToValue (const juce::String& text);
    juce::String preDelayText (float valueMs, int maximumStringLength);
    juce::String mixText (float valuePercent, int maximumStringLength);
}
