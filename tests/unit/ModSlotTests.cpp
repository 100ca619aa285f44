/*
 * Checks a modulation slot that writes either an envelope follower (source 0) or an LFO (source 1)
 * into a caller's buffer, overwriting it or adding to it. Settings take effect in two steps: they
 * are stored in the slot, then applySettings passes them on to the follower and the oscillator.
 * The follower's level and the LFO's phase carry over from one render to the next until reset.
 * Expected values come from closed formulas for the follower, and for the LFO from a second slot
 * configured identically and stepped in parallel.
 */
#include <gtest/gtest.h>

#include "engine/ModSlot.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// The channel count decides how many level entries the follower holds after prepare; the block
// size stays at 256.
juce::dsp::ProcessSpec specAt (double sampleRate, juce::uint32 numChannels = 2)
{
    return { sampleRate, 256, numChannels };
}

// Source 0 selects the follower, so render needs a real input pointer with these settings.
ModSlotSettings followerSettings (float attackMs, float releaseMs)
{
    ModSlotSettings settings;
    settings.source = 0;
    settings.attackMs = attackMs;
    settings.releaseMs = releaseMs;
    return settings;
}

// Leaves source at its default of 1, which selects the LFO; that is why the LFO tests can pass a
// null input to render.
ModSlotSettings lfoSettings (int32_t lfoShape, float rate)
{
    ModSlotSettings settings;
    settings.lfoShape = lfoShape;
    settings.rate = rate;
    return settings;
}

// A slot set up the way its owning section does it: prepared, then the mapping applies the settings.
void setUp (ModSlot& slot, const ModSlotSettings& settings, double sampleRate = 44100.0)
{
    // Prepare has to come first: it sizes the follower's state and sets the time scale from which
    // applySettings derives the coefficients.
    slot.prepare (specAt (sampleRate));
    slot.settings = settings;
    slot.applySettings();
}

// Reads the raw state of the first channel, before any root is taken: in mode 1 this is a squared
// level, so 0.25 here is heard as 0.5. The slot must be prepared, because the state is empty until
// then.
float followerLevel (const ModSlot& slot)
{
    return slot.envelope->follower->state[0];
}
} // namespace

//==============================================================================
TEST (ModSlotConstruction, StartsWithTheDocumentedValues)
{
    const ModSlot slot;

    EXPECT_EQ (slot.settings.source, 1);
    EXPECT_EQ (slot.settings.attackMs, 0.0f);
    EXPECT_EQ (slot.settings.releaseMs, 0.0f);
    EXPECT_EQ (slot.settings.lfoShape, 0);
    EXPECT_EQ (slot.settings.rate, 0.0f);
    EXPECT_EQ (slot.settings.depth, 1.0f);

    EXPECT_EQ (slot.envelope->attackMs, 1.0f);
    EXPECT_EQ (slot.envelope->releaseMs, 1.0f);

    const auto& follower = *slot.envelope->follower;
    EXPECT_TRUE (follower.state.empty());
    EXPECT_EQ (follower.sampleRate, 44100.0);
    EXPECT_EQ (follower.timeScale, -0.142);
    EXPECT_EQ (follower.attackMs, 1.0f);
    EXPECT_EQ (follower.releaseMs, 100.0f);
    EXPECT_EQ (follower.mode, 1);

    EXPECT_EQ (slot.lfo->parameters.rate, 1.0f);
    EXPECT_EQ (slot.lfo->parameters.waveform, 0);
    EXPECT_EQ (slot.lfo->parameters.width, 0.5f);
}

TEST (ModSlotFollower, CoefficientsBeforeAndAfterPrepare)
{
    ModSlot slot;
    auto& follower = *slot.envelope->follower;

    // With the default scale these are exp(-0.142 / 1) and exp(-0.142 / 100).
    EXPECT_FLOAT_EQ (follower.attackCoefficient, 0.8676212f);
    EXPECT_FLOAT_EQ (follower.releaseCoefficient, 0.99858099f);
    // The defaults are what the formula gives for the default scale.
    EXPECT_EQ (follower.attackCoefficient, EnvelopeFollower::coefficientFor (-0.142, 1.0f));
    EXPECT_EQ (follower.releaseCoefficient, EnvelopeFollower::coefficientFor (-0.142, 100.0f));

    slot.prepare (specAt (44100.0, 3));

    EXPECT_EQ (follower.sampleRate, 44100.0);
    // The scale is -2 pi * 1000 / sampleRate, here -6283.185 / 44100. It differs slightly from the
    // rounded default of -0.142, so both coefficients shift even though the rate and the times
    // stay the same.
    EXPECT_NEAR (follower.timeScale, -0.14247586, 1.0e-8);
    EXPECT_FLOAT_EQ (follower.attackCoefficient, 0.8672085f);
    EXPECT_FLOAT_EQ (follower.releaseCoefficient, 0.9985763f);
    EXPECT_EQ (follower.state, (std::vector<float> { 0.0f, 0.0f, 0.0f }));
}

