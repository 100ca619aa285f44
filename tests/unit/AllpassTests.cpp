/*
 * Checks an allpass delay stage, the chains and the diffuser that run such stages in series, the
 * group that processes several chains at once, and the Householder matrix builder. A stage holds
 * length + 1 floats and a write index that cycles below the length. Many tests send the same
 * seeded noise through the tested object and through lone stages or a twin chain, then compare
 * outputs, indices and buffers, so both sides must get the same calls in the same order. Others
 * rely on an impulse or on the ratio of output to input energy.
 */
#include "engine/Allpass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
// The gain is only stored here. processSample takes its gain as an argument, so callers pass
// stage.gain themselves.
template <typename IndexType>
AllpassStage<IndexType> makeStage (IndexType length, float gain)
{
    AllpassStage<IndexType> stage;
    stage.setLength (length);
    stage.gain = gain;
    return stage;
}

// A fixed seed makes the values repeat from run to run, and equal calls return equal vectors. The
// distribution's exact output depends on the standard library, so no test should expect particular
// noise values.
std::vector<float> noise (size_t count, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> values (count);

    for (auto& v : values)
        v = distribution (generator);

    return values;
}

// Evaluates one bin of a Fourier transform directly, at a frequency given as a fraction of the
// sample rate, so 0.5 is the highest useful one. A lone 1.0 gives 0 dB. The response must have
// died away before the vector ends, or the cut-off tail shows up as ripple.
double magnitudeDbAt (const std::vector<float>& impulseResponse, double normalisedFrequency)
{
    std::complex<double> sum;
    const double w = 2.0 * juce::MathConstants<double>::pi * normalisedFrequency;

    for (size_t n = 0; n < impulseResponse.size(); ++n)
        sum += (double) impulseResponse[n] * std::polar (1.0, -w * (double) n);

    return 20.0 * std::log10 (std::abs (sum));
}

//==============================================================================
template <typename IndexType>
class AllpassStageTest : public ::testing::Test {};

using IndexTypes = ::testing::Types<uint8_t, uint16_t>;
// Both index widths in use are covered: the chains hold uint8_t stages, while the diffuser needs
// uint16_t because its lengths go beyond 255.
TYPED_TEST_SUITE (AllpassStageTest, IndexTypes);

// An unsized stage already follows the length + 1 rule, with one zero element for length 0.
TYPED_TEST (AllpassStageTest, NewStageIsUnsizedWithHalfGain)
{
    const AllpassStage<TypeParam> stage;
    EXPECT_EQ (stage.buffer, std::vector<float> (1, 0.0f));
    EXPECT_EQ (stage.length, 0);
    EXPECT_EQ (stage.gain, 0.5f);
    EXPECT_EQ (stage.writeIndex, 0);
}

TYPED_TEST (AllpassStageTest, ImpulseRecirculatesScaledByMinusGain)
{
    auto stage = makeStage<TypeParam> (3, 0.5f);
    ASSERT_EQ (stage.buffer.size(), 4u);

    // With gain g the impulse comes out at once as g = 0.5, returns after 3 samples as 1 - g * g =
    // 0.75, and is multiplied by -g on every later pass: -0.375, then 0.1875.
    const float expected[] = { 0.5f, 0.0f, 0.0f, 0.75f, 0.0f, 0.0f, -0.375f, 0.0f, 0.0f, 0.1875f };

    for (size_t n = 0; n < std::size (expected); ++n)
        EXPECT_FLOAT_EQ (stage.processSample (n == 0 ? 1.0f : 0.0f, stage.gain), expected[n]) << "sample " << n;

    EXPECT_EQ (stage.buffer[3], 0.0f) << "the element past the length is never touched";
}

// The argument differs from the stored gain of 0.5 on purpose. If processSample used the stored
// one, the first output would be 0.5 and the third 0.75 instead of -0.25 and 0.9375.
TYPED_TEST (AllpassStageTest, UsesTheGainItIsGiven)
{
    auto stage = makeStage<TypeParam> (2, 0.5f);
    EXPECT_FLOAT_EQ (stage.processSample (1.0f, -0.25f), -0.25f);
    EXPECT_FLOAT_EQ (stage.processSample (0.0f, -0.25f), 0.0f);
    EXPECT_FLOAT_EQ (stage.processSample (0.0f, -0.25f), 1.0f - 0.0625f);
}

