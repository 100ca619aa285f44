#include "AllocationCounter.h"

#include "engine/TankA.h"
#include "engine/TankAPresets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace
{
// Sample positions are passed as n % blockLength in the longer runs, so that they stay inside the
// modulation buffers prepared for this length.
constexpr size_t blockLength = 64;

// A unit prepared like the section prepares it, then given its first parameter block like the
// mapping does.
std::unique_ptr<TankA> preparedUnit (float rate, const TankAParameters& p = {})
{
    // The parameters are in place before prepare, and the derived gains, lengths and filters are
    // read by the tests only after applyParameterChanges has run.
    auto unit = std::make_unique<TankA>();
    unit->parameters = p;
    unit->prepare (rate, { (double) rate, (juce::uint32) blockLength, 2 }, blockLength);
    unit->applyParameterChanges();
    return unit;
}

// Fixed-seed noise in -1 .. 1.
std::vector<float> noise (size_t length, int64_t seed = 1234)
{
    // The fixed seed makes every run see the same samples, so the tolerances and energy limits
    // below are reproducible.
    juce::Random random (seed);
    std::vector<float> samples (length);
    for (auto& s : samples)
        s = random.nextFloat() * 2.0f - 1.0f;
    return samples;
}

// Turns a delay ratio and a size in milliseconds into samples. Loop 4 of record 0/0 at 14700 Hz
// gives 0.180274 * 258.877 * 14700 * 0.001, about 686 samples.
float onlyLoopDelaySamples (const TankAPreset& r, size_t k, float sizeMs, float rate)
{
    return r.delayRatios[k] * sizeMs * rate * 0.001f;
}

//==============================================================================
TEST (TankAPresets, EveryLoopIsServedByExactlyOneLine)
{
    for (size_t row = 0; row < TankAPresets::rowCount; ++row)
    {
        for (size_t variant = 0; variant < TankAPresets::variantCount; ++variant)
        {
            const auto r = TankAPresets::make (row, variant);
            std::multiset<size_t> loops (r.thiranLoops.begin(), r.thiranLoops.end());
            // A multiset keeps duplicates, so a loop served by two lines fails the comparison just
            // as an unserved one does. A plain set would hide the first case.
            loops.insert (r.linearLoops.begin(), r.linearLoops.end());

            // Three and two are also the numbers of Thiran and linear lines a unit owns, and the
            // processing tests index the lists by them.
            EXPECT_EQ (r.thiranLoops.size(), 3u);
            EXPECT_EQ (r.linearLoops.size(), 2u);
            EXPECT_EQ (loops, (std::multiset<size_t> { 0, 1, 2, 3, 4 })) << row << "/" << variant;
            EXPECT_EQ (r.diffuserStageCount, 8u) << row << "/" << variant;

            for (const auto* v : { &r.delayRatios, &r.allpassGains, &r.panWeights })
                EXPECT_EQ (v->size(), 5u);
            EXPECT_EQ (r.stageCounts.size(), 5u);
            EXPECT_EQ (r.stageLengths.size(), 5u);
        }
    }
}

TEST (TankAPresets, RecordsHoldTheirTabledValues)
{
    struct Case
    {
        size_t row, variant;
        float sizeMs, auxiliaryLevelBase, parallelLevelBase, auxiliaryFeedbackBase, inputShelfDb, lastDelayRatio;
        int32_t firstStageCount;
    };

    // One line for each row and variant. The comparisons below are exact, as the values are stored
    // and not computed; a changed digit in a record has to be changed here too.
    const Case cases[] = {
        { 0, 0, 258.877f, 1.82131f, 0.0f, 0.389653f, -27.578f, 0.180274f, 19 },
        { 0, 1, 264.109f, 1.33196f, 1.4142f, 0.472618f, -25.9281f, 0.231046f, 36 },
        { 1, 0, 296.726f, 1.0f, 0.0f, 0.1f, -20.3471f, 0.234473f, 48 },
        { 1, 1, 297.784f, 1.0f, 1.0f, 0.390425f, -16.0851f, 0.178436f, 35 },
        { 2, 0, 181.629f, 1.5f, 1.0f, 0.597822f, -19.3403f, 0.322585f, 45 },
        { 2, 1, 213.939f, 0.8f, 0.0f, 0.135547f, -18.0049f, 0.253114f, 40 },
        { 3, 0, 364.953f, 1.5f, 1.0f, 0.333f, -19.0f, 0.314f, 104 },
        { 3, 1, 410.0f, 0.5f, 1.0f, 0.247965f, -16.2375f, 0.426586f, 93 },
        { 4, 0, 135.678f, 1.0f, 0.0f, 0.0f, -21.2768f, 0.531033f, 35 },
        { 4, 1, 256.641f, 0.0f, 0.0f, 0.384036f, -12.3099f, 0.463538f, 82 },
    };

    for (const auto& c : cases)
    {
        const auto r = TankAPresets::make (c.row, c.variant);
        EXPECT_EQ (r.sizeMs, c.sizeMs) << c.row << "/" << c.variant;
        EXPECT_EQ (r.auxiliaryLevelBase, c.auxiliaryLevelBase) << c.row << "/" << c.variant;
        EXPECT_EQ (r.parallelLevelBase, c.parallelLevelBase) << c.row << "/" << c.variant;
        EXPECT_EQ (r.auxiliaryFeedbackBase, c.auxiliaryFeedbackBase) << c.row << "/" << c.variant;
        EXPECT_EQ (r.inputShelfDb, c.inputShelfDb) << c.row << "/" << c.variant;
        EXPECT_EQ (r.delayRatios[4], c.lastDelayRatio) << c.row << "/" << c.variant;
        EXPECT_EQ (r.stageCounts[0], c.firstStageCount) << c.row << "/" << c.variant;
    }

    // Rows 3 carry some of the neutral values of a default record.
    const TankAPreset neutral;
    // Record 3/0 shares the allpass gains of a default record. Record 3/1 shares the first four
    // delay ratios and differs in the fifth, which the table above gives as 0.426586.
    EXPECT_EQ (TankAPresets::make (3, 0).allpassGains, neutral.allpassGains);
    const auto r31 = TankAPresets::make (3, 1);
    EXPECT_TRUE (std::equal (neutral.delayRatios.begin(), neutral.delayRatios.begin() + 4, r31.delayRatios.begin()));
    EXPECT_EQ (neutral.sizeMs, 300.0f);
    EXPECT_EQ (neutral.panWeights, (std::vector<float> { 0.0f, 1.0f, 0.0f, 1.0f, 0.5f }));
}

// Orthogonal mixing passes the loops' energy on unchanged, which leaves the decay to the loop
// gains and filters. A matrix that lost or added energy would shift every decay time or make the
// tank unstable.
TEST (TankAStructure, MixingMatricesAreOrthogonal)
{
    const TankA unit;

    for (size_t i = 0; i < TankA::numLoops; ++i)
    {
        for (size_t j = 0; j < TankA::numLoops; ++j)
        {
            // The dot product of two rows is 1 for a row with itself and 0 otherwise. For the
            // Householder matrix, 0.36 + 4 * 0.16 = 1 on the diagonal and 2 * (0.6 * -0.4) + 3 *
            // 0.16 = 0 off it.
            float mixDot = 0.0f, householderDot = 0.0f;
            for (size_t k = 0; k < TankA::numLoops; ++k)
            {
                mixDot += unit.mixMatrix[i][k] * unit.mixMatrix[j][k];
                householderDot += unit.householder[i][k] * unit.householder[j][k];
            }

            EXPECT_NEAR (mixDot, i == j ? 1.0f : 0.0f, 2.0e-5f) << i << ", " << j;
            EXPECT_NEAR (householderDot, i == j ? 1.0f : 0.0f, 1.0e-6f) << i << ", " << j;
            EXPECT_FLOAT_EQ (unit.householder[i][j], i == j ? 0.6f : -0.4f);
        }
    }
}

TEST (TankAStructure, NewUnitHasNoAppliedPreset)
{
    const TankA unit;
    // The starting markers lie outside the real settings: the records tested here have rows 0 to 4
    // and variants 0 and 1, and unitPerChannel is remembered as 0 or 1, so -1 matches neither.
    EXPECT_EQ (unit.appliedPresetIndex, 10u);
    EXPECT_EQ (unit.appliedVariant, 10u);
    EXPECT_EQ (unit.previousParameters.presetIndex, 99u);
    EXPECT_EQ (unit.previousParameters.unitPerChannel, -1);
    EXPECT_EQ (unit.chains.size(), 5u);
    EXPECT_EQ (unit.thiranDelays.size(), 3u);
    EXPECT_EQ (unit.linearDelays.size(), 2u);
    EXPECT_EQ (unit.outputs, (std::vector<float> { 0.0f, 0.0f }));
    // The auxiliary loop is marked active before any record is applied. Records without one have
    // to switch it off when they are applied.
    EXPECT_TRUE (unit.auxiliaryActive);
    EXPECT_FALSE (unit.parallelActive);
    EXPECT_EQ (unit.presets[4][1].auxiliaryLevelBase, 0.0f);
}

//==============================================================================
TEST (TankAUpdates, SizeSetsTheLoopDelays)
{
    struct Case
    {
        float size;
        float sizeMs;
    };

    // Record 0/0: 4 times its size at 0, its own size at 0.5, a ninth at 1.
    const Case cases[] = { { 0.0f, 1035.508f }, { 0.5f, 258.877f }, { 1.0f, 258.877f / 9.0f }, { 0.25f, (1035.508f + 258.877f) * 0.5f } };
    // At this rate the counts of record 0/0 need no scaling, and 0.1 s comes to 1470 samples,
    // which the glide tests build on.
    const float rate = 14700.0f;

    for (const auto& c : cases)
    {
        TankAParameters p;
        p.size = c.size;
        auto unit = preparedUnit (rate, p);
        // The default parameters select record 0/0, so its ratios are the ones to expect.
        const auto& r = unit->presets[0][0];

        for (size_t k = 0; k < TankA::numLoops; ++k)
        {
            // Between the listed points the size in milliseconds runs linearly: at 0.25 it is the
            // mean of 1035.508 and 258.877, about 647.19 ms. A larger size value gives shorter
            // loops.
            const float expected = onlyLoopDelaySamples (r, k, c.sizeMs, rate);
            EXPECT_NEAR (unit->delayLengths[k], expected, expected * 2.0e-5f) << "size " << c.size << " loop " << k;
            // Modulation may sweep a loop by 5 percent either way, so both ends have to move along
            // with the nominal length.
            EXPECT_NEAR (unit->delayLengthsLow[k], 0.95f * expected, expected * 2.0e-5f);
            EXPECT_NEAR (unit->delayLengthsHigh[k], 1.05f * expected, expected * 2.0e-5f);
        }

        // Every line keeps at least twice its longest sweep.
        for (size_t j = 0; j < 3; ++j)
            EXPECT_GT (unit->thiranDelays[j]->getMaximumDelayInSamples(), 2.0f * unit->delayLengthsHigh[r.thiranLoops[j]]);
        for (size_t j = 0; j < 2; ++j)
            EXPECT_GT (unit->linearDelays[j]->getMaximumDelayInSamples(), 2.0f * unit->delayLengthsHigh[r.linearLoops[j]]);
    }
}

// At 0.2 s the short-decay factor is 0 and loop 4 drops its own ratio altogether, running 5
// percent longer than loop 0.
TEST (TankAUpdates, ShortDecaysPullLoopFourTowardsLoopZero)
{
    TankAParameters p;
    p.decaySeconds = 0.2f;
    auto unit = preparedUnit (14700.0f, p);
    EXPECT_FLOAT_EQ (unit->shortDecayFactor, 0.0f);
    EXPECT_FLOAT_EQ (unit->delayLengths[4], 1.05f * unit->delayLengths[0]);
}

TEST (TankAUpdates, ShortDecayFactorAndGainLimits)
{
    struct Case
    {
        float decay, factor, limit;
    };

    // The factor is (decay - 0.2) / 3.8 held within 0 and 1, so 0.5 s gives 0.3 / 3.8 = 0.0789474.
    // The gain limit runs from 0.1 to 0.75 along a curve: a straight line would give 0.151 at 0.5
    // s instead of 0.1968.
    const Case cases[] = {
        { 4.0f, 1.0f, 0.75f }, { 20.0f, 1.0f, 0.75f }, { 0.5f, 0.0789474f, 0.1968f }, { 0.2f, 0.0f, 0.1f },
        { 0.05f, 0.0f, 0.1f }, // held at 0 below 0.2 s instead of going negative
    };

    for (const auto& c : cases)
    {
        TankAParameters p;
        p.decaySeconds = c.decay;
        auto unit = preparedUnit (14700.0f, p);
        const auto& r = unit->presets[0][0];

        EXPECT_NEAR (unit->shortDecayFactor, c.factor, 1.0e-6f) << c.decay;
        EXPECT_NEAR (TankA::allpassGainLimit (unit->shortDecayFactor), c.limit, 1.0e-4f) << c.decay;
        // The feedback of the auxiliary loop shrinks in proportion to the factor, so at 0.2 s and
        // below that loop does not recirculate at all.
        EXPECT_NEAR (unit->auxiliaryFeedback, c.factor * r.auxiliaryFeedbackBase, 1.0e-6f) << c.decay;

        ASSERT_EQ (unit->chainGains.size(), 5u);
        for (size_t k = 0; k < 5; ++k)
        {
            // Record gains can have either sign, so the limit applies on both sides.
            const float expected = juce::jlimit (-c.limit, c.limit, r.allpassGains[k]);
            EXPECT_NEAR (unit->chainGains[k], expected, 1.0e-4f) << c.decay << " chain " << k;
            // The computed gain must also have reached the stages, which are what the audio runs
            // through.
            EXPECT_EQ (unit->chains[k]->stages[0].gain, unit->chainGains[k]);
        }

        // Compared by magnitude: the auxiliary chain obeys the same limit, and the sign of its
        // gain is left open here.
        EXPECT_NEAR (std::abs (unit->auxiliaryChain->stages[0].gain),
                     std::min (c.limit, r.auxiliaryAllpassGain), 1.0e-4f);
    }
}

TEST (TankAUpdates, StageLengthsAndCountsFollowTheRate)
{
    struct Case
    {
        float rate;
        size_t counts[5];
        uint8_t lengths[5];
    };

    // Record 0/0: counts are given at 14700 Hz, lengths at 24000 Hz.
    const Case cases[] = {
        { 14700.0f, { 19, 43, 32, 22, 22 }, { 9, 7, 9, 9, 3 } },
        { 16000.0f, { 20, 46, 34, 23, 23 }, { 10, 8, 10, 10, 4 } },
    };

    // Scaled counts are cut down, not rounded: 19 * 16000 / 14700 = 20.68 becomes 20, and 22
    // becomes 23 although the product is 23.95.
    for (const auto& c : cases)
    {
        auto unit = preparedUnit (c.rate);
        for (size_t k = 0; k < 5; ++k)
        {
            EXPECT_EQ (unit->chains[k]->stages.size(), c.counts[k]) << c.rate << " chain " << k;
            EXPECT_EQ (unit->chains[k]->stageLength, c.lengths[k]) << c.rate << " chain " << k;
            // Each stage carries its own length besides the chain's, and a stage left at an old
            // length would detune its chain unnoticed.
            for (const auto& stage : unit->chains[k]->stages)
                ASSERT_EQ (stage.length, c.lengths[k]);
        }

        // The auxiliary chain is not scaled with the rate.
        EXPECT_EQ (unit->auxiliaryChain->stages.size(), 50u);
        EXPECT_EQ (unit->auxiliaryChain->stageLength, 6);
    }
}

// A loop of L samples is passed rate * decay / L times within the decay time. For those passes to
// come to -60 dB, a factor of 10^-3, each has to contribute 10^(-3 * L / (rate * decay)).
TEST (TankAUpdates, LoopGainLosesSixtyDecibelsInTheDecayTime)
{
    struct Case
    {
        float rate;
        double expected;
    };

    // Up to 21000 Hz the decay is stretched by 1.25; above, it is taken as it is.
    const Case cases[] = {
        { 14700.0f, 0.82864 },
        { 21000.0f, std::pow (10.0, -3.0 * 1000.0 / (21000.0 * 2.5)) },
        { 22050.0f, std::pow (10.0, -3.0 * 1000.0 / (22050.0 * 2.0)) },
    };

    for (const auto& c : cases)
    {
        auto unit = preparedUnit (c.rate);
        const auto& r = unit->presets[0][0];
        // The loop length also counts the allpass chain, as the record's stage length times its
        // stage count. Taking that share off the delay makes the whole loop exactly 1000 samples,
        // so the expected gains can be worked out by hand.
        const float chainPart = (float) (r.stageLengths[2] * r.stageCounts[2]);
        unit->delayLengths[2] = 1000.0f - chainPart;
        // Called directly, so that it works from the length just written. At 14700 Hz the 2 s are
        // stretched to 2.5 s: 10^(-3000 / 36750) = 0.82864.
        unit->updateDecayGains (2.0f);

        EXPECT_FLOAT_EQ (unit->loopLengths[2], 1000.0f);
        EXPECT_NEAR (unit->loopGains[2], c.expected, 2.0e-5) << c.rate;
    }

    // A higher rate alone would raise the gain of a loop of fixed length. Losing the stretch above
    // 21000 Hz outweighs that: the gain drops from about 0.877 to 0.855.
    EXPECT_LT (std::pow (10.0, -3.0 * 1000.0 / (22050.0 * 2.0)), std::pow (10.0, -3.0 * 1000.0 / (21000.0 * 2.5)));
}

TEST (TankAUpdates, OutputLevelFollowsTheDecay)
{
    struct Case
    {
        float decay, level;
    };

    // Up to 4 s the level follows the short-decay factor: 0.96 + 0.24 * 0.0789474 = 0.97895 at 0.5
    // s. It keeps rising beyond 4 s, where the factor is already held at 1.
    const Case cases[] = { { 4.0f, 1.2f }, { 0.5f, 0.97895f }, { 20.0f, 1.73333f }, { 0.2f, 0.96f } };

    for (const auto& c : cases)
    {
        TankAParameters p;
        p.decaySeconds = c.decay;
        auto unit = preparedUnit (14700.0f, p);
        EXPECT_NEAR (unit->outputLevel, c.level, 1.0e-4f) << c.decay;
    }
}

TEST (TankAUpdates, ChainOutputsArePannedUnlessTheUnitFeedsOneChannel)
{
    auto unit = preparedUnit (14700.0f);
    const float level = unit->outputLevel;
    // Pins the level the default decay gives, so that a changed default shows up here and not as a
    // puzzling pan error below.
    ASSERT_NEAR (level, 1.2f, 1.0e-5f);

    // The left share of each chain; the right one is the rest. Chain 4 is split 0.6 to 0.4, which
    // gives 0.72 and 0.48 at a level of 1.2.
    const float left[] = { 1.0f, 1.0f, 0.0f, 0.0f, 0.6f };
    for (size_t k = 0; k < 5; ++k)
    {
        EXPECT_NEAR (unit->outputGainsLeft[k], left[k] * level, 1.0e-6f) << k;
        EXPECT_NEAR (unit->outputGainsRight[k], (1.0f - left[k]) * level, 1.0e-6f) << k;
    }

    // While one unit feeds both channels the side paths run at half level. With a unit for each
    // channel the halving goes and the record's 1.82131 comes through in full.
    const float halvedAux = unit->auxiliaryLevel;
    unit->parameters.unitPerChannel = true;
    unit->applyParameterChanges();

    for (size_t k = 0; k < 5; ++k)
    {
        // With a unit for each channel there is nothing to pan, so both gain sets hold the plain
        // output level.
        EXPECT_EQ (unit->outputGainsLeft[k], level);
        EXPECT_EQ (unit->outputGainsRight[k], level);
    }

    EXPECT_FLOAT_EQ (unit->auxiliaryLevel, 2.0f * halvedAux);
    EXPECT_FLOAT_EQ (unit->auxiliaryLevel, 1.82131f);
}

TEST (TankAUpdates, BlendMovesTheMixesAlongTheirCurve)
{
    struct Case
    {
        float blend, diffuserMix, auxiliaryMix, parallelMix;
    };

    // Record 0/0: diffuser (0.5, 0.6), auxiliary (0.338084, 1), parallel (0.1, 1).
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f },
        { 0.25f, 0.25f, 0.169042f, 0.05f },
        { 0.5f, 0.5f, 0.338084f, 0.1f },
        { 0.75f, 0.55f, 0.669042f, 0.55f },
        { 1.0f, 0.6f, 1.0f, 1.0f },
    };

    // Each mix is made of two straight pieces that meet at blend 0.5: from 0 up to the record's
    // first value, then on to the second. For the auxiliary mix, 0.75 gives (0.338084 + 1) / 2 =
    // 0.669042.
    for (const auto& c : cases)
    {
        TankAParameters p;
        p.blend = c.blend;
        auto unit = preparedUnit (14700.0f, p);
        EXPECT_NEAR (unit->diffuserMix, c.diffuserMix, 1.0e-6f) << c.blend;
        EXPECT_NEAR (unit->auxiliaryMix, c.auxiliaryMix, 1.0e-6f) << c.blend;
        EXPECT_NEAR (unit->parallelMix, c.parallelMix, 1.0e-6f) << c.blend;
        EXPECT_EQ (unit->diffuser->numStages, 8u);

        // The chain gains run from 0.2 g0 at blend 0 through g0 at 0.5 to +-0.9 at 1, limited to 0.75.
        const float g0 = unit->presets[0][0].allpassGains[1];
        // Both branches give g0 at 0.5, so the gain has no jump there. The upper branch aims at
        // +0.9 and the comparison limits upwards only, so the formula is written for a chain with
        // a positive record gain.
        const float g = c.blend < 0.5f ? 2.0f * g0 * (0.8f * c.blend + 0.1f)
                                       : g0 + 2.0f * (c.blend - 0.5f) * (0.9f - g0);
        EXPECT_NEAR (unit->chainGains[1], std::min (g, 0.75f), 1.0e-6f) << c.blend;
    }
}