TEST (ModSlotFollower, TimesBelowAThousandthOfAMillisecondGiveNoSmoothing)
{
    const double timeScale = -6283.185307179586 / 48000.0;
    // A small scale keeps the coefficient at the 0.001 ms threshold away from underflow.
    const double smallScale = -0.0001;

    // The 0.001 ms limit itself still smooths: exp(-0.0001 / 0.001) is about 0.905, while 0.0009
    // ms gives exactly 0. With the 48 kHz scale the exponent at the limit would be about -131,
    // which is 0 in a float, and the two sides could not be told apart. NaN has to land on the
    // side without smoothing.
    struct Case { double scale; float timeMs; float expected; };
    const Case cases[] = {
        { timeScale, 0.0f, 0.0f },
        { smallScale, 0.0009f, 0.0f },
        { timeScale, -5.0f, 0.0f },
        { timeScale, std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { smallScale, 0.001f, static_cast<float> (std::exp (smallScale / static_cast<double> (0.001f))) },
        { timeScale, 20.0f, static_cast<float> (std::exp (timeScale / 20.0)) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EnvelopeFollower::coefficientFor (c.scale, c.timeMs), c.expected) << "time " << c.timeMs;

    // With an attack of 0 the level jumps to the input's square at once.
    ModSlot slot;
    setUp (slot, followerSettings (0.0f, 100.0f), 48000.0);
    std::vector<float> output (1);
    const float input = 0.6f;
    slot.render (output, &input, 1, false);
    EXPECT_FLOAT_EQ (output[0], 0.6f);
}

TEST (ModSlotFollower, StepFromZeroToOneRisesWithTheAttackCoefficient)
{
    ModSlot slot;
    setUp (slot, followerSettings (1.0f, 100.0f));
    const auto attack = slot.envelope->follower->attackCoefficient;
    EXPECT_FLOAT_EQ (attack, 0.8672085f);

    const std::vector<float> input (4, 1.0f);
    std::vector<float> output (4, 0.0f);
    slot.render (output, input.data(), input.size(), false);

    // The first squared level is 1 - 0.8672085 = 0.1327915, and its root is 0.3644057.
    EXPECT_NEAR (output[0], 0.3644057f, 1.0e-6f);

    // After n samples of constant 1 the level is 1 - attack^n. For n = 2 that is 1 - 0.75205 =
    // 0.24795, so the output is about 0.498.
    for (size_t i = 0; i < output.size(); ++i)
        EXPECT_NEAR (output[i], std::sqrt (1.0f - std::pow (attack, static_cast<float> (i + 1))), 1.0e-6f) << i;

    // Falling input releases with the release coefficient.
    const auto level = followerLevel (slot);
    // After four samples the level is about 0.43442; one silent sample multiplies it by 0.9985763,
    // giving about 0.43380.
    const float silence = 0.0f;
    slot.render (output, &silence, 1, false);
    EXPECT_NEAR (followerLevel (slot), level * slot.envelope->follower->releaseCoefficient, 1.0e-7f);
    EXPECT_NEAR (output[0], std::sqrt (followerLevel (slot)), 1.0e-7f);
}

TEST (ModSlotFollower, EqualInputAndLevelKeepTheLevel)
{
    for (const int32_t mode : { 1, 0 })
    {
        ModSlot slot;
        setUp (slot, followerSettings (1.0f, 100.0f));
        auto& follower = *slot.envelope->follower;
        // Mode and level are written after setUp because state[0] does not exist before prepare.
        // The level sits exactly on the border between attack and release, where either
        // coefficient must leave it unchanged.
        follower.mode = mode;
        follower.state[0] = 0.25f;

        // 0.5 squared, or -0.25 rectified, equals the level.
        const float input = mode == 1 ? 0.5f : -0.25f;
        std::vector<float> output (1);
        slot.render (output, &input, 1, false);

        EXPECT_EQ (follower.state[0], 0.25f) << "mode " << mode;
        // Mode 1 returns the root of the level, 0.5, and mode 0 the level itself, 0.25.
        EXPECT_EQ (output[0], mode == 1 ? 0.5f : 0.25f) << "mode " << mode;
    }
}

TEST (ModSlotFollower, ModeZeroFollowsTheRectifiedInputWithoutARoot)
{
    ModSlot slot;
    setUp (slot, followerSettings (2.0f, 50.0f));
    auto& follower = *slot.envelope->follower;
    follower.mode = 0;

    const float input = -0.8f;
    std::vector<float> output (1);
    slot.render (output, &input, 1, false);

    // Starting from zero, one step covers the share 1 - c of the rectified input. At 2 ms c is
    // about 0.93124, so the output is about 0.06876 * 0.8 = 0.055.
    EXPECT_NEAR (output[0], (1.0f - follower.attackCoefficient) * 0.8f, 1.0e-7f);
}

TEST (ModSlotFollower, SettingsChangeTimesWithoutClearingTheLevel)
{
    ModSlot slot;
    setUp (slot, followerSettings (1.0f, 100.0f));

    const std::vector<float> input (32, 0.7f);
    std::vector<float> output (32);
    slot.render (output, input.data(), input.size(), false);
    const auto level = followerLevel (slot);
    // With a level of zero the comparison below would pass even if applySettings cleared the
    // state.
    ASSERT_GT (level, 0.0f);

    slot.settings = followerSettings (5.0f, 300.0f);
    // Applied without another prepare, as for a change during playback: the times and coefficients
    // move while the level carries on, so the output does not drop to zero.
    slot.applySettings();

    EXPECT_EQ (followerLevel (slot), level);
    EXPECT_EQ (slot.envelope->attackMs, 5.0f);
    EXPECT_EQ (slot.envelope->releaseMs, 300.0f);
    EXPECT_EQ (slot.envelope->follower->attackMs, 5.0f);
    EXPECT_EQ (slot.envelope->follower->releaseMs, 300.0f);
    EXPECT_EQ (slot.envelope->follower->attackCoefficient,
               EnvelopeFollower::coefficientFor (slot.envelope->follower->timeScale, 5.0f));
}

TEST (ModSlotFollower, ResetClearsTheLevelSoTheFirstValueIsTheFirstInputsShare)
{
    ModSlot slot;
    setUp (slot, followerSettings (1.0f, 100.0f));

    const std::vector<float> loud (64, 0.9f);
    std::vector<float> output (64);
    slot.render (output, loud.data(), loud.size(), false);

    slot.reset();
    EXPECT_EQ (followerLevel (slot), 0.0f);

    const float input = 0.5f;
    slot.render (output, &input, 1, false);
    const auto c = slot.envelope->follower->attackCoefficient;
    // The level restarts from zero, so this is sqrt(0.1327915 * 0.25), about 0.182. Anything left
    // over from the loud block would make it larger.
    EXPECT_NEAR (output[0], std::sqrt ((1.0f - c) * input * input), 1.0e-7f);
}

//==============================================================================
TEST (ModSlotSettingsApplication, ShapeSelectsTheLfoWaveform)
{
    // Shapes 0 to 3 map to the same waveform number, but 4 becomes 6 and 5 becomes 9. Values
    // outside 0 to 5, including both integer extremes, fall back to waveform 0.
    struct Case { int32_t lfoShape, waveform; };
    const Case cases[] = {
        { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 6 }, { 5, 9 }, { 6, 0 }, { -1, 0 },
        { std::numeric_limits<int32_t>::min(), 0 }, { std::numeric_limits<int32_t>::max(), 0 },
    };

    for (const auto& c : cases)
    {
        ModSlot slot;
        setUp (slot, lfoSettings (c.lfoShape, 2.0f));

        EXPECT_EQ (ModSlot::waveformForShape (c.lfoShape), c.waveform) << "shape " << c.lfoShape;
        EXPECT_EQ (slot.lfo->parameters.waveform, c.waveform) << "shape " << c.lfoShape;
        // Random mode must be switched along with the waveform: on for shape 5, off for the other
        // shapes.
        EXPECT_EQ (slot.lfo->randomMode, c.waveform == 9) << "shape " << c.lfoShape;
    }
}

TEST (ModSlotSettingsApplication, PassesRateAndShapeButKeepsStereoAndWidth)
{
    ModSlot slot;
    auto parameters = slot.lfo->parameters;
    parameters.stereo = 0.25f;
    parameters.width = 0.3f;
    parameters.shape = 0.2f;
    // These values are in place before setUp, so what survives shows which fields applySettings
    // leaves alone: stereo and width stay, while shape goes from 0.2 to 1.
    slot.lfo->setParameters (parameters);

    setUp (slot, lfoSettings (4, 0.75f));

    EXPECT_EQ (slot.lfo->parameters.rate, 0.75f);
    EXPECT_EQ (slot.lfo->parameters.waveform, 6);
    EXPECT_EQ (slot.lfo->parameters.shape, 1.0f);
    EXPECT_EQ (slot.lfo->parameters.stereo, 0.25f);
    EXPECT_EQ (slot.lfo->parameters.width, 0.3f);
}

//==============================================================================
TEST (ModSlotRender, OverwritesOrAccumulatesTheLfo)
{
    // Longer than the 256 samples announced to prepare, so render must not depend on that block
    // size.
    constexpr size_t length = 300;
    const auto settings = lfoSettings (1, 13.0f);

    for (const bool accumulate : { false, true })
    {
        // The twin gets the same settings and is stepped one sample at a time, so its LFO supplies
        // the expected value for each index.
        ModSlot slot, twin;
        setUp (slot, settings);
        setUp (twin, settings);

        // The value 7 plays two parts: the earlier content that accumulation must keep, and a
        // marker in the five extra samples. Render has to stop at the given length, not at the end
        // of the buffer.
        std::vector<float> output (length + 5, 7.0f);
        slot.render (output, nullptr, length, accumulate);

        for (size_t i = 0; i < length; ++i)
        {
            const auto expected = twin.lfo->processSample();
            ASSERT_FLOAT_EQ (output[i], accumulate ? 7.0f + expected : expected) << "sample " << i;
        }

        for (size_t i = length; i < output.size(); ++i)
            EXPECT_EQ (output[i], 7.0f) << "past the block";
    }
}

TEST (ModSlotRender, FollowerAccumulatesOntoAnEarlierSlot)
{
    ModSlot slot;
    setUp (slot, followerSettings (1.0f, 100.0f));

    std::vector<float> output (2, 0.25f);
    const float input[] = { 1.0f, 1.0f };
    slot.render (output, input, 2, true);

    // The follower's own value is added to the 0.25 already there, about 0.614 in total; the
    // second sample reaches about 0.748.
    EXPECT_NEAR (output[0], 0.25f + 0.3644057f, 1.0e-6f);
    EXPECT_GT (output[1], output[0]);
}

TEST (ModSlotRender, ZeroSamplesTouchNothing)
{
    ModSlot follower;
    setUp (follower, followerSettings (1.0f, 100.0f));
    // A level above zero and an input of 1 make a stray step visible, since it would move the
    // level away from 0.3.
    follower.envelope->follower->state[0] = 0.3f;

    std::vector<float> output (4, 2.0f);
    const float input = 1.0f;
    follower.render (output, &input, 0, false);
    follower.render (output, &input, 0, true);

    EXPECT_EQ (output, (std::vector<float> (4, 2.0f)));
    EXPECT_EQ (followerLevel (follower), 0.3f);

    // The LFO does not advance either.
    ModSlot slot, twin;
    setUp (slot, lfoSettings (2, 5.0f));
    setUp (twin, lfoSettings (2, 5.0f));
    slot.render (output, nullptr, 0, false);
    EXPECT_EQ (output, (std::vector<float> (4, 2.0f)));

    // If the zero-length render had advanced the phase, the slot's first sample would come from a
    // later point than the twin's.
    std::vector<float> first (1), expected (1);
    slot.render (first, nullptr, 1, false);
    twin.render (expected, nullptr, 1, false);
    EXPECT_EQ (first, expected);
}

TEST (ModSlotRender, ResetRestartsTheLfo)
{
    ModSlot slot;
    setUp (slot, lfoSettings (3, 9.0f));
    // Settles the glide from the oscillator's initial frequency, so both runs use 9 Hz throughout.
    slot.reset();

    std::vector<float> before (64), after (64);
    slot.render (before, nullptr, before.size(), false);
    // Moves the oscillator on to 81 samples after the first reset, so the next reset has a phase
    // to undo. The full render below overwrites these 17 values.
    slot.render (after, nullptr, 17, false);

    slot.reset();
    slot.render (after, nullptr, after.size(), false);

    EXPECT_EQ (before, after);
    EXPECT_NEAR (before[0], 0.0f, 1.0e-6f);   // the ramp up starts at its bottom
}

TEST (ModSlotRender, DefaultSettingsAtZeroHertzHoldTheSineAtItsStart)
{
    // The two slots that no mapping ever configures: source 1, sine, 0 Hz.
    ModSlot slot;
    // The slot's own settings are passed by reference, so the assignment in setUp copies them onto
    // themselves and the defaults remain.
    setUp (slot, slot.settings);
    EXPECT_EQ (slot.lfo->parameters.rate, 0.0f);

    // The second prepare changes the sample rate without applying the settings again. The reset
    // then settles the glide from the oscillator's initial 1 Hz down to 0 Hz; while it was still
    // gliding, the phase would drift.
    slot.prepare (specAt (48000.0));
    slot.reset();

    std::vector<float> output (256, -1.0f);

    // Eight blocks make 2048 samples, about 43 ms, which gives a slow drift time to exceed the
    // tolerance.
    for (int block = 0; block < 8; ++block)
    {
        slot.render (output, nullptr, output.size(), false);

        for (const auto value : output)
            ASSERT_NEAR (value, 0.5f, 1.0e-5f);
    }
}