TEST (AllpassStage, IndexCyclesThroughTheLength)
{
    auto small = makeStage<uint8_t> (200, 0.5f);
    auto large = makeStage<uint16_t> (611, 0.5f);

    // 1227 samples take the long stage twice round its 611 elements and the short one six times
    // round its 200, with a few steps more, so several wraps of each index are seen.
    for (int n = 0; n < 2 * 611 + 5; ++n)
    {
        ASSERT_EQ (small.writeIndex, n % 200) << n;
        ASSERT_EQ (large.writeIndex, n % 611) << n;
        small.processSample (0.1f, small.gain);
        large.processSample (0.1f, large.gain);
    }
}

TEST (AllpassStage, LongestEightBitLengthsStayInsideTheBuffer)
{
    // 255 + 1 must not wrap to an empty buffer.
    for (const uint8_t length : { uint8_t { 254 }, uint8_t { 255 } })
    {
        auto stage = makeStage<uint8_t> (length, 0.5f);
        EXPECT_EQ (stage.buffer.size(), (size_t) length + 1);

        float delayed = 0.0f;

        // The loop makes length + 1 calls. The last one reads the impulse back for the first time,
        // as 1 - 0.5 * 0.5, and leaves the index one past its wrap to 0.
        for (int n = 0; n <= length; ++n)
            delayed = stage.processSample (n == 0 ? 1.0f : 0.0f, stage.gain);

        EXPECT_FLOAT_EQ (delayed, 0.75f) << "first recirculation after " << (int) length << " samples";
        EXPECT_EQ (stage.writeIndex, 1);
    }
}

TEST (AllpassStage, ShrinkingWrapsTheIndexAndKeepsRunning)
{
    auto stage = makeStage<uint8_t> (200, 0.7f);
    const auto input = noise (150, 11);

    for (float x : input)
        stage.processSample (x, stage.gain);

    ASSERT_EQ (stage.writeIndex, 150);
    // Copied before the shrink, because setLength has to keep the front of the memory: 60 + 1
    // elements, all but the last of which stay in use.
    const std::vector<float> kept (stage.buffer.begin(), stage.buffer.begin() + 61);

    stage.setLength (60);
    // Index 150 would lie outside the shorter memory, so it is reduced to 150 % 60 = 30. The
    // silent run that follows proves that it then cycles below 60.
    EXPECT_EQ (stage.writeIndex, 150 % 60);
    EXPECT_EQ (stage.buffer.size(), 61u);
    EXPECT_EQ (stage.buffer, kept);

    for (int n = 0; n < 500; ++n)
    {
        const float y = stage.processSample (0.0f, stage.gain);
        ASSERT_LT (stage.writeIndex, 60);
        ASSERT_TRUE (std::isfinite (y));
    }
}

// Growing from 10 to 20 takes the buffer from 11 to 21 elements. Index 7 is valid for both lengths
// and stays, and elements 11 to 20 must be zero so that no stray sound is read from them.
TEST (AllpassStage, GrowingKeepsTheIndexAndZeroesNewSamples)
{
    auto stage = makeStage<uint16_t> (10, 0.5f);

    for (int n = 0; n < 7; ++n)
        stage.processSample (1.0f, stage.gain);

    stage.setLength (20);
    EXPECT_EQ (stage.writeIndex, 7);
    EXPECT_EQ (stage.buffer.size(), 21u);

    for (size_t k = 11; k < 21; ++k)
        EXPECT_EQ (stage.buffer[k], 0.0f) << k;
}

//==============================================================================
TEST (AllpassChain, StartsEmpty)
{
    AllpassChain chain;
    EXPECT_EQ (chain.stageLength, 4);
    EXPECT_EQ (chain.gain, 0.0f);
    EXPECT_TRUE (chain.stages.empty());
    EXPECT_EQ (chain.processSample (0.3f), 0.3f) << "an empty chain passes through";
}