TEST (TankAUpdates, SideLevelsAndRecordWithoutAuxiliaryLoop)
{
    // Record 0/1 runs the parallel path; at 2 s its level is scaled towards a quarter and halved.
    TankAParameters p;
    p.variant = 1;
    p.decaySeconds = 2.0f;
    auto unit = preparedUnit (14700.0f, p);
    // At 2 s the factor is 1.8 / 3.8 = 0.473684. The parallel level becomes 1.4142 * 0.605263 *
    // 0.5, about 0.428, and the auxiliary level, which follows the root of the factor, about
    // 0.458.
    const float factor = (2.0f - 0.2f) / 3.8f;
    EXPECT_TRUE (unit->parallelActive);
    EXPECT_NEAR (unit->parallelLevel, 1.4142f * (0.25f + 0.75f * factor) * 0.5f, 1.0e-6f);
    EXPECT_NEAR (unit->auxiliaryLevel, std::sqrt (factor) * 1.33196f * 0.5f, 1.0e-6f);
    EXPECT_TRUE (unit->auxiliaryActive);

    // Record 4/1 has neither side path, whatever changes.
    p.presetIndex = 4;
    auto plain = preparedUnit (14700.0f, p);
    EXPECT_FALSE (plain->auxiliaryActive);
    EXPECT_FALSE (plain->parallelActive);

    // The changes add up on the same unit. Each one is of a kind that recomputes side-path
    // settings, and none may switch on a path the record does not have.
    for (const auto change : { 0, 1, 2, 3 })
    {
        if (change == 0) plain->parameters.decaySeconds = 6.0f;
        if (change == 1) plain->parameters.shelfMix = 0.2f;
        if (change == 2) plain->parameters.unitPerChannel = true;
        if (change == 3) plain->parameters.size = 0.3f;
        plain->applyParameterChanges();
        EXPECT_FALSE (plain->auxiliaryActive) << change;

        // 600 calls bring 100 control ticks. After the size change a glide is running through
        // them, so the recomputation inside processSample is covered as well as the one in
        // applyParameterChanges.
        for (int n = 0; n < 600; ++n)
            plain->processSample (0.0f, 0, 0);
        EXPECT_FALSE (plain->auxiliaryActive) << change;
    }

    // A record whose auxiliary level is below 0 never runs the loop either.
    auto negative = std::make_unique<TankA>();
    // Writes to this unit's own copy of the records, before prepare and the first application, so
    // the negative level is in place when the record is taken over.
    negative->presets[0][0].auxiliaryLevelBase = -1.0f;
    negative->prepare (14700.0f, { 14700.0, (juce::uint32) blockLength, 2 }, blockLength);
    negative->applyParameterChanges();
    EXPECT_FALSE (negative->auxiliaryActive);
    // A second application takes the path for a changed decay instead of the one for a new preset,
    // and it must reach the same answer.
    negative->parameters.decaySeconds = 2.0f;
    negative->applyParameterChanges();
    EXPECT_FALSE (negative->auxiliaryActive);
}

