/*
 * Checks the text and conversion functions for decay, pre-delay and mix on their own, then the
 * seven host parameters built around them. The first tests call the functions directly with plain
 * values and need no processor. The ParameterLayout tests build a Processor and look its
 * parameters up by index, so the order of the list is part of what they check; the last one
 * reaches the same text functions through the host-facing parameters.
 */
#include "processor/Parameters.h"
#include "processor/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
struct ValueText
{
    float value;
    const char* text;
};

TEST (DecayText, ShowsSecondsWithOneDecimal)
{
    // Values between table points are interpolated: 0.75 is halfway from 2/3 (10 s) to 5/6 (15 s),
    // and 0.999 gives 19.97, shown as 20.0. Values outside 0 to 1 and NaN aren't clamped but show
    // 1.0.
    const ValueText cases[] = {
        { 0.33f, "2.0" }, { 0.0f, "0.5" }, { 1.0f / 6.0f, "1.0" }, { 0.5f, "5.0" },
        { 0.75f, "12.5" }, { 0.999f, "20.0" }, { 1.0f, "20.0" },
        { -0.1f, "1.0" }, { 1.5f, "1.0" }, { std::numeric_limits<float>::quiet_NaN(), "1.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Parameters::decayText (c.value, 0), c.text) << c.value;
}

TEST (DecayText, IsNeverCut)
{
    // The length limit of 2 is ignored here, whereas the pre-delay and mix functions cut their
    // numbers to it.
    EXPECT_EQ (Parameters::decayText (0.75f, 2), "12.5");
}

TEST (DecayText, DefaultIsNearly198Seconds)
{
    EXPECT_NEAR (Parameters::decayValueToSeconds (0.33f), 1.98f, 1.0e-5f);
}

TEST (DecayTextParser, InvertsTheSecondsTable)
{
    struct TextValue { const char* text; float value; };
    // Seconds above the range give 1.0, and so do those below 0.5 and text that isn't a number; a
    // time that is too short doesn't go to 0.0.
    const TextValue cases[] = {
        { "2", 0.33333334f }, { "5", 0.5f }, { "15", 0.8333333f }, { "20", 1.0f }, { "0.5", 0.0f },
        { "25", 1.0f }, { "0.3", 1.0f }, { "abc", 1.0f }, { "", 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (Parameters::decayTextToValue (c.text), c.value) << c.text;

    EXPECT_NEAR (Parameters::decayTextToValue ("1.98"), 0.33f, 1.0e-6f);
}

TEST (DecayTextParser, RoundTripsEveryStep)
{
    for (int i = 0; i <= 1000; ++i)
    {
        // 1000 steps match the parameter's 0.001 interval, and dividing i avoids the drift of
        // adding 0.001 repeatedly.
        const auto v = (float) i / 1000.0f;
        EXPECT_NEAR (Parameters::decaySecondsToValue (Parameters::decayValueToSeconds (v)), v, 2.0e-6f) << v;
    }
}

TEST (PreDelayText, OffOrOneDecimalCutToLength)
{
    struct Case { float value; int maxLength; const char* text; };
    // A limit of 0 or -1 means no limit, while 3 cuts 250.0 to 250. OFF is exempt, even from a
    // limit of 2.
    const Case cases[] = {
        { 0.0f, 0, "OFF" }, { 0.0f, 2, "OFF" }, { 12.34f, 0, "12.3" }, { 250.0f, 0, "250.0" },
        { 250.0f, 3, "250" }, { 0.1f, 0, "0.1" }, { 250.0f, -1, "250.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Parameters::preDelayText (c.value, c.maxLength), c.text) << c.value << " / " << c.maxLength;

    // The expected text comes from juce::String itself, so the test doesn't depend on how the
    // platform spells NaN.
    EXPECT_EQ (Parameters::preDelayText (std::numeric_limits<float>::quiet_NaN(), 0),
               juce::String (std::numeric_limits<float>::quiet_NaN(), 1));
}

TEST (MixText, DryWetOrOneDecimalCutToLength)
{
    struct Case { float value; int maxLength; const char* text; };
    // The words are chosen from the exact value, before rounding: 99.96 shows 100.0, not WET.
    const Case cases[] = {
        { 0.0f, 0, "DRY" }, { 100.0f, 0, "WET" }, { 50.0f, 0, "50.0" }, { 0.1f, 0, "0.1" },
        { 50.0f, 2, "50" }, { 0.0f, 2, "DRY" }, { 100.0f, 2, "WET" }, { 99.96f, 0, "100.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Parameters::mixText (c.value, c.maxLength), c.text) << c.value << " / " << c.maxLength;
}

class ParameterLayout : public ::testing::Test
{
protected:
    Processor processor;

    juce::RangedAudioParameter& param (int index)
    {
        return *processor.parameters.getParameter (processor.paramIDs[index]);
    }
};

TEST_F (ParameterLayout, SevenParametersInIndexOrderWithVersionHintOne)
{
    const auto& all = processor.getParameters();
    ASSERT_EQ (all.size(), 7);

    const char* names[] = { "decay time", "pre-delay", "mix", "input", "character", "mod", "on" };

    for (int i = 0; i < 7; ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), processor.paramIDs[i]);
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getName (100), names[i]);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getLabel(), "");
    }
}

TEST_F (ParameterLayout, ClassesRangesAndDefaults)
{
    struct FloatCase { int index; float start, end, interval, skew, defaultValue; };
    // Indices 3, 5 and 6 are left out because they are a choice and two switches, checked further
    // down.
    const FloatCase floats[] = {
        { 0, 0.0f, 1.0f, 0.001f, 1.0f, 0.33f },
        { 1, 0.0f, 250.0f, 0.1f, 0.75f, 0.0f },
        { 2, 0.0f, 100.0f, 0.1f, 1.0f, 100.0f },
        { 4, -10.0f, 10.0f, 0.01f, 1.0f, 0.0f },
    };

    for (const auto& c : floats)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (&param (c.index));
        ASSERT_NE (p, nullptr) << c.index;
        EXPECT_EQ (p->range.start, c.start);
        EXPECT_EQ (p->range.end, c.end);
        EXPECT_EQ (p->range.interval, c.interval);
        EXPECT_EQ (p->range.skew, c.skew);
        EXPECT_FALSE (p->range.symmetricSkew);
        // getDefaultValue is private in AudioParameterFloat, hence the cast to the base class. It
        // returns a normalised value, so CHARACTER's 0 comes back as 0.5 and needs converting.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()), c.defaultValue);
        EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue (processor.paramIDs[c.index])->load(), c.defaultValue);
    }

    auto* in = dynamic_cast<juce::AudioParameterChoice*> (&param (3));
    ASSERT_NE (in, nullptr);
    EXPECT_EQ (in->choices, juce::StringArray ({ "mono", "stereo" }));
    EXPECT_EQ (in->getIndex(), 0);
    EXPECT_EQ (in->getCurrentValueAsText(), "mono");
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (in)->getValueForText ("stereo"), 1.0f);

    auto* mod = dynamic_cast<juce::AudioParameterBool*> (&param (5));
    auto* on = dynamic_cast<juce::AudioParameterBool*> (&param (6));
    ASSERT_NE (mod, nullptr);
    ASSERT_NE (on, nullptr);
    EXPECT_FALSE (mod->get());
    EXPECT_TRUE (on->get());
}

TEST_F (ParameterLayout, HostTextsGoThroughTheTextFunctions)
{
    EXPECT_EQ (param (0).getCurrentValueAsText(), "2.0");
    EXPECT_EQ (param (1).getCurrentValueAsText(), "OFF");
    EXPECT_EQ (param (2).getCurrentValueAsText(), "WET");
    EXPECT_EQ (param (4).getCurrentValueAsText(), "0.00");
    EXPECT_EQ (param (2).getText (param (2).convertTo0to1 (50.0f), 2), "50");
    // The parser returns 0.33333, which the parameter then snaps to its 0.001 interval.
    EXPECT_NEAR (param (0).getValueForText ("2"), 0.333f, 1.0e-6f);
    EXPECT_EQ (param (0).getValueForText ("0.3"), 1.0f);

    // PREDELAYMS' skew: a normalised position p stands for 250 * p^(1/0.75) ms.
    EXPECT_NEAR (param (1).convertFrom0to1 (0.5f), 250.0f * std::pow (0.5f, 1.0f / 0.75f), 0.05f);
}
} // namespace