TEST (AllpassChain, ResizeKeepsLeadingStagesAndAppendsNewOnes)
{
    AllpassChain chain;
    chain.resize (3);
    chain.setStageLength (9);
    chain.setGain (0.3f);

    for (float x : noise (5, 12))
        chain.processSample (x);

    // Taken after five samples of noise, so the comparison below would notice if the stage were
    // rebuilt or cleared by a resize.
    const auto first = chain.bufferOf (0);

    chain.resize (2);
    ASSERT_EQ (chain.stages.size(), 2u);
    EXPECT_EQ (chain.bufferOf (0), first) << "a kept stage keeps its memory";

    chain.resize (4);
    ASSERT_EQ (chain.stages.size(), 4u);
    EXPECT_EQ (chain.stages[1].length, 9);
    EXPECT_EQ (chain.stages[1].gain, 0.3f);
    EXPECT_EQ (chain.writeIndexOf (1), 5);

    // Appended stages do not take over the chain's length or gain: they start at length 0 and gain
    // 0.5. After growing a chain, setStageLength and setGain must be called again to bring them in
    // line.
    for (size_t k = 2; k < 4; ++k)
    {
        EXPECT_EQ (chain.stages[k].length, 0) << k;
        EXPECT_EQ (chain.stages[k].gain, 0.5f) << k;
        EXPECT_EQ (chain.writeIndexOf (k), 0) << k;
        EXPECT_EQ (chain.bufferOf (k), std::vector<float> (1, 0.0f)) << k;
    }

    chain.setStageLength (5);
    EXPECT_EQ (chain.stageLength, 5);

    for (size_t k = 0; k < chain.numStages(); ++k)
    {
        EXPECT_EQ (chain.stages[k].length, 5);
        EXPECT_EQ (chain.bufferOf (k).size(), 6u);
    }

    EXPECT_EQ (chain.writeIndexOf (0), 0) << "index 5 wrapped into length 5";
    EXPECT_EQ (chain.writeIndexOf (3), 0);
}

// Stages that were added to a running chain keep their own index, so after growing and
// changing lengths the chain still does what lone stages would do, sample for sample.
TEST (AllpassChain, MatchesLoneStagesThroughResizesAndLengthChanges)
{
    AllpassChain chain;
    std::vector<AllpassStage<uint8_t>> reference;

    // The three helpers change the chain and the plain vector of stages alike. A step applied to
    // one side alone would make the comparisons in run fail.
    auto resizeBoth = [&] (size_t count)
    {
        chain.resize (count);
        reference.resize (count);
    };

    auto lengthBoth = [&] (uint8_t length)
    {
        chain.setStageLength (length);
        for (auto& stage : reference)
            stage.setLength (length);
    };

    auto gainBoth = [&] (float g)
    {
        chain.setGain (g);
        for (auto& stage : reference)
            stage.gain = g;
    };

    auto run = [&] (size_t count, unsigned seed)
    {
        for (float x : noise (count, seed))
        {
            float expected = x;
            for (auto& stage : reference)
                expected = stage.processSample (expected, stage.gain);
            // Exact equality is intended: the chain has to do the same float operations in the
            // same order as the lone stages. A failing ASSERT here returns from the lambda only,
            // so the remaining steps of the test still run.
            ASSERT_EQ (chain.processSample (x), expected);
        }

        for (size_t k = 0; k < reference.size(); ++k)
        {
            ASSERT_EQ (chain.writeIndexOf (k), reference[k].writeIndex) << k;
            ASSERT_EQ (chain.bufferOf (k), reference[k].buffer) << k;
        }
    };

    // After 29 samples at length 11 the first three stages stand at index 29 % 11 = 7, while the
    // three added next begin at 0. One index shared by the whole chain would therefore fail in the
    // second run.
    resizeBoth (3);
    lengthBoth (11);
    gainBoth (0.55f);
    run (29, 1);
    resizeBoth (6);
    lengthBoth (11);
    gainBoth (-0.35f);
    run (17, 2);
    lengthBoth (4);
    run (9, 3);
    lengthBoth (23);
    run (40, 4);
    resizeBoth (2);
    run (5, 5);
    // No gain is set after this growth, so the three new stages run at their default of 0.5 beside
    // two at -0.35. This covers a chain with mixed gains.
    resizeBoth (5);
    lengthBoth (7);
    run (33, 6);
}