//==============================================================================
TEST (TankAGlide, LengthDiffersBetweenPrepareAndReinitialise)
{
    const float rate = 14700.0f;
    TankAParameters target;
    target.size = 0.7f;
    // A unit that starts at the target size, without a glide, gives the lengths a finished glide
    // has to arrive at.
    const auto reference = preparedUnit (rate, target);

    // Counts the glide's steps without audio. applyParameterChanges counts as the first step, and
    // each direct call of updateDelayLengths takes one more.
    auto stepsToFinish = [] (TankA& unit, float size)
    {
        unit.parameters.size = size;
        unit.applyParameterChanges(); // retargets and takes the first step
        int steps = 1;
        while (unit.sizeGlide.isSmoothing())
        {
            unit.updateDelayLengths();
            ++steps;
        }
        return steps;
    };

    // The first prepare reinitialises: one step per control tick for 0.1 s.
    auto unit = preparedUnit (rate);
    // 0.1 s at 14700 Hz is 1470 samples, and 1470 / 5 = 294 steps.
    EXPECT_EQ (stepsToFinish (*unit, 0.7f), 294);
    // The lengths have to match those of a unit built at the target size, so stepping leaves no
    // lasting error behind.
    for (size_t k = 0; k < 5; ++k)
        EXPECT_NEAR (unit->delayLengths[k], reference->delayLengths[k], 1.0e-3f);

    // A later prepare keeps the preset, so its own length stays: one step per sample for 0.1 s.
    unit->prepare (rate, { (double) rate, (juce::uint32) blockLength, 2 }, blockLength);
    // Preparing again leaves the glide at the value it had reached, so the next change starts from
    // 0.7.
    EXPECT_EQ (unit->sizeGlide.getCurrentValue(), 0.7f);
    EXPECT_EQ (stepsToFinish (*unit, 0.5f), 1470);

    // After a reset it is the control-tick length again.
    unit->reinitialise();
    EXPECT_EQ (stepsToFinish (*unit, 0.7f), 294);
}

