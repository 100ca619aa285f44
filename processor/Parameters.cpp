/*
 * Turns parameter values into display text, turns typed decay text back into a value, and builds
 * the layout the parameter tree is made from. The layout hands the text functions to the
 * parameters, so a displayed decay follows the same curve as the engine mapping. The decay
 * conversions run through one table of seconds in opposite directions and keep no state.
 */
#include "processor/Parameters.h"
#include "processor/Processor.h"

namespace Parameters
{
namespace
{
    // The limit cuts characters and does not round: 12.5 at a limit of 3 becomes "12.". A limit of
    // 0 or less leaves the text whole.
    juce::String oneDecimalText (float value, int maximumStringLength)
    {
        juce::String text (value, 1);

        if (maximumStringLength > 0 && text.length() > maximumStringLength)
            text = text.substring (0, maximumStringLength);

        return text;
    }
}

float decayValueToSeconds (float value) noexcept
{
    for (size_t k = 0; k + 1 < decayBreakpoints.size(); ++k)
    {
        const auto lo = decayBreakpoints[k];
        const auto hi = decayBreakpoints[k + 1];

        // Both ends count as inside, since neighbouring segments agree at their shared point. The
        // default 0.33 falls in the second segment and gives about 0.98 x 1 s + 1 s = 1.98 s,
        // shown as 2.0.
        if (lo <= value && value <= hi)
            return (value - lo) * (decaySeconds[k + 1] - decaySeconds[k]) / (hi - lo) + decaySeconds[k];
    }

    return 1.0f;
}

float decaySecondsToValue (float seconds) noexcept
{
    for (size_t k = 0; k + 1 < decaySeconds.size(); ++k)
    {
        const auto sLo = decaySeconds[k];
        const auto sHi = decaySeconds[k + 1];

        if (sLo <= seconds && seconds <= sHi)
        {
            // The breakpoints are even sixths, so the index alone gives the segment's ends: 7.5 s
            // lies halfway between 5 and 10 s and gives about 0.583.
            const auto lo = (float) k / 6.0f;
            const auto hi = ((float) k + 1.0f) / 6.0f;
            return (seconds - sLo) * (hi - lo) / (sHi - sLo) + lo;
        }
    }

    return 1.0f;
}

juce::String decayText (float value, int)
{
    return juce::String (decayValueToSeconds (value), 1);
}

float decayTextToValue (const juce::String& text)
{
    return decaySecondsToValue ((float) text.getDoubleValue());
}

juce::String preDelayText (float valueMs, int maximumStringLength)
{
    if (valueMs == 0.0f)
        return "OFF";

    return oneDecimalText (valueMs, maximumStringLength);
}

juce::String mixText (float valuePercent, int maximumStringLength)
{
    if (valuePercent == 0.0f)
        return "DRY";

    if (valuePercent == 100.0f)
        return "WET";

    return oneDecimalText (valuePercent, maximumStringLength);
}
} // namespace Parameters

// Ids are taken from paramIDs by index, and updateEngineParameters reads the raw values by the
// same indices, so both must keep one order.
juce::AudioProcessorValueTreeState::ParameterLayout Processor::createParameters()
{
    using Range = juce::NormalisableRange<float>;
    using FloatAttributes = juce::AudioParameterFloatAttributes;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { paramIDs[0], 1 }, "decay time", Range (0.0f, 1.0f, 0.001f, 1.0f), 0.33f,
        FloatAttributes().withStringFromValueFunction (Parameters::decayText)
                         .withValueFromStringFunction (Parameters::decayTextToValue)));

    // The skew below 1 gives short delays more of the control's travel: its midpoint is 250 x
    // 0.5^(1/0.75), about 99 ms.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { paramIDs[1], 1 }, "pre-delay", Range (0.0f, 250.0f, 0.1f, 0.75f), 0.0f,
        FloatAttributes().withStringFromValueFunction (Parameters::preDelayText)));

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { paramIDs[2], 1 }, "mix", Range (0.0f, 100.0f, 0.1f, 1.0f), 100.0f,
        FloatAttributes().withStringFromValueFunction (Parameters::mixText)));

    layout.add (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { paramIDs[3], 1 }, "input", juce::StringArray { "mono", "stereo" }, 0));

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { paramIDs[4], 1 }, "character", Range (-10.0f, 10.0f, 0.01f, 1.0f), 0.0f));

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { paramIDs[5], 1 }, "mod", false));

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { paramIDs[6], 1 }, "on", true));

    return layout;
}
