/*
 * Compares a section of two reverb units with stand-alone units given the same settings and input,
 * by exact equality and not within a tolerance. The units keep state from sample to sample, so a
 * reference has to be fed in the same order, and with the same index inside the block, as the unit
 * it stands for. The tests cover how channels reach the units, how modulation slots fill the
 * shared buffers, and whole blocks against single samples.
 */
#include "engine/ReverbCore.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
constexpr int blockSize = 64;
constexpr int numBlocks = 48;
const juce::dsp::ProcessSpec sectionSpec { 48000.0, (juce::uint32) blockSize, 2 };

std::vector<float> noise (size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> v (length);

    for (auto& x : v)
        x = dist (rng);

    return v;
}

// A section and two stand-alone units prepared alike, so the units show what the section should do.
class SectionFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        section.prepare (sectionSpec);
        reference0.prepare (sectionSpec);
        reference1.prepare (sectionSpec);
    }

    // Runs the section over numBlocks blocks of the given channels and returns each channel's output.
    std::vector<std::vector<float>> runSection (const std::vector<std::vector<float>>& input)
    {
        // Needs at least one channel, because the output length comes from input[0], and numBlocks
        // * blockSize = 3072 samples in each, because the copy below reads that many. The section
        // is not reset between blocks, so block 1 starts from the state block 0 left.
        const auto channels = (int) input.size();
        std::vector<std::vector<float>> output (input.size(), std::vector<float> (input[0].size()));

        for (int b = 0; b < numBlocks; ++b)
        {
            juce::AudioBuffer<float> buffer (channels, blockSize);

            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom (ch, 0, input[(size_t) ch].data() + b * blockSize, blockSize);

            section.process (buffer, blockSize);

            for (int ch = 0; ch < channels; ++ch)
                std::copy_n (buffer.getReadPointer (ch), blockSize, output[(size_t) ch].begin() + b * blockSize);
        }

        return output;
    }

    ReverbSection<TankB> section;
    TankB reference0, reference1;
};

TEST_F (SectionFlow, OneChannelRunsUnitZeroOnly)
{
    const auto left = noise (numBlocks * blockSize, 1);
    const auto out = runSection ({ left });

    // i % blockSize turns the running position into the index inside the block: sample 100 is
    // index 36 of the second block.
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_EQ (out[0][i], reference0.processSample (left[i], i % blockSize, 0)) << i;

    EXPECT_EQ (section.units[1]->outputs, std::vector<float> (2, 0.0f));
}

TEST_F (SectionFlow, WithoutCrossFeedTheRightInputIsIgnored)
{
    section.crossFeedInputs = false;
    const auto left = noise (numBlocks * blockSize, 2);
    const auto right = noise (numBlocks * blockSize, 3);
    const auto out = runSection ({ left, right });

    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (out[0][i], reference0.processSample (left[i], i % blockSize, 0)) << i;
        // outputs[1] belongs to the sample processed on the line before, so this check has to
        // follow that call; one run of unit 0 supplies both channels.
        ASSERT_EQ (out[1][i], reference0.outputs[1]) << i;
    }

    EXPECT_EQ (section.units[1]->outputs, std::vector<float> (2, 0.0f));
}

TEST_F (SectionFlow, CrossFeedWithInputOnTheLeftOnly)
{
    // Unit 0 hears L, unit 1 hears -0.5 L; both outputs are raised by 1.5.
    section.crossFeedInputs = true;
    const auto left = noise (numBlocks * blockSize, 4);
    const std::vector<float> right (left.size(), 0.0f);
    const auto out = runSection ({ left, right });

    double rightEnergy = 0.0;

    for (size_t i = 0; i < left.size(); ++i)
    {
        // The factors are written out and not read from the section, so this also fixes the values
        // it starts with. With L = 0.4 and R = 0, unit 0 gets 0.4 - 0.5 * 0 = 0.4 and unit 1 gets
        // 0 - 0.5 * 0.4 = -0.2.
        ASSERT_EQ (out[0][i], 1.5f * reference0.processSample (left[i], i % blockSize, 0)) << i;
        ASSERT_EQ (out[1][i], 1.5f * reference1.processSample (-0.5f * left[i], i % blockSize, 1)) << i;
        rightEnergy += (double) out[1][i] * out[1][i];
    }

    // Two silent sides would pass the comparisons above, so the right output must be shown to
    // carry sound.
    EXPECT_GT (rightEnergy, 1.0e-3);
}