TEST (TankAGlide, ZeroLengthJumpsAtOnce)
{
    auto unit = preparedUnit (14700.0f);
    // A ramp of no steps makes the smoother take a new target at once, so one application has to
    // bring the loop lengths all the way.
    unit->sizeGlide.reset (0);
    unit->parameters.size = 0.7f;
    unit->applyParameterChanges();

    EXPECT_FALSE (unit->sizeGlide.isSmoothing());
    EXPECT_EQ (unit->sizeGlide.getCurrentValue(), 0.7f);

    TankAParameters target;
    target.size = 0.7f;
    const auto reference = preparedUnit (14700.0f, target);
    for (size_t k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ (unit->delayLengths[k], reference->delayLengths[k]);
}

TEST (TankAGlide, ControlTickComesOnTheSixthCall)
{
    auto unit = preparedUnit (14700.0f);
    unit->parameters.size = 0.7f;
    unit->applyParameterChanges();

    // The application itself has already taken one of the 294 steps, so the glide stands at 0.5 +
    // 0.2 / 294, about 0.50068.
    const float afterFirstStep = unit->sizeGlide.getCurrentValue();
    const float step = (0.7f - 0.5f) / 294.0f;
    EXPECT_NEAR (afterFirstStep, 0.5f + step, 1.0e-6f);

    // Five calls in a row leave the glide untouched; the sixth moves it. The exact comparison
    // would notice even a tiny step.
    for (int call = 1; call <= 5; ++call)
    {
        unit->processSample (0.0f, 0, 0);
        EXPECT_EQ (unit->sizeGlide.getCurrentValue(), afterFirstStep) << call;
    }

    const float lengthBefore = unit->delayLengths[0];
    unit->processSample (0.0f, 0, 0);
    EXPECT_NEAR (unit->sizeGlide.getCurrentValue(), afterFirstStep + step, 1.0e-6f);
    // Size rises from 0.5 towards 0.7, and a larger size means shorter loops.
    EXPECT_LT (unit->delayLengths[0], lengthBefore);

    // Then every sixth call.
    for (int call = 1; call <= 5; ++call)
        unit->processSample (0.0f, 0, 0);
    EXPECT_NEAR (unit->sizeGlide.getCurrentValue(), afterFirstStep + step, 1.0e-6f);
    unit->processSample (0.0f, 0, 0);
    EXPECT_NEAR (unit->sizeGlide.getCurrentValue(), afterFirstStep + 2.0f * step, 1.0e-6f);
}

TEST (TankAGlide, ShorteningGlideAllocatesNothing)
{
    // Towards shorter loops no line has to grow, so the control ticks only recompute lengths,
    // gains and the auxiliary settings they already hold.
    auto unit = preparedUnit (14700.0f);
    // 0.6 lies above the default 0.5, so the glide runs towards shorter loops.
    unit->parameters.size = 0.6f;
    unit->applyParameterChanges();
    const float auxiliaryDelayBefore = unit->auxiliaryDelay->getDelay();

    {
        ScopedAllocationCounter counter;
        // 1800 calls give 300 control ticks, enough for the 293 steps still open after the
        // application, so the whole glide happens while allocations are counted.
        for (size_t n = 0; n < 6 * 300; ++n)
            unit->processSample (0.25f, n % blockLength, 0);
        EXPECT_EQ (counter.count(), 0u);
    }

    EXPECT_FALSE (unit->sizeGlide.isSmoothing());
    // Shows that the auxiliary line really followed the glide; a zero count would mean little if
    // the ticks had done nothing.
    EXPECT_LT (unit->auxiliaryDelay->getDelay(), auxiliaryDelayBefore);
}

// Glides to the longest loops grow the delay lines and the auxiliary line in the control ticks, on
// the audio thread; they stay within the room that prepare reserved for the record at that rate,
// from the lowest section rate to the highest (29.4 kHz below an 88.2 kHz host).
TEST (TankAGlide, GlidesToAnySizeAndDecayMakeNoHeapCall)
{
    for (const float rate : { 1000.0f, 14700.0f, 16000.0f, 22050.0f, 29400.0f })
    {
        TankAParameters p;
        p.size = 1.0f;
        p.decaySeconds = 20.0f;
        auto unit = preparedUnit (rate, p);
        const int startRoom = unit->thiranDelays[0]->getMaximumDelayInSamples();

        ScopedAllocationCounter counter;

        for (const auto& [size, decay] : { std::pair { 0.0f, 0.5f }, { 0.5f, 20.0f }, { 0.0f, 4.0f }, { 1.0f, 0.2f }, { 0.0f, 0.2f } })
        {
            unit->parameters.size = size;
            unit->parameters.decaySeconds = decay;
            unit->parameters.unitPerChannel = ! unit->parameters.unitPerChannel;
            unit->applyParameterChanges();

            for (size_t n = 0; unit->sizeGlide.isSmoothing() && n < 6 * (size_t) rate; ++n)
                unit->processSample (0.25f, n % blockLength, 0);

            ASSERT_FALSE (unit->sizeGlide.isSmoothing()) << rate;
        }

        EXPECT_EQ (counter.count(), 0u) << rate << " Hz: " << counter.allocations() << " allocations, "
                                        << counter.releases() << " releases";
        EXPECT_GT (unit->thiranDelays[0]->getMaximumDelayInSamples(), startRoom) << rate << " Hz: the lines grew";
    }
}

//==============================================================================
// A mark in a section's coefficients that only a new design overwrites: designs are written in place.
constexpr float coefficientMark = -1234.5f;

void markCoefficients (const IirSection<float>& section)
{
    section.getCoefficients()->coefficients.set (0, coefficientMark);
}

bool redesigned (const IirSection<float>& section)
{
    return section.getCoefficients()->coefficients[0] != coefficientMark;
}

// What one application recomputes when a single field changed. Each recomputation is detected
// by a marker it overwrites.
TEST (TankAChanges, EachFieldRecomputesOnlyWhatItNeeds)
{
    struct Recomputed
    {
        bool mixes, chainGains, inputFilters, loopFilters, decayGains, auxiliary, parallel, outputGains, outputLevel;
    };

    struct Case
    {
        const char* name;
        void (*change) (TankAParameters&);
        Recomputed expected;
    };

    const Case cases[] = {
        { "nothing", [] (TankAParameters&) {}, { false, false, false, false, false, false, false, false, false } },
        { "blend", [] (TankAParameters& p) { p.blend = 0.7f; }, { true, true, false, false, false, false, false, false, false } },
        { "shelfMix", [] (TankAParameters& p) { p.shelfMix = 0.2f; }, { false, false, true, false, false, true, true, false, false } },
        { "decay", [] (TankAParameters& p) { p.decaySeconds = 6.0f; }, { false, true, false, true, true, true, true, false, true } },
        { "mode", [] (TankAParameters& p) { p.unitPerChannel = true; }, { false, false, false, false, false, true, true, true, false } },
        { "size", [] (TankAParameters& p) { p.size = 0.6f; }, { false, false, false, false, true, true, false, false, false } },
        { "variant", [] (TankAParameters& p) { p.variant = 1; }, { true, true, true, true, true, true, true, true, true } },
    };

    for (const auto& c : cases)
    {
        auto unit = preparedUnit (14700.0f);

        unit->diffuserMix = -1.0f;
        unit->chainGains.clear();
        markCoefficients (*unit->decayShelf);
        markCoefficients (*unit->loopFilters[0]);
        unit->loopGains[0] = -1.0f;
        unit->auxiliaryFeedback = -1.0f;
        unit->parallelLevel = -1.0f;
        unit->outputGainsRight[2] = -2.0f;
        unit->outputLevel = -1.0f;

        c.change (unit->parameters);
        unit->applyParameterChanges();

        const Recomputed got {
            unit->diffuserMix != -1.0f,
            ! unit->chainGains.empty(),
            redesigned (*unit->decayShelf),
            redesigned (*unit->loopFilters[0]),
            unit->loopGains[0] != -1.0f,
            unit->auxiliaryFeedback != -1.0f,
            unit->parallelLevel != -1.0f,
            unit->outputGainsRight[2] != -2.0f,
            unit->outputLevel != -1.0f,
        };

        EXPECT_EQ (got.mixes, c.expected.mixes) << c.name;
        EXPECT_EQ (got.chainGains, c.expected.chainGains) << c.name;
        EXPECT_EQ (got.inputFilters, c.expected.inputFilters) << c.name;
        EXPECT_EQ (got.loopFilters, c.expected.loopFilters) << c.name;
        EXPECT_EQ (got.decayGains, c.expected.decayGains) << c.name;
        EXPECT_EQ (got.auxiliary, c.expected.auxiliary) << c.name;
        EXPECT_EQ (got.parallel, c.expected.parallel) << c.name;
        EXPECT_EQ (got.outputGains, c.expected.outputGains) << c.name;
        EXPECT_EQ (got.outputLevel, c.expected.outputLevel) << c.name;

        EXPECT_EQ (unit->previousParameters.size, unit->parameters.size) << c.name;
        EXPECT_EQ (unit->previousParameters.unitPerChannel, (int32_t) unit->parameters.unitPerChannel) << c.name;
    }
}

TEST (TankAChanges, EveryApplicationAdvancesARunningGlide)
{
    auto unit = preparedUnit (14700.0f);
    unit->parameters.size = 0.7f;
    unit->applyParameterChanges();
    const float afterOne = unit->sizeGlide.getCurrentValue();
    const float auxiliaryDelayBefore = unit->auxiliaryDelay->getDelay();

    // A blend change alone steps the glide but leaves the auxiliary loop as it was.
    unit->parameters.blend = 0.6f;
    unit->applyParameterChanges();
    // Any application moves a running glide by one step, here 0.2 / 294, even when the changed
    // field has nothing to do with size.
    EXPECT_NEAR (unit->sizeGlide.getCurrentValue(), afterOne + 0.2f / 294.0f, 1.0e-6f);
    // The loops are now slightly shorter while the auxiliary line still has its earlier delay, so
    // the two may differ until something refreshes the auxiliary settings.
    EXPECT_EQ (unit->auxiliaryDelay->getDelay(), auxiliaryDelayBefore);

    // A shelfMix change alone also brings the auxiliary loop to the new loop length.
    unit->parameters.shelfMix = 0.3f;
    unit->applyParameterChanges();
    EXPECT_NEAR (unit->sizeGlide.getCurrentValue(), afterOne + 0.4f / 294.0f, 1.0e-6f);
    // After the refresh the auxiliary delay equals the current length of loop 4. This is the third
    // step since the target was set.
    EXPECT_EQ (unit->auxiliaryDelay->getDelay(), unit->delayLengths[4]);
    EXPECT_NE (unit->auxiliaryDelay->getDelay(), auxiliaryDelayBefore);
}

TEST (TankAChanges, PresetChangeClearsStateOtherChangesKeepIt)
{
    const auto input = noise (3000);

    // Fills the tank with noise, applies one change and sums the energy of the following 500
    // samples of silent input. What comes out is stored sound alone.
    auto tailAfter = [&input] (void (*change) (TankAParameters&))
    {
        auto unit = preparedUnit (14700.0f);
        for (size_t n = 0; n < input.size(); ++n)
            unit->processSample (input[n], n % blockLength, 0);

        change (unit->parameters);
        unit->applyParameterChanges();

        double energy = 0.0;
        for (int n = 0; n < 500; ++n)
        {
            unit->processSample (0.0f, 0, 0);
            energy += unit->outputs[0] * unit->outputs[0] + unit->outputs[1] * unit->outputs[1];
        }
        return energy;
    };

    // Exactly 0: a new record has to empty every delay and filter, so not even a rounding residue
    // may sound. Size and decay changes keep the tail ringing.
    EXPECT_EQ (tailAfter ([] (TankAParameters& p) { p.variant = 1; }), 0.0);
    EXPECT_GT (tailAfter ([] (TankAParameters& p) { p.size = 0.6f; }), 1.0e-3);
    EXPECT_GT (tailAfter ([] (TankAParameters& p) { p.decaySeconds = 2.0f; }), 1.0e-3);
}

TEST (TankAChanges, ShrunkStagesKeepTheirIndicesInRange)
{
    // Record 0/0 runs loop stages of 9 samples at 14700 Hz, record 3/0 stages of 3; the auxiliary
    // stages go the other way (6 and 9).
    for (const auto& [from, to] : { std::pair<size_t, size_t> { 0, 3 }, { 3, 0 } })
    {
        TankAParameters p;
        p.presetIndex = from;
        auto unit = preparedUnit (14700.0f, p);
        // Eight samples are one short of a full turn of a 9-sample stage, so its index has moved
        // and has not yet come round.
        for (int n = 0; n < 8; ++n)
            unit->processSample (0.5f, 0, 0);

        unit->parameters.presetIndex = to;
        unit->applyParameterChanges();

        // An index left from the longer stage would read and write beyond the shorter one, so it
        // has to be brought back into range together with the length.
        for (const auto* chain : { unit->chains[0].get(), unit->chains[4].get(), unit->auxiliaryChain.get() })
            for (size_t k = 0; k < chain->numStages(); ++k)
                ASSERT_LT (chain->writeIndexOf (k), chain->stages[k].length) << from << " to " << to;

        for (int n = 0; n < 100; ++n)
            EXPECT_TRUE (std::isfinite (unit->processSample (0.5f, 0, 0)));
    }
}

//==============================================================================
TEST (TankAProcessing, ShelfMixCrossfadesTheInputShelves)
{
    struct Case
    {
        float shelfMix, decayShare;
    };

    // The share of the decay shelf is twice shelfMix, with shelfMix first held within 0 and 0.5.
    // So 0.25 gives an even mix, and -0.3 and 0.9 end at pure strong and pure decay shelf.
    const Case cases[] = { { -0.3f, 0.0f }, { 0.0f, 0.0f }, { 0.25f, 0.5f }, { 0.5f, 1.0f }, { 0.9f, 1.0f } };
    const float rate = 14700.0f;
    // The run has to end before the delayed signal of loop 0 comes back, since the expected values
    // below contain no feedback.
    const auto input = noise (80);

    for (const auto& c : cases)
    {
        TankAParameters p;
        p.blend = 0.0f; // no diffuser share: the tank takes the undiffused input
        p.shelfMix = c.shelfMix;
        auto unit = preparedUnit (rate, p);
        ASSERT_EQ (unit->diffuserMix, 0.0f);

        // With empty chains a loop's output is the tank input until its delay first comes round.
        for (auto& chain : unit->chains)
            chain->resize (0);

        // This filter is designed afresh from the same specification, and the shelves take over
        // the unit's coefficients with state of their own, so the unit's processing does not
        // disturb them.
        FilterCascadePair highPass;
        highPass.prepare (rate);
        highPass.spec = unit->inputHighPass->spec;
        highPass.design();
        juce::dsp::IIR::Filter<float> decayShelf (unit->decayShelf->getCoefficients());
        juce::dsp::IIR::Filter<float> strongShelf (unit->strongShelf->getCoefficients());

        for (size_t n = 0; n < input.size(); ++n)
        {
            unit->processSample (input[n], n % blockLength, 0);

            // Both shelves are fed from the high-pass output side by side, not one after the
            // other. Each has to run on every sample even when its share is 0, or its state would
            // fall behind.
            const float h = highPass.cascades[0]->processSample (input[n]);
            const float s = strongShelf.processSample (h);
            const float e = decayShelf.processSample (h);
            const float expected = s + c.decayShare * (e - s);

            ASSERT_NEAR (unit->chainOutputs[0], expected, 1.0e-6f) << "shelfMix " << c.shelfMix << " sample " << n;
        }
    }
}

TEST (TankAProcessing, DelayTimesFollowTheModulation)
{
    auto unit = preparedUnit (14700.0f);
    const auto& r = unit->presets[0][0];

    // Without modulation both kinds of line sit at the nominal length. The linear lines get a
    // small tolerance, as their value comes from the middle of the sweep range, (0.95 + 1.05) / 2.
    unit->processSample (0.0f, 0, 0);
    for (size_t j = 0; j < 3; ++j)
        EXPECT_EQ (unit->thiranDelays[j]->getDelay(), unit->delayLengths[r.thiranLoops[j]]);
    for (size_t j = 0; j < 2; ++j)
        EXPECT_NEAR (unit->linearDelays[j]->getDelay(), unit->delayLengths[r.linearLoops[j]], 1.0e-3f);

    // Destination 1 sweeps the linear lines by the magnitude of its buffer.
    unit->parameters.modulationActive[1] = true;
    // The value is negative and placed at sample 5, so the test also shows that the sign is
    // dropped and that the position in the block is respected. The delay becomes 0.95 + 0.1 * 0.2
    // = 0.97 of nominal.
    unit->modulationBuffers[1][5] = -0.2f;
    unit->processSample (0.0f, 5, 0);

    for (size_t j = 0; j < 2; ++j)
    {
        const auto k = r.linearLoops[j];
        const float low = unit->delayLengthsLow[k], high = unit->delayLengthsHigh[k];
        EXPECT_NEAR (unit->linearDelays[j]->getDelay(), low + (high - low) * 0.2f, 1.0e-3f);
    }
    // The Thiran lines do not belong to destination 1 and have to stay at their nominal length.
    for (size_t j = 0; j < 3; ++j)
        EXPECT_EQ (unit->thiranDelays[j]->getDelay(), unit->delayLengths[r.thiranLoops[j]]);
}

TEST (TankAProcessing, UnitPerChannelGivesEqualOutputs)
{
    TankAParameters p;
    p.unitPerChannel = true;
    p.variant = 1; // runs the parallel path too
    auto unit = preparedUnit (14700.0f, p);
    ASSERT_TRUE (unit->auxiliaryActive);
    ASSERT_TRUE (unit->parallelActive);

    const auto input = noise (4000);
    bool anyNonZero = false;

    for (size_t n = 0; n < input.size(); ++n)
    {
        const float left = unit->processSample (input[n], n % blockLength, 0);
        // Exact equality is possible because both channels get the same gains and the side paths
        // add the same value to each.
        ASSERT_EQ (left, unit->outputs[1]) << n;
        anyNonZero = anyNonZero || left != 0.0f;
    }

    // Two silent outputs would be equal as well, so some sound is required.
    EXPECT_TRUE (anyNonZero);
}

TEST (TankAProcessing, ReturnsTheAskedChannel)
{
    auto a = preparedUnit (14700.0f);
    auto b = preparedUnit (14700.0f);
    const auto input = noise (2000);
    bool differ = false;

    // Two identical units get the same input and are asked for different channels. The channel
    // argument picks the return value alone, and outputs holds both channels either way.
    for (size_t n = 0; n < input.size(); ++n)
    {
        const float left = a->processSample (input[n], n % blockLength, 0);
        const float right = b->processSample (input[n], n % blockLength, 1);
        ASSERT_EQ (left, b->outputs[0]);
        ASSERT_EQ (right, a->outputs[1]);
        differ = differ || left != right;
    }

    EXPECT_TRUE (differ); // record 0/0 pans its chains
}

// A second copy of one unit's signal path, built from the unit's own settings and run step by step
// in the documented order. It catches a reordered stage, a transposed matrix, a line serving the
// wrong loop or a swapped auxiliary topology, all of which a decay measurement would let through.
struct ReferenceTank
{
    // Takes over settings, never state, so it has to be built from a unit that has not yet
    // processed any sound. Otherwise the two would start from different delay and filter contents.
    ReferenceTank (const TankA& unit, float rate)
    {
        const juce::dsp::ProcessSpec spec { (double) rate, (juce::uint32) blockLength, 1 };
        diffuser.prepare (rate);
        diffuser.setNumStages (unit.diffuser->numStages);

        auto copyPair = [rate] (FilterCascadePair& to, const FilterCascadePair& from)
        {
            to.prepare (rate);
            // The specification has to be in place before design, which works out the coefficients
            // from it.
            to.spec = from.spec;
            to.design();
        };

        auto copyChain = [] (AllpassChain& to, const AllpassChain& from)
        {
            to.resize (from.stages.size());
            to.setStageLength (from.stageLength);
            to.setGain (from.gain);
        };

        copyPair (inputHighPass, *unit.inputHighPass);
        copyPair (auxiliaryHighPass, *unit.auxiliaryHighPass);
        copyPair (auxiliaryLowPass, *unit.auxiliaryLowPass);
        copyPair (parallelHighPass, *unit.parallelHighPass);
        copyPair (parallelLowPass, *unit.parallelLowPass);
        decayShelf.coefficients = unit.decayShelf->getCoefficients();
        strongShelf.coefficients = unit.strongShelf->getCoefficients();

        for (size_t k = 0; k < TankA::numLoops; ++k)
        {
            copyChain (chains[k], *unit.chains[k]);
            loopFilters[k].coefficients = unit.loopFilters[k]->getCoefficients();
        }

        copyChain (auxiliaryChain, *unit.auxiliaryChain);
        // The capacity comes before setDelay, because a delay line limits its delay to the
        // capacity it has.
        auxiliaryLine.setMaximumDelayInSamples (unit.auxiliaryDelay->getMaximumDelayInSamples());
        auxiliaryLine.prepare (spec);
        // This delay is fixed here, while the loop lines are given their length at each pop. The
        // comparison therefore holds for a unit whose size is not gliding.
        auxiliaryLine.setDelay (unit.auxiliaryDelay->getDelay());

        for (size_t j = 0; j < 3; ++j)
        {
            thiran[j].setMaximumDelayInSamples (unit.thiranDelays[j]->getMaximumDelayInSamples());
            thiran[j].prepare (spec);
        }

        for (size_t j = 0; j < 2; ++j)
        {
            linear[j].setMaximumDelayInSamples (unit.linearDelays[j]->getMaximumDelayInSamples());
            linear[j].prepare (spec);
        }
    }

    // One sample with the unit's current settings (destination 1 inactive); returns left and right.
    std::pair<float, float> process (const TankA& unit, float input)
    {
        const auto& r = unit.presets[unit.parameters.presetIndex][unit.parameters.variant];
        // The difference between diffused and plain input. Adding a share of it to the input
        // crossfades between the two, and the tank and both side paths reuse it with shares of
        // their own.
        const float diff = diffuser.processSample (input) - input;
        const float h = inputHighPass.cascades[0]->processSample (input + juce::jlimit (0.0f, 1.0f, unit.diffuserMix) * diff);
        const float t = 2.0f * juce::jlimit (0.0f, 0.5f, unit.parameters.shelfMix);
        const float s = strongShelf.processSample (h);
        const float tankIn = s + t * (decayShelf.processSample (h) - s);

        float loop[TankA::numLoops];
        // Delayed samples are read before this sample's feedback is written at the end of the
        // loop, so a line returns what earlier samples left. The feedback is subtracted, not
        // added.
        for (size_t j = 0; j < 3; ++j)
            loop[r.thiranLoops[j]] = tankIn - thiran[j].popSample (0, unit.delayLengths[r.thiranLoops[j]]);
        for (size_t j = 0; j < 2; ++j)
        {
            const auto k = r.linearLoops[j];
            // Without modulation the linear lines run in the middle of their sweep range.
            loop[k] = tankIn - linear[j].popSample (0, 0.5f * (unit.delayLengthsLow[k] + unit.delayLengthsHigh[k]));
        }

        float tapped[TankA::numLoops], damped[TankA::numLoops], reflected[TankA::numLoops], mixed[TankA::numLoops];
        float sum = 0.0f;
        for (size_t k = 0; k < TankA::numLoops; ++k)
        {
            // The outputs are tapped here, after the chain but before the loop filter and gain, so
            // these act on the sound from its next round on.
            tapped[k] = chains[k].processSample (loop[k]);
            damped[k] = loopFilters[k].processSample (tapped[k]) * unit.loopGains[k];
            sum += damped[k];
        }

        // The Householder reflection of five loops: I - 0.4 times the all-ones matrix.
        for (size_t j = 0; j < TankA::numLoops; ++j)
            reflected[j] = damped[j] - 0.4f * sum;

        for (size_t j = 0; j < TankA::numLoops; ++j)
        {
            mixed[j] = 0.0f;
            // Summing over the first index applies the matrix by columns. Its transpose is
            // orthogonal too and would give the same decay, so this comparison is what holds the
            // orientation in place.
            for (size_t k = 0; k < TankA::numLoops; ++k)
                mixed[j] += unit.mixMatrix[k][j] * reflected[k];
        }

        // Lines are numbered differently from loops, so each one has to take back the signal of
        // the loop it serves, looked up in the same list as when reading.
        for (size_t j = 0; j < 3; ++j)
            thiran[j].pushSample (0, mixed[r.thiranLoops[j]]);
        for (size_t j = 0; j < 2; ++j)
            linear[j].pushSample (0, mixed[r.linearLoops[j]]);

        float left = 0.0f, right = 0.0f;
        for (size_t k = 0; k < TankA::numLoops; ++k)
        {
            left += tapped[k] * unit.outputGainsLeft[k];
            right += tapped[k] * unit.outputGainsRight[k];
        }

        if (unit.auxiliaryActive)
        {
            const float p = input + juce::jlimit (0.0f, 1.0f, unit.auxiliaryMix) * diff;
            const float q = auxiliaryLine.popSample (0);
            // There are two topologies. Normally the chain gets the input minus the delayed signal
            // and the line stores the scaled chain output. Inverted, the chain hears the delayed
            // signal alone and the line stores the input minus the scaled chain output, so the
            // first sound arrives one delay later.
            const float y = auxiliaryChain.processSample (unit.auxiliaryInverted ? q : p - q);
            auxiliaryLine.pushSample (0, unit.auxiliaryInverted ? p - unit.auxiliaryFeedback * y : unit.auxiliaryFeedback * y);
            const float o = auxiliaryLowPass.cascades[0]->processSample (auxiliaryHighPass.cascades[0]->processSample (y));
            // The side paths are not panned: one signal is added equally to both channels.
            left += o * unit.auxiliaryLevel;
            right += o * unit.auxiliaryLevel;
        }

        if (unit.parallelActive)
        {
            // The parallel path has no delay and no feedback, only a high-pass and a low-pass on
            // the partly diffused input.
            const float p = input + juce::jlimit (0.0f, 1.0f, unit.parallelMix) * diff;
            const float o = parallelLowPass.cascades[0]->processSample (parallelHighPass.cascades[0]->processSample (p));
            left += o * unit.parallelLevel;
            right += o * unit.parallelLevel;
        }

        return { left, right };
    }

    AllpassDiffuser diffuser;
    FilterCascadePair inputHighPass, auxiliaryHighPass, auxiliaryLowPass, parallelHighPass, parallelLowPass;
    juce::dsp::IIR::Filter<float> decayShelf, strongShelf;
    AllpassChain chains[TankA::numLoops];
    juce::dsp::IIR::Filter<float> loopFilters[TankA::numLoops];
    AllpassChain auxiliaryChain;
    TankA::PlainDelay auxiliaryLine;
    TankA::ThiranDelay thiran[3];
    TankA::LinearDelay linear[2];
};

TEST (TankAProcessing, MatchesAStepByStepReference)
{
    struct Case
    {
        size_t row, variant;
        bool auxiliary, parallel, inverted;
    };

    // 0/0: auxiliary loop only; 0/1: both side paths; 3/0: the second auxiliary topology; 4/0: its
    // Thiran lines serve loops 0, 2 and 4.
    const Case cases[] = {
        { 0, 0, true, false, false }, { 0, 1, true, true, false }, { 3, 0, true, true, true }, { 4, 0, true, false, true },
    };
    const float rate = 14700.0f;
    const auto input = noise (4000, 77);

    for (const auto& c : cases)
    {
        TankAParameters p;
        p.presetIndex = c.row;
        p.variant = c.variant;
        // Blend and shelfMix sit between their end points, so the diffuser, both shelves and each
        // side path contribute, and an error in any of them can be heard in the result.
        p.blend = 0.7f;
        p.shelfMix = 0.3f;
        p.decaySeconds = 3.0f;
        auto unit = preparedUnit (rate, p);
        ASSERT_EQ (unit->auxiliaryActive, c.auxiliary);
        ASSERT_EQ (unit->parallelActive, c.parallel);
        ASSERT_EQ (unit->auxiliaryInverted, c.inverted);

        // Built after the settings have been applied and before the first sample, so both models
        // start empty with equal settings.
        ReferenceTank reference (*unit, rate);
        double energy = 0.0;

        for (size_t n = 0; n < input.size(); ++n)
        {
            // Noise for 1500 samples, then silence for 2500. The second part compares the freely
            // circulating tail, where a misplaced line or sign keeps adding up.
            const float x = n < 1500 ? input[n] : 0.0f;
            unit->processSample (x, n % blockLength, 0);
            const auto [left, right] = reference.process (*unit, x);
            energy += (double) left * left;

            ASSERT_NEAR (unit->outputs[0], left, 1.0e-4f) << c.row << "/" << c.variant << " sample " << n;
            ASSERT_NEAR (unit->outputs[1], right, 1.0e-4f) << c.row << "/" << c.variant << " sample " << n;
        }

        // Keeps two silent models from passing as a match.
        EXPECT_GT (energy, 1.0) << c.row << "/" << c.variant;
    }
}

TEST (TankAProcessing, SilenceAfterResetGivesSilence)
{
    auto unit = preparedUnit (14700.0f);
    const auto input = noise (3000);
    for (size_t n = 0; n < input.size(); ++n)
        unit->processSample (input[n], n % blockLength, 0);

    unit->reinitialise();

    // About 1.4 s at 14700 Hz, so sound left deep in a delay line has time to come out. The
    // comparison is exact, as a cleared tank fed with zeros can produce nothing else.
    for (int n = 0; n < 20000; ++n)
    {
        unit->processSample (0.0f, (size_t) n % blockLength, 0);
        ASSERT_EQ (unit->outputs[0], 0.0f) << "state was not cleared after reset, sample " << n;
        ASSERT_EQ (unit->outputs[1], 0.0f) << "state was not cleared after reset, sample " << n;
    }
}

TEST (TankAProcessing, EveryRecordStaysFiniteAndBounded)
{
    for (size_t row = 0; row < TankAPresets::rowCount; ++row)
    {
        for (size_t variant = 0; variant < TankAPresets::variantCount; ++variant)
        {
            TankAParameters p;
            p.presetIndex = row;
            p.variant = variant;
            // The longest decay used in these tests together with full blend, which drives the
            // chain gains towards their limit of 0.75, is a demanding setting for stability.
            p.decaySeconds = 20.0f;
            p.blend = 1.0f;
            auto unit = preparedUnit (16000.0f, p);
            // Rows 3 and 4 use the inverted auxiliary topology, the others the normal one.
            EXPECT_EQ (unit->auxiliaryInverted, row >= 3);

            // Each record gets a seed of its own, row * 2 + variant, so the ten runs do not share
            // one noise sequence.
            const auto input = noise (4000, (int64_t) (row * 2 + variant));
            double peak = 0.0;
            for (size_t n = 0; n < 30000; ++n)
            {
                // 4000 samples of noise, then silence up to 30000, so growth by feedback alone
                // would show in the peak.
                const float x = n < input.size() ? input[n] : 0.0f;
                unit->processSample (x, n % blockLength, 0);
                peak = std::max ({ peak, (double) std::abs (unit->outputs[0]), (double) std::abs (unit->outputs[1]) });
            }

            EXPECT_TRUE (std::isfinite (peak)) << row << "/" << variant;
            EXPECT_LT (peak, 50.0) << row << "/" << variant;
            // The lower bound rejects a record that stays almost silent, which the upper one would
            // let through.
            EXPECT_GT (peak, 0.01) << row << "/" << variant;
        }
    }
}

//==============================================================================
// Seconds until the backward-integrated energy (Schroeder integral) of a response lies 60 dB
// below its total.
double energyDecayTime (const std::vector<double>& energy, double rate)
{
    std::vector<double> remaining (energy.size());
    double sum = 0.0;
    // Sums from the end, so each entry holds the energy still to come. The decrement sits in the
    // condition because an unsigned index cannot go below 0; an empty response skips the loop.
    for (size_t n = energy.size(); n-- > 0;)
        remaining[n] = (sum += energy[n]);

    // 60 dB in energy is a factor of 10^-6, not the 10^-3 that applies to amplitude.
    for (size_t n = 0; n < remaining.size(); ++n)
        if (remaining[n] < remaining[0] * 1.0e-6)
            return (double) n / rate;

    // The level was not reached within the response, so its full length is returned, a lower bound
    // of the decay time.
    return (double) remaining.size() / rate;
}

TEST (TankADecay, ImpulseResponseFallsSixtyDecibelsInTheDecayTime)
{
    const float rate = 14700.0f;

    for (const float decay : { 1.0f, 2.0f, 4.0f })
    {
        TankAParameters p;
        p.decaySeconds = decay;
        auto unit = preparedUnit (rate, p);

        // The response is recorded for 2.5 times the decay, 36750 samples at 1 s. Cutting it near
        // -60 dB would remove energy from the backward sum and make the decay look shorter.
        std::vector<double> energy ((size_t) (rate * decay * 2.5f));
        for (size_t n = 0; n < energy.size(); ++n)
        {
            const float left = unit->processSample (n == 0 ? 1.0f : 0.0f, n % blockLength, 0);
            const float right = unit->outputs[1];
            // Both channels are added because the chains are panned; one channel alone would leave
            // out some of the loops.
            energy[n] = (double) left * left + (double) right * right;
        }

        // The tolerance is a fifth of the decay, so 2 s may measure between 1.6 and 2.4 s.
        // Filters, chains and side paths shift the result away from the plain loop gain formula.
        EXPECT_NEAR (energyDecayTime (energy, rate), decay, 0.2 * decay) << decay;
    }
}

// Checked at compile time: the per-sample call is declared not to throw. The unit is never created
// here, as the operand of noexcept is not evaluated.
static_assert (noexcept (std::declval<TankA&>().processSample (0.0f, 0, 0)));
} // namespace