// Chains run together give what each gives on its own, whatever their stage counts.
TEST (AllpassChain, ChainsRunTogetherMatchTheirOwnRuns)
{
    // The counts include an empty chain and a single stage, are unsorted, and differ between all
    // chains, so the group cannot rely on equal or ordered stage counts.
    const size_t counts[] = { 17, 0, 25, 31, 3, 26, 1 };
    const uint8_t lengths[] = { 9, 4, 31, 22, 5, 36, 2 };
    constexpr size_t n = std::size (counts);

    AllpassChain together[n], alone[n];
    AllpassChainGroup group;

    for (size_t c = 0; c < n; ++c)
    {
        for (auto* chain : { &together[c], &alone[c] })
        {
            chain->resize (counts[c]);
            chain->setStageLength (lengths[c]);
            chain->setGain (0.1f * (float) c - 0.3f);
        }
    }

    // One sample for each of the 7 chains makes a step, interleaved by chain, which gives 1200
    // steps. The chain that loses stages does so at step 600.
    const auto input = noise (3 * n * 400, 7);

    for (size_t i = 0; i < input.size(); i += n)
    {
        float values[n];

        for (size_t c = 0; c < n; ++c)
            values[c] = input[i + c];

        // A chain that loses stages half way through must not run the old count.
        if (i == n * 600)
            for (auto* chain : { &together[2], &alone[2] })
                chain->resize (12);

        // The set changes now and then: the order is rebuilt for it, and kept while it stays.
        group.clear();
        // The last chain takes part for 25 steps and is left out for the next 25: in at steps 0 to
        // 24, out at 25 to 49, in again at 50.
        const bool withLast = (i / n) % 50 < 25;

        // The group refers to values[c] itself: process() reads the input from there and leaves
        // the chain's output in the same place.
        for (size_t c = 0; c < (withLast ? n : n - 1); ++c)
            group.add (together[c], values[c]);

        group.process();

        // A chain left out of the group still has to get its sample, or it would fall 25 samples
        // behind its twin in every such stretch.
        if (! withLast)
            values[n - 1] = together[n - 1].processSample (values[n - 1]);

        for (size_t c = 0; c < n; ++c)
            ASSERT_EQ (values[c], alone[c].processSample (input[i + c])) << "chain " << c << " at " << i;
    }
}

// The chain remembers 1.7 as given, while each stage gets it limited to the range -1 to 1, here
// 1.0. Values inside the range, and the limits themselves, pass unchanged.
TEST (AllpassChain, GainIsLimitedPerStageButStoredAsGiven)
{
    struct Case { float given, perStage; };
    const Case cases[] = { { 1.7f, 1.0f }, { -3.0f, -1.0f }, { 0.35f, 0.35f }, { -1.0f, -1.0f }, { 0.0f, 0.0f } };

    AllpassChain chain;
    chain.resize (3);

    for (const auto& c : cases)
    {
        chain.setGain (c.given);
        EXPECT_EQ (chain.gain, c.given);

        for (const auto& stage : chain.stages)
            EXPECT_EQ (stage.gain, c.perStage) << c.given;
    }
}

TEST (AllpassChain, RunsStagesInSeriesWithTheirOwnGains)
{
    AllpassChain chain;
    chain.resize (3);
    chain.setStageLength (7);
    chain.setGain (0.6f);
    // Set after setGain, which writes the gain of every stage and would overwrite this one. The
    // odd gain in the middle shows that each stage uses its own.
    chain.stages[1].gain = -0.4f;

    auto a = makeStage<uint8_t> (7, 0.6f);
    auto b = makeStage<uint8_t> (7, -0.4f);
    auto c = makeStage<uint8_t> (7, 0.6f);

    for (float x : noise (300, 3))
    {
        const float expected = c.processSample (b.processSample (a.processSample (x, a.gain), b.gain), c.gain);
        ASSERT_FLOAT_EQ (chain.processSample (x), expected);
    }
}

TEST (AllpassChain, IsFlatInMagnitudeAndKeepsEnergy)
{
    AllpassChain chain;
    chain.resize (12);
    chain.setStageLength (23);
    chain.setGain (0.7f);

    // The longest decay must fit: each pass of 23 samples scales a stage's echo by 0.7, and 32768
    // samples hold over 1400 passes, so next to nothing is cut off.
    std::vector<float> impulseResponse (1 << 15);

    for (size_t n = 0; n < impulseResponse.size(); ++n)
        impulseResponse[n] = chain.processSample (n == 0 ? 1.0f : 0.0f);

    std::mt19937 generator (20240611);
    std::uniform_real_distribution<double> frequency (0.0, 0.5);

    for (int k = 0; k < 200; ++k)
    {
        const double f = frequency (generator);
        ASSERT_NEAR (magnitudeDbAt (impulseResponse, f), 0.0, 0.001) << "at " << f << " of the rate";
    }

    // Starts the energy measurement from silent memory, so that no output energy comes from the
    // impulse run.
    chain.clear();
    const auto input = noise (4000, 5);
    double inputEnergy = 0.0, outputEnergy = 0.0;

    for (size_t n = 0; n < 60000; ++n)
    {
        // After 4000 samples of noise come 56000 zeros, which let the stored energy ring out.
        // Stopping with the input would leave part of it in the buffers and the ratio below 1.
        const float x = n < input.size() ? input[n] : 0.0f;
        const float y = chain.processSample (x);
        inputEnergy += (double) x * x;
        outputEnergy += (double) y * y;
    }

    EXPECT_NEAR (outputEnergy / inputEnergy, 1.0, 1.0e-4);
}

