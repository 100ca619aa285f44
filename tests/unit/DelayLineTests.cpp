#include "AllocationCounter.h"

#include "engine/DelayLine.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
using Types = ::testing::Types<juce::dsp::DelayLineInterpolationTypes::None, juce::dsp::DelayLineInterpolationTypes::Linear,
                               juce::dsp::DelayLineInterpolationTypes::Thiran>;

template <typename Interpolation>
class DelayLineTest : public ::testing::Test {};

TYPED_TEST_SUITE (DelayLineTest, Types);

// The engine's line against JUCE's on two channels: delays that change every sample, stay put for
// a while (the skipped recomputation) or come back to an earlier value, pushes before and after the
// pops, a shrink and a growth of the room, and a reset. Every output must be the same bit for bit.
TYPED_TEST (DelayLineTest, MatchesJuceDelayLineBitForBit)
{
    DelayLine<TypeParam> line (50);
    juce::dsp::DelayLine<float, TypeParam> reference (50);
    const juce::dsp::ProcessSpec spec { 48000.0, 64, 2 };
    line.prepare (spec);
    reference.prepare (spec);

    std::mt19937 generator (1234);
    std::uniform_real_distribution<float> signal (-1.0f, 1.0f);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    auto run = [&] (int samples, bool pushFirst, float lowest, float highest, int holdFor)
    {
        float d = lowest;

        for (int n = 0; n < samples; ++n)
        {
            if (n % holdFor == 0)
                d = lowest + (highest - lowest) * unit (generator);

            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = signal (generator);

                if (pushFirst)
                {
                    line.pushSample (ch, x);
                    reference.pushSample (ch, x);
                }

                const float expected = reference.popSample (ch, ch == 0 ? d : -1.0f);
                ASSERT_EQ (line.popSample (ch, ch == 0 ? d : -1.0f), expected) << "sample " << n << ", channel " << ch;

                if (! pushFirst)
                {
                    line.pushSample (ch, x);
                    reference.pushSample (ch, x);
                }
            }

            ASSERT_EQ (line.getDelay(), reference.getDelay());
        }
    };

    run (500, false, 1.0f, 40.0f, 1);
    run (500, false, 2.0f, 50.0f, 37);
    run (300, true, 0.0f, 3.0f, 5);

    line.setMaximumDelayInSamples (20);
    reference.setMaximumDelayInSamples (20);
    EXPECT_EQ (line.getMaximumDelayInSamples(), reference.getMaximumDelayInSamples());
    run (400, false, 1.0f, 20.0f, 3);

    line.setMaximumDelayInSamples (1);
    reference.setMaximumDelayInSamples (1);
    EXPECT_EQ (line.getMaximumDelayInSamples(), 3) << "room for at least four samples";
    run (100, false, 0.0f, 3.0f, 2);

    line.setMaximumDelayInSamples (3000);
    reference.setMaximumDelayInSamples (3000);
    run (4000, false, 100.0f, 2900.0f, 700);

    line.reset();
    reference.reset();
    run (3000, true, 0.5f, 2999.0f, 11);

    // A delay set on its own and then read with -1, as the tanks' plain auxiliary line does.
    line.setDelay (17.25f);
    reference.setDelay (17.25f);
    run (200, false, -1.0f, -1.0f, 1000);
}
// Room reserved after prepare lets the line grow later without a heap call, and the line delays
// as one that never reserved: the same maximum, the same cleared samples, the same outputs.
TYPED_TEST (DelayLineTest, ReservedRoomGrowsWithoutAHeapCall)
{
    const juce::dsp::ProcessSpec spec { 48000.0, 64, 2 };
    DelayLine<TypeParam> reserved (50), plain (50);
    reserved.prepare (spec);
    plain.prepare (spec);
    reserved.reserve (3000);

    std::mt19937 generator (99);
    std::uniform_real_distribution<float> signal (-1.0f, 1.0f);

    auto compare = [&] (int samples, float delay)
    {
        for (int n = 0; n < samples; ++n)
        {
            const auto x = signal (generator);

            for (int ch = 0; ch < 2; ++ch)
            {
                reserved.pushSample (ch, x);
                plain.pushSample (ch, x);
                ASSERT_EQ (reserved.popSample (ch, delay), plain.popSample (ch, delay)) << n;
            }
        }
    };

    compare (200, 40.5f);

    for (int maximum : { 2999, 10, 1200 })
    {
        {
            ScopedAllocationCounter counter;
            reserved.setMaximumDelayInSamples (maximum);
            EXPECT_EQ (counter.count(), 0u) << maximum;
        }

        plain.setMaximumDelayInSamples (maximum);
        EXPECT_EQ (reserved.getMaximumDelayInSamples(), maximum);
        compare (400, (float) maximum * 0.7f);
    }
}

template <typename Interpolation>
class DelayLineBulkTest : public ::testing::Test {};

using UnreadTypes = ::testing::Types<juce::dsp::DelayLineInterpolationTypes::None, juce::dsp::DelayLineInterpolationTypes::Linear>;
TYPED_TEST_SUITE (DelayLineBulkTest, UnreadTypes);

// Stretches written in bulk without reads, between stretches read sample by sample, against a
// line that pushed and popped every sample: each read must be the same bit for bit, the first
// read after a bulk stretch at a delay that reaches back into it and beyond. The stretches end
// at the line's start, run past it, and run round the whole line more than once.
TYPED_TEST (DelayLineBulkTest, WritingWithoutReadingKeepsTheLineAsReadingDoes)
{
    constexpr int maximum = 99, size = maximum + 1;
    DelayLine<TypeParam> bulk (maximum), perSample (maximum);
    const juce::dsp::ProcessSpec spec { 48000.0, 512, 2 };
    bulk.prepare (spec);
    perSample.prepare (spec);

    std::mt19937 generator (77);
    std::uniform_real_distribution<float> signal (-1.0f, 1.0f);
    std::uniform_real_distribution<float> delays (0.0f, (float) maximum);

    auto read = [&] (int samples)
    {
        for (int n = 0; n < samples; ++n)
        {
            const auto d = delays (generator);

            for (int ch = 0; ch < 2; ++ch)
            {
                const auto x = signal (generator);
                bulk.pushSample (ch, x);
                perSample.pushSample (ch, x);
                ASSERT_EQ (bulk.popSample (ch, d), perSample.popSample (ch, d)) << "sample " << n << ", channel " << ch;
            }
        }
    };

    std::vector<float> stretch (3 * size + 7);

    for (const int length : { 0, 1, 30, 63, size - 1, size, size + 1, 3 * size + 7, 17 })
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            for (auto& x : stretch)
                x = signal (generator);

            bulk.pushBlockWithoutReading (ch, stretch.data(), length);

            for (int i = 0; i < length; ++i)
            {
                perSample.pushSample (ch, stretch[(size_t) i]);
                perSample.popSample (ch);
            }
        }

        read (37);
    }
}
} // namespace