// Slots render into their destinations, a second slot on the same destination adds to the first
// and its gain scales the sum; destination 0 stays silent but is still handed to the units.
TEST (SectionSlots, RenderAccumulateAndHandOver)
{
    ReverbSection<TankB> section;
    section.prepare (sectionSpec);

    ModSlot reference0, reference1;
    reference0.prepare (sectionSpec);
    reference1.prepare (sectionSpec);

    ModSlotSettings first, second, third;
    first.rate = 3.0f;
    second.rate = 5.0f;
    second.lfoShape = 1;
    third.rate = 7.0f;
    const ModSlotSettings settings[] = { first, second, third };

    for (int k = 0; k < 3; ++k)
    {
        section.modSlots[k]->settings = settings[k];
        section.modSlots[k]->applySettings();
    }

    reference0.settings = first;
    reference0.applySettings();
    reference1.settings = second;
    reference1.applySettings();

    // Slots 0 and 1 share destination 1. Slot 2 points at destination 0 with a gain of 7, which
    // would be plain to see if it were rendered there.
    section.slotDestination = { 1, 1, 0 };
    section.slotGain = { 0.5f, 2.0f, 7.0f };
    section.modBufferUsed = { true, true, false, false, false, false };

    for (auto* unit : section.units)
    {
        // The 9 is a marker: in buffer 0 the zeros handed over have to replace it, in buffer 2 it
        // has to survive.
        std::fill (unit->modulationBuffers[0].begin(), unit->modulationBuffers[0].end(), 9.0f);
        std::fill (unit->modulationBuffers[2].begin(), unit->modulationBuffers[2].end(), 9.0f);
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    section.process (buffer, blockSize);

    std::vector<float> expected (sectionSpec.maximumBlockSize, 0.0f);
    // Builds (a * 0.5 + b) * 2, where the last argument is false to overwrite and true to add. For
    // a = 0.4 and b = 0.3 that is 0.2 + 0.3 = 0.5, then 1.0; scaling each slot by its own gain
    // alone would give 0.2 + 0.6 = 0.8.
    reference0.render (expected, nullptr, blockSize, false);
    for (int i = 0; i < blockSize; ++i)
        expected[(size_t) i] *= 0.5f;
    reference1.render (expected, nullptr, blockSize, true);
    for (int i = 0; i < blockSize; ++i)
        expected[(size_t) i] *= 2.0f;

    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (section.modBuffers[1][(size_t) i], expected[(size_t) i]) << i;

    EXPECT_NE (section.modBuffers[1][10], 0.0f);
    EXPECT_EQ (section.modBuffers[0], std::vector<float> (section.modBuffers[0].size(), 0.0f));

    for (auto* unit : section.units)
    {
        EXPECT_EQ (unit->modulationBuffers[1], section.modBuffers[1]);
        EXPECT_EQ (unit->modulationBuffers[0], section.modBuffers[0]);
        // An unused destination is not handed over.
        EXPECT_EQ (unit->modulationBuffers[2][0], 9.0f);
    }

    // The hand-over happens even for a block that leaves the section no samples.
    section.modBuffers[1].assign (section.modBuffers[1].size(), 0.25f);
    // With no samples to render, the 0.25 written by hand stays in the section's buffer, so
    // finding it in the units proves the copy itself.
    section.process (buffer, 0);

    for (auto* unit : section.units)
        EXPECT_EQ (unit->modulationBuffers[1], section.modBuffers[1]);
}
} // namespace

namespace
{
// A section and two stand-alone units run alike over blocks of noise, with the linear lines
// modulated and the size changed twice (each change starts a glide, whose control ticks move the
// delays every sixth sample). The section takes several samples at a time where it can; the
// units, fed one sample at a time, must give every output bit for bit.
template <typename Unit>
class SectionRuns : public ::testing::Test
{
protected:
    struct Case
    {
        uint64_t presetIndex;
        bool crossFeed;
    };