TEST (AllpassChain, ShrunkChainKeepsRunning)
{
    AllpassChain chain;
    chain.resize (4);
    chain.setStageLength (200);
    chain.setGain (0.5f);

    for (float x : noise (180, 8))
        chain.processSample (x);

    // 180 samples at length 200 leave every index at 180 with no wrap yet. The new length reduces
    // it to 180 % 31 = 25, and the first 32 elements still hold noise.
    chain.setStageLength (31);

    for (size_t k = 0; k < chain.numStages(); ++k)
    {
        EXPECT_EQ (chain.writeIndexOf (k), 180 % 31);
        EXPECT_EQ (chain.bufferOf (k).size(), 32u);
    }

    double energy = 0.0;

    for (int n = 0; n < 20000; ++n)
    {
        const float y = chain.processSample (0.0f);
        ASSERT_TRUE (std::isfinite (y));
        energy += (double) y * y;

        for (size_t k = 0; k < chain.numStages(); ++k)
            ASSERT_LT (chain.writeIndexOf (k), 31);
    }

    EXPECT_GT (energy, 0.0) << "the kept history still rings out";
}

// Clearing zeroes the memory only. Lengths, gains and the index, here 13 % 5 = 3, stay as they
// were, so the chain can go on without being set up again.
TEST (AllpassChain, ClearSilencesButKeepsSettings)
{
    AllpassChain chain;
    chain.resize (2);
    chain.setStageLength (5);
    chain.setGain (0.8f);

    for (float x : noise (13, 4))
        chain.processSample (x);

    chain.clear();

    for (size_t k = 0; k < chain.numStages(); ++k)
    {
        EXPECT_EQ (chain.stages[k].length, 5);
        EXPECT_EQ (chain.stages[k].gain, 0.8f);
        EXPECT_EQ (chain.writeIndexOf (k), 13 % 5);
        EXPECT_EQ (chain.bufferOf (k), std::vector<float> (6, 0.0f));
    }

    for (int n = 0; n < 50; ++n)
        ASSERT_EQ (chain.processSample (0.0f), 0.0f) << "state was not cleared";
}

//==============================================================================
TEST (AllpassDiffuser, StartsWithEightUnsizedStages)
{
    // Before prepare is called there are no scaled lengths and each stage has length 0, though the
    // gain of 0.625 is already set in all eight.
    const AllpassDiffuser diffuser;
    EXPECT_EQ (diffuser.sampleRate, 44100.0f);
    EXPECT_EQ (diffuser.baseLengths, (std::vector<int32_t> { 126, 180, 269, 444, 151, 205, 245, 405 }));
    EXPECT_TRUE (diffuser.scaledLengths.empty());
    EXPECT_EQ (diffuser.numStages, 8u);
    EXPECT_EQ (diffuser.gain, 0.625f);
    ASSERT_EQ (diffuser.stages.size(), 8u);

    for (size_t k = 0; k < diffuser.stages.size(); ++k)
    {
        EXPECT_EQ (diffuser.stages[k].length, 0);
        EXPECT_EQ (diffuser.stages[k].gain, 0.625f);
        EXPECT_EQ (diffuser.bufferOf (k), std::vector<float> (1, 0.0f));
    }
}

// The base lengths apply at 32000 Hz and scale with the rate, and the fraction is dropped, not
// rounded: 444 * 44100 / 32000 = 611.9 gives 611. The scaled float keeps its fraction, while the
// stage gets the whole number.
TEST (AllpassDiffuser, ScalesLengthsToTheRate)
{
    struct Case { float rate; std::vector<int> lengths; };
    const Case cases[] = {
        { 32000.0f, { 126, 180, 269, 444, 151, 205, 245, 405 } },
        { 44100.0f, { 173, 248, 370, 611, 208, 282, 337, 558 } },
        { 48000.0f, { 189, 270, 403, 666, 226, 307, 367, 607 } },
        { 14700.0f, { 57, 82, 123, 203, 69, 94, 112, 186 } },
    };

    for (const auto& c : cases)
    {
        AllpassDiffuser diffuser;
        diffuser.prepare (c.rate);
        EXPECT_EQ (diffuser.sampleRate, c.rate);
        ASSERT_EQ (diffuser.scaledLengths.size(), 8u);

        for (size_t k = 0; k < 8; ++k)
        {
            EXPECT_FLOAT_EQ (diffuser.scaledLengths[k], (float) diffuser.baseLengths[k] * c.rate / 32000.0f);
            EXPECT_EQ (diffuser.stages[k].length, c.lengths[k]) << c.rate << " Hz, stage " << k;
            EXPECT_EQ (diffuser.bufferOf (k).size(), (size_t) c.lengths[k] + 1) << c.rate << " Hz, stage " << k;
        }
    }
}

TEST (AllpassDiffuser, StageThreeDelaysBy611At44100)
{
    AllpassDiffuser diffuser;
    diffuser.prepare (44100.0f);
    ASSERT_EQ (diffuser.bufferOf (3).size(), 612u);

    // With gain 0 stages 0 to 2 are plain delays of 173 + 248 + 370 samples in front of stage 3.
    diffuser.stages[0].gain = diffuser.stages[1].gain = diffuser.stages[2].gain = 0.0f;
    // Makes stage 3 the last active one, so its output is the diffuser's output, with no later
    // stage to smear the echo.
    diffuser.setNumStages (4);
    constexpr size_t arrival = 173 + 248 + 370;

    std::vector<float> response;
    for (size_t n = 0; n < arrival + 620; ++n)
        response.push_back (diffuser.processSample (n == 0 ? 1.0f : 0.0f));

    for (size_t n = 0; n < arrival; ++n)
        ASSERT_EQ (response[n], 0.0f) << n;

    EXPECT_FLOAT_EQ (response[arrival], 0.625f);

    for (size_t n = arrival + 1; n < arrival + 611; ++n)
        ASSERT_EQ (response[n], 0.0f) << n;

    // The echo must come exactly 611 samples after the direct sound, at 1 - 0.390625 = 0.609375. A
    // length rounded up to 612 would leave a zero here.
    EXPECT_FLOAT_EQ (response[arrival + 611], 1.0f - 0.625f * 0.625f);
}

// Requests above the eight existing stages are cut to 8, so 12 gives 8. Zero is allowed and turns
// the diffuser into a pass-through.
TEST (AllpassDiffuser, NumStagesIsLimitedToTheStages)
{
    struct Case { size_t requested, expected; };
    const Case cases[] = { { 12, 8 }, { 8, 8 }, { 5, 5 }, { 0, 0 } };

    AllpassDiffuser diffuser;

    for (const auto& c : cases)
    {
        diffuser.setNumStages (c.requested);
        EXPECT_EQ (diffuser.numStages, c.expected) << c.requested;
    }
}

TEST (AllpassDiffuser, RunsOnlyTheActiveStages)
{
    AllpassDiffuser diffuser;
    diffuser.prepare (44100.0f);
    diffuser.setNumStages (5);

    std::vector<AllpassStage<uint16_t>> reference (5);

    for (size_t k = 0; k < 5; ++k)
    {
        // Lengths and gains are copied from the prepared diffuser, so the reference depends on the
        // stage count and order but not on how the lengths were scaled.
        reference[k].setLength (diffuser.stages[k].length);
        reference[k].gain = diffuser.stages[k].gain;
    }

    for (float x : noise (2000, 9))
    {
        float expected = x;

        for (size_t k = 0; k < 5; ++k)
            expected = reference[k].processSample (expected, reference[k].gain);

        ASSERT_FLOAT_EQ (diffuser.processSample (x), expected);
    }

    // Stages 5 to 7 must not even be fed: an index that had moved or a non-zero element would show
    // that they ran with their output thrown away.
    for (size_t k = 5; k < 8; ++k)
    {
        EXPECT_EQ (diffuser.stages[k].writeIndex, 0) << k;
        EXPECT_EQ (diffuser.bufferOf (k), std::vector<float> (diffuser.bufferOf (k).size(), 0.0f)) << k;
    }

    diffuser.setNumStages (0);

    for (float x : { 0.25f, -1.0f, 0.0f, 3.5f })
        EXPECT_EQ (diffuser.processSample (x), x);
}

TEST (AllpassDiffuser, KeepsEnergy)
{
    AllpassDiffuser diffuser;
    // The low rate gives short delays, at most 203 samples, so the 197000 zeros after the noise
    // span over 900 passes of the longest stage and drain the memory.
    diffuser.prepare (14700.0f);

    const auto input = noise (3000, 17);
    double inputEnergy = 0.0, outputEnergy = 0.0;

    for (size_t n = 0; n < 200000; ++n)
    {
        const float x = n < input.size() ? input[n] : 0.0f;
        const float y = diffuser.processSample (x);
        inputEnergy += (double) x * x;
        outputEnergy += (double) y * y;
    }

    EXPECT_NEAR (outputEnergy / inputEnergy, 1.0, 1.0e-4);
}