    static void check (const Case& c)
    {
        ReverbSection<Unit> section;
        Unit references[2];
        section.prepare (sectionSpec);

        for (auto& unit : references)
            prepareTankUnit (unit, sectionSpec);

        auto everyUnit = [&] (auto&& change)
        {
            for (auto* unit : section.units)
                change (*unit);

            for (auto& unit : references)
                change (unit);
        };

        everyUnit ([&] (Unit& u)
        {
            u.parameters.presetIndex = (decltype (u.parameters.presetIndex)) c.presetIndex;
            u.parameters.modulationActive[1] = true;
            u.applyParameterChanges();
        });

        section.crossFeedInputs = c.crossFeed;
        section.modBufferUsed[1] = true;
        const auto left = noise (numBlocks * blockSize, 11);
        const auto right = noise (numBlocks * blockSize, 12);
        double energy = 0.0;

        for (int b = 0; b < numBlocks; ++b)
        {
            // Both changes fall on block edges, at samples 384 and 1280, before the block runs, so
            // the section and the references start each glide at the same sample.
            if (b == 6 || b == 20)
                everyUnit ([b] (Unit& u)
                {
                    u.parameters.size = b == 6 ? 0.9f : 0.2f;
                    u.applyParameterChanges();
                });

            // The phase counts samples over the whole run, so the sine goes on without a jump:
            // block 0 ends at sin (3.15) and block 1 starts at sin (3.2).
            for (int i = 0; i < blockSize; ++i)
                section.modBuffers[1][(size_t) i] = std::sin (0.05f * (float) (b * blockSize + i));

            // The section hands buffer 1 to its units because modBufferUsed[1] is set; the
            // references have no section to do that and get their copy here.
            for (auto& unit : references)
                unit.modulationBuffers[1] = section.modBuffers[1];

            juce::AudioBuffer<float> buffer (2, blockSize);
            buffer.copyFrom (0, 0, left.data() + b * blockSize, blockSize);
            buffer.copyFrom (1, 0, right.data() + b * blockSize, blockSize);
            section.process (buffer, blockSize);

            for (size_t i = 0; i < (size_t) blockSize; ++i)
            {
                const auto n = (size_t) b * blockSize + i;
                float expectedLeft, expectedRight;

                if (c.crossFeed)
                {
                    // With a cross feed of 0.5, L = 0.4 and R = 0.3 give unit 0 an input of 0.25
                    // and unit 1 an input of 0.1. A regrouped formula could round differently and
                    // fail the exact comparison.
                    expectedLeft = section.crossFeedGain * references[0].processSample (left[n] - section.crossFeed * right[n], i, 0);
                    expectedRight = section.crossFeedGain * references[1].processSample (right[n] - section.crossFeed * left[n], i, 1);
                }
                else
                {
                    expectedLeft = references[0].processSample (left[n], i, 0);
                    expectedRight = references[0].outputs[1];
                }

                // A mismatch ends this case only, since ASSERT returns from check; the caller goes
                // on with the next one.
                ASSERT_EQ (buffer.getSample (0, (int) i), expectedLeft) << "left, sample " << n;
                ASSERT_EQ (buffer.getSample (1, (int) i), expectedRight) << "right, sample " << n;
                energy += (double) expectedLeft * expectedLeft;
            }
        }

        EXPECT_GT (energy, 1.0e-3) << "the units make sound";
    }
};

using UnitTypes = ::testing::Types<TankA, TankB>;
TYPED_TEST_SUITE (SectionRuns, UnitTypes);

TYPED_TEST (SectionRuns, MatchOneSampleAtATimeThroughGlidesAndModulation)
{
    for (const uint64_t preset : { 0u, 1u, 2u, 3u, 4u })
        for (const bool crossFeed : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "preset " << preset << (crossFeed ? ", cross-fed" : ", one unit"));
            TestFixture::check ({ preset, crossFeed });
        }
}
} // namespace