TEST (AllpassDiffuser, PreparingAtALowerRateKeepsRunning)
{
    AllpassDiffuser diffuser;
    diffuser.prepare (48000.0f);

    for (float x : noise (650, 21))
        diffuser.processSample (x);

    diffuser.prepare (14700.0f);
    const int oldLengths[] = { 189, 270, 403, 666, 226, 307, 367, 607 };
    const int newLengths[] = { 57, 82, 123, 203, 69, 94, 112, 186 };

    for (size_t k = 0; k < 8; ++k)
    {
        const auto& stage = diffuser.stages[k];
        EXPECT_EQ (stage.length, newLengths[k]);
        // The index wraps first at the old length and then at the new one. Stage 0 goes from 650 %
        // 189 = 83 to 83 % 57 = 26; stage 3 had not wrapped at 666 and goes from 650 to 41.
        EXPECT_EQ (stage.writeIndex, (650 % oldLengths[k]) % newLengths[k]) << "stage " << k;
    }

    for (int n = 0; n < 5000; ++n)
    {
        ASSERT_TRUE (std::isfinite (diffuser.processSample (0.0f)));

        for (const auto& stage : diffuser.stages)
            ASSERT_LT (stage.writeIndex, stage.length);
    }
}

TEST (AllpassDiffuser, ClearSilencesButKeepsLengthsAndIndices)
{
    AllpassDiffuser diffuser;
    // At 32000 Hz the scale is 1, so the lengths equal the base lengths. All of them exceed 100,
    // which leaves every index at 100 after the noise.
    diffuser.prepare (32000.0f);

    for (float x : noise (100, 2))
        diffuser.processSample (x);

    diffuser.clear();

    for (size_t k = 0; k < 8; ++k)
    {
        const auto& stage = diffuser.stages[k];
        EXPECT_EQ (stage.length, diffuser.baseLengths[k]);
        EXPECT_EQ (stage.writeIndex, 100 % diffuser.baseLengths[k]);
        EXPECT_EQ (diffuser.bufferOf (k), std::vector<float> ((size_t) stage.length + 1, 0.0f));
    }

    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ (diffuser.processSample (0.0f), 0.0f) << "state was not cleared";
}

//==============================================================================
TEST (HouseholderMatrix, EntriesForSmallSizes)
{
    struct Case { size_t n; float diagonal, offDiagonal; };
    // The entries are 1 - 2 / n on the diagonal and -2 / n elsewhere; for n = 5 that is 0.6 and
    // -0.4.
    const Case cases[] = { { 2, 0.0f, -1.0f }, { 3, 1.0f / 3.0f, -2.0f / 3.0f }, { 4, 0.5f, -0.5f }, { 5, 0.6f, -0.4f } };

    for (const auto& c : cases)
    {
        // Starts with the wrong shape and with nines in it, so the builder has to resize both
        // dimensions and overwrite old entries.
        std::vector<std::vector<float>> matrix (7, std::vector<float> (2, 9.0f));
        makeHouseholderMatrix (matrix, c.n);
        ASSERT_EQ (matrix.size(), c.n);

        for (size_t i = 0; i < c.n; ++i)
        {
            ASSERT_EQ (matrix[i].size(), c.n);

            for (size_t j = 0; j < c.n; ++j)
                EXPECT_FLOAT_EQ (matrix[i][j], i == j ? c.diagonal : c.offDiagonal) << c.n << ": " << i << ", " << j;
        }
    }
}

TEST (HouseholderMatrix, IsOrthogonalAndKeepsEnergy)
{
    std::mt19937 generator (77);
    std::normal_distribution<float> distribution;

    for (size_t n : { 2u, 3u, 4u, 5u, 8u })
    {
        std::vector<std::vector<float>> matrix;
        makeHouseholderMatrix (matrix, n);

        // Rows of an orthogonal matrix have length 1 and are at right angles. For n = 4 a row with
        // itself gives 4 * 0.25 = 1, and two different rows give -0.25 - 0.25 + 0.25 + 0.25 = 0.
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
            {
                double dot = 0.0;

                for (size_t k = 0; k < n; ++k)
                    dot += (double) matrix[i][k] * matrix[j][k];

                EXPECT_NEAR (dot, i == j ? 1.0 : 0.0, 1.0e-6) << n << ": " << i << ", " << j;
            }

        for (int trial = 0; trial < 20; ++trial)
        {
            std::vector<float> x (n);

            for (auto& v : x)
                v = distribution (generator);

            double inEnergy = 0.0, outEnergy = 0.0;

            for (size_t j = 0; j < n; ++j)
            {
                double y = 0.0;

                // Sums down column j. The matrix is symmetric, so going along row j would give the
                // same output.
                for (size_t k = 0; k < n; ++k)
                    y += (double) matrix[k][j] * x[k];

                inEnergy += (double) x[j] * x[j];
                outEnergy += y * y;
            }

            EXPECT_NEAR (outEnergy / inEnergy, 1.0, 1.0e-6) << n;
        }
    }
}

// For n = 1 the diagonal formula gives 1 - 2 = -1: the single line is inverted but keeps its
// energy.
TEST (HouseholderMatrix, SingleLineIsItsReflection)
{
    std::vector<std::vector<float>> matrix;
    makeHouseholderMatrix (matrix, 1);
    ASSERT_EQ (matrix.size(), 1u);
    EXPECT_EQ (matrix[0], std::vector<float> { -1.0f });
}
} // namespace

// Runs of four samples through a group give what the chains give one sample at a time, also where
// a run crosses the end of a chain's memory or a chain is shorter than the run, and mixed with
// single samples that shift the position.
TEST (AllpassChainGroup, RunsOfFourMatchSingleSamples)
{
    const size_t counts[] = { 12, 30, 0, 7, 19, 5, 9, 3 };
    // Lengths 1, 2 and 3 are shorter than a run, so within one run these stages must read back
    // samples written earlier in that same run.
    const uint8_t lengths[] = { 4, 9, 6, 5, 37, 1, 2, 3 };
    constexpr size_t n = std::size (counts);
    constexpr size_t run = AllpassChainGroup::runLength;

    AllpassChain grouped[n], alone[n];
    AllpassChainGroup group;

    for (size_t c = 0; c < n; ++c)
        for (auto* chain : { &grouped[c], &alone[c] })
        {
            chain->resize (counts[c]);
            chain->setStageLength (lengths[c]);
            chain->setGain (0.7f - 0.2f * (float) c);
        }

    const auto input = noise (n * 3000, 31);
    size_t i = 0, runs = 0;

    while (i + n * run <= input.size())
    {
        float values[n];
        // The group refers to the values array, which is a new local in each pass of the loop, so
        // it must be emptied and filled again before every use.
        group.clear();

        for (size_t c = 0; c < n; ++c)
            group.add (grouped[c], values[c]);

        // Every seventh step is a single sample, so the runs start at every position.
        if (i / n % 7 == 3)
        {
            // The position i / n goes 0, 4, 8, 12, 16, 20, 24, and 24 % 7 is 3, so that step
            // advances by one sample and the next run starts at 25.
            for (size_t c = 0; c < n; ++c)
                values[c] = input[i + c];

            group.process();

            for (size_t c = 0; c < n; ++c)
                ASSERT_EQ (values[c], alone[c].processSample (input[i + c])) << "chain " << c << " at " << i;

            i += n;
            continue;
        }

        for (size_t r = 0; r < run; ++r)
        {
            for (size_t c = 0; c < n; ++c)
                values[c] = input[i + r * n + c];

            // Stores the current values as sample r of the run. This must happen before the next r
            // refills the same array.
            group.keepRunSample (r);
        }

        group.processRun();
        ++runs;

        for (size_t r = 0; r < run; ++r)
        {
            // Brings the outputs for sample r back into values, the reverse of keepRunSample, and
            // is valid once processRun has worked on all four samples.
            group.restoreRunSample (r);

            for (size_t c = 0; c < n; ++c)
                ASSERT_EQ (values[c], alone[c].processSample (input[i + r * n + c])) << "chain " << c << " at " << i << " + " << r;
        }

        i += run * n;
    }

    // Guards against a loop that hardly uses runs. 21 samples hold five runs and one single step,
    // so 3000 samples per chain give about 714 runs.
    EXPECT_GT (runs, 500u);

    // Equal outputs could still hide a difference that has yet to be read from memory, so the
    // final indices and buffers are compared too.
    for (size_t c = 0; c < n; ++c)
        for (size_t k = 0; k < counts[c]; ++k)
        {
            ASSERT_EQ (grouped[c].writeIndexOf (k), alone[c].writeIndexOf (k)) << c;
            ASSERT_EQ (grouped[c].bufferOf (k), alone[c].bufferOf (k)) << c;
        }
}
