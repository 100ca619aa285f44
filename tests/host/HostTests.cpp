/*
 * Hosts the built plug-in in its VST3 and LV2 forms and judges it from outside, by its parameters,
 * its saved state and the samples it returns. A test loads an instance, prepares it, sets
 * parameters by name and pushes blocks through it, mostly on noise or an impulse built here. Many
 * checks compare two renders sample by sample, so both must get the same input and the same
 * settings at the same block numbers. HOME is redirected before JUCE starts and before a plug-in
 * is loaded.
 */
#include "host/PluginHostFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{
using PluginHost::Format;

// The same seed gives the same samples within a run, which lets separate renders be compared
// exactly. Channel 1 continues the sequence where channel 0 stopped, so the two channels differ,
// and the values stay within -0.5 to 0.5.
juce::AudioBuffer<float> noise (int channels, int samples, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, dist (rng));

    return buffer;
}

// Runs block number b (of the given length) of a stereo input through the instance into output.
void processBlockOf (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input,
                     juce::AudioBuffer<float>& output, int b, int block)
{
    // Input and output both need at least (b + 1) * block samples in two channels. With b = 3 and
    // block = 512, samples 1536 to 2047 are read and written back at the same place.
    juce::AudioBuffer<float> in (2, block);
    for (int ch = 0; ch < 2; ++ch)
        in.copyFrom (ch, 0, input, ch, b * block, block);

    const auto out = PluginHost::process (instance, in);

    for (int ch = 0; ch < 2; ++ch)
        output.copyFrom (ch, b * block, out, ch, 0, block);
}

// Tests declared on this fixture run once per format, and GetParam() tells which one. Tests for a
// feature of a single format use plain TEST with a fixed Format instead.
class HostedPlugin : public ::testing::TestWithParam<Format>
{
protected:
    // ASSERT macros return void and cannot be used in a function that returns a value, so a failed
    // load is only recorded here. The caller owns the instance and has to check it for null before
    // using it.
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = PluginHost::load (GetParam(), 44100.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

    // An unknown name is recorded as a failure and answered with a stand-by parameter, so the test
    // can run on and report its other results. That parameter is static because the returned
    // reference has to outlive the call.
    static juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& instance, const char* name)
    {
        auto* p = PluginHost::findParameter (instance, name);
        EXPECT_NE (p, nullptr) << name;
        static juce::AudioParameterFloat dummy ({ "dummy", 1 }, "dummy", 0.0f, 1.0f, 0.0f);
        return p != nullptr ? *p : dummy;
    }
};

TEST_P (HostedPlugin, NameAndParameters)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "ORVAmo");
    EXPECT_EQ (instance->getPluginDescription().manufacturerName, "Velmarind");
    EXPECT_FALSE (instance->acceptsMidi());

    // The wrappers add a host bypass parameter next to our seven.
    const char* names[] = { "decay time", "pre-delay", "mix", "input", "character", "mod", "on" };
    // Normalised defaults, in the same order as the names above. The character scale runs from -10
    // to 10, so its centre 0 is (0 + 10) / 20 = 0.5.
    const float defaults[] = { 0.33f, 0.0f, 1.0f, 0.0f, 0.5f, 0.0f, 1.0f };
    EXPECT_EQ (instance->getParameters().size(), 8);

    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR (parameter (*instance, names[i]).getValue(), defaults[i], 1.0e-6f) << names[i];
}

// VST3 carries the plug-in's own value texts to the host; LV2 has no such channel.
TEST (HostedVst3, ShowsTheParameterTexts)
{
    juce::String error;
    auto instance = PluginHost::load (Format::vst3, 44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    const char* names[] = { "decay time", "pre-delay", "mix", "input", "character", "mod", "on" };
    // The loop below indexes this list directly, so the plug-in's own seven parameters must come
    // first and in this order; a host bypass parameter may only follow them.
    const auto& params = instance->getParameters();
    ASSERT_GE (params.size(), 7);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (params[i]->getName (1024), names[i]) << i;

    auto text = [&] (const char* name) { return PluginHost::findParameter (*instance, name)->getCurrentValueAsText(); };
    // Asks for the text of a given normalised value without changing the parameter, whereas the
    // helper above reads the text of the current value.
    auto textAt = [&] (const char* name, float v) { return PluginHost::findParameter (*instance, name)->getText (v, 1024); };

    // No parameter has been set yet, so these four are the texts of the default values.
    EXPECT_EQ (text ("decay time"), "2.0");
    EXPECT_EQ (text ("pre-delay"), "OFF");
    EXPECT_EQ (text ("mix"), "WET");
    EXPECT_EQ (text ("input"), "mono");
    // In between, the mix reads as a percentage, while its two ends read as words.
    EXPECT_EQ (textAt ("mix", 0.5f), "50.0");
    EXPECT_EQ (textAt ("mix", 0.0f), "DRY");
    EXPECT_EQ (textAt ("pre-delay", 1.0f), "250.0");
    // The decay scale has its seven marks at sixths of the travel: 0.5, 1, 2, 5, 10, 15 and 20 s.
    // Position 0.5 is 3/6, the fourth mark, so 5 s; position 1.0 is the last mark, 20 s.
    EXPECT_EQ (textAt ("decay time", 0.5f), "5.0");
    EXPECT_EQ (textAt ("decay time", 1.0f), "20.0");
}

TEST_P (HostedPlugin, StateRestoresEveryValueInASecondInstance)
{
    auto first = load();
    auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    // Each value differs from that parameter's default, so a restore that did nothing would fail
    // for all seven.
    const std::pair<const char*, float> settings[] = {
        { "decay time", 0.75f }, { "pre-delay", 0.4f }, { "mix", 0.25f }, { "input", 1.0f },
        { "character", 0.8f }, { "mod", 1.0f }, { "on", 0.0f },
    };

    for (const auto& [name, value] : settings)
        PluginHost::setNormalised (parameter (*first, name), value);

    // LV2 delivers control values to the plug-in when it runs, so run a block on each side.
    const auto input = noise (2, 64, 8);
    first->prepareToPlay (44100.0, 64);
    PluginHost::process (*first, input);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    second->prepareToPlay (44100.0, 64);
    second->setStateInformation (state.getData(), (int) state.getSize());
    PluginHost::process (*second, input);

    for (const auto& [name, value] : settings)
    {
        // The plug-in snaps each value to its parameter's interval.
        EXPECT_NEAR (parameter (*second, name).getValue(), value, 1.0e-3f) << name;
        EXPECT_NEAR (parameter (*second, name).getValue(), parameter (*first, name).getValue(), 1.0e-3f) << name;
    }
}

// A value set right before a block is heard in that very block, with no message loop turning.
TEST_P (HostedPlugin, DryMixAndSwitchedOffPassTheAudioInTheVeryNextBlock)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (44100.0, 512);

    const auto input = noise (2, 512, 7);

    for (const auto* name : { "mix", "on" })
    {
        // The previous pass left one of the two at 0. Setting both back to 1 makes each pass test
        // its own parameter alone.
        PluginHost::setNormalised (parameter (*instance, "mix"), 1.0f);
        PluginHost::setNormalised (parameter (*instance, "on"), 1.0f);
        const auto wet = PluginHost::process (*instance, input);
        // Proves that the reverb really alters the signal at these settings; otherwise the
        // equality below would also hold for a plug-in that does nothing.
        ASSERT_NE (wet.getSample (0, 100), input.getSample (0, 100)) << name;

        PluginHost::setNormalised (parameter (*instance, name), 0.0f);
        const auto output = PluginHost::process (*instance, input);

        // Exact equality from sample 0 on leaves no room for a fade into the new value or for a
        // remainder of the tail.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << name << " channel " << ch << " sample " << i;
    }

    instance->releaseResources();
}

TEST_P (HostedPlugin, DecayChangesTheTailInTheVeryNextBlock)
{
    // Both instances get the same first block and differ only in the decay set afterwards, so the
    // second one shows what the tail would have been without the change.
    auto first = load();
    auto second = load();
    ASSERT_TRUE (first != nullptr && second != nullptr);
    first->prepareToPlay (44100.0, 512);
    second->prepareToPlay (44100.0, 512);

    const auto input = noise (2, 512, 8);
    PluginHost::process (*first, input);
    PluginHost::process (*second, input);

    // With silence as input, whatever comes out of the second block is tail from the first.
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    PluginHost::setNormalised (parameter (*first, "decay time"), 1.0f);
    const auto changed = PluginHost::process (*first, silence);
    const auto unchanged = PluginHost::process (*second, silence);

    double difference = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            difference += std::abs (changed.getSample (ch, i) - unchanged.getSample (ch, i));

    EXPECT_GT (difference, 1.0e-4);
}

// The same per-block automation rendered with and without the message loop turning between
// blocks: an offline export gives the same bits whatever the message thread does.
TEST_P (HostedPlugin, AutomatedRenderDoesNotDependOnTheMessageLoop)
{
    // Eighty blocks of 256 samples; the block count and length in the loop below have to match
    // this product.
    const auto input = noise (2, 256 * 80, 12);

    auto render = [&] (bool pumpMessages)
    {
        auto instance = load();
        juce::AudioBuffer<float> output (2, input.getNumSamples());

        if (instance == nullptr)
            return output;

        instance->prepareToPlay (44100.0, 256);

        for (int b = 0; b < 80; ++b)
        {
            // The automation patterns repeat after 25, 9, 11 and 20 blocks, so their combinations
            // keep shifting. Each ramp reaches both ends of the range: for the mix, b = 0 gives 0,
            // b = 12 gives 0.5 and b = 24 gives 1. The plug-in is switched off for blocks 10, 30,
            // 50 and 70 only.
            PluginHost::setNormalised (parameter (*instance, "mix"), (float) (b % 25) / 24.0f);
            PluginHost::setNormalised (parameter (*instance, "decay time"), (float) (b % 9) / 8.0f);
            PluginHost::setNormalised (parameter (*instance, "character"), (float) (b % 11) / 10.0f);
            PluginHost::setNormalised (parameter (*instance, "on"), b % 20 == 10 ? 0.0f : 1.0f);

            // The loop turns after the values are set and before the block runs, so whatever the
            // message thread does about a change can fall between the two.
            if (pumpMessages)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (25);

            juce::AudioBuffer<float> block (2, 256);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, b * 256, 256);

            const auto out = PluginHost::process (*instance, block);

            for (int ch = 0; ch < 2; ++ch)
                output.copyFrom (ch, b * 256, out, ch, 0, 256);
        }

        instance->releaseResources();
        return output;
    };

    const auto quiet = render (false);
    const auto pumped = render (true);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (quiet.getSample (ch, i), pumped.getSample (ch, i)) << "channel " << ch << " sample " << i;
}

// Returns exactly as many samples as the input has, so the input must be long enough to hold the
// tail to be measured. Preparing the instance, with a block size no smaller than this one, is left
// to the caller.
juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input, int blockSize)
{
    juce::AudioBuffer<float> output (2, input.getNumSamples());

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 22050 samples in blocks of 512 make 43 full blocks, up to
        // sample 22016, and one of 34.
        const auto length = juce::jmin (blockSize, input.getNumSamples() - start);
        juce::AudioBuffer<float> block (2, length);

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, ch, start, length);

        const auto out = PluginHost::process (instance, block);

        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, start, out, ch, 0, length);
    }

    return output;
}

// Everything after sample 0 is silence, so a fully wet render of it is the reverb's response. The
// buffer needs at least one sample.
juce::AudioBuffer<float> impulse (int samples, float left = 1.0f, float right = 1.0f)
{
    juce::AudioBuffer<float> b (2, samples);
    b.clear();
    b.setSample (0, 0, left);
    b.setSample (1, 0, right);
    return b;
}

// Stops at the first NaN or infinity. The energy is summed over all channels and samples and must
// exceed 1e-6, which is that of one sample at 0.001; a silent or empty buffer gives false.
bool finiteAndAudible (const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;

    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            if (! std::isfinite (b.getSample (ch, i)))
                return false;

            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
        }

    return sum > 1.0e-6;
}

// Decay time from the backward-integrated energy of channel 0, by the slope from -5 to -25 dB.
double decaySeconds (const juce::AudioBuffer<float>& b, double sampleRate)
{
    // Entry i will hold the energy from sample i to the end. The extra last entry stays 0 and
    // gives the backward sum its start.
    std::vector<double> edc ((size_t) b.getNumSamples() + 1, 0.0);

    for (int i = b.getNumSamples(); --i >= 0;)
        edc[(size_t) i] = edc[(size_t) i + 1] + (double) b.getSample (0, i) * b.getSample (0, i);

    // The curve never rises with i, so the first entry at or below the level is the crossing. The
    // tiny addend keeps the logarithm finite at the closing zero, which comes out near -3000 dB.
    // If channel 0 is silent, 0 / 0 matches no level, both times are the full length and the
    // result is 0.
    auto timeAt = [&] (double db)
    {
        for (size_t i = 0; i < edc.size(); ++i)
            if (10.0 * std::log10 (edc[i] / edc[0] + 1.0e-300) <= db)
                return (double) i / sampleRate;

        return (double) edc.size() / sampleRate;
    };

    // A fall of 20 dB is extended to the usual 60 dB by the factor 3. With -5 dB reached at 0.2 s
    // and -25 dB at 0.9 s the result is 2.1 s.
    return (timeAt (-25.0) - timeAt (-5.0)) * 3.0;
}

// A fresh instance per rendering, so no tail of an earlier run (LV2 has no reset) is measured.
juce::AudioBuffer<float> renderFresh (Format format, std::initializer_list<std::pair<const char*, juce::String>> settings,
                                      const juce::AudioBuffer<float>& input)
{
    juce::String error;
    auto instance = PluginHost::load (format, 44100.0, 512, error);
    EXPECT_NE (instance, nullptr) << error;

    if (instance == nullptr)
        return juce::AudioBuffer<float> (2, input.getNumSamples());

    instance->prepareToPlay (44100.0, 512);

    for (const auto& [name, text] : settings)
    {
        auto* p = PluginHost::findParameter (*instance, name);
        EXPECT_NE (p, nullptr) << name;

        // Settings arrive as text and the hosted parameter itself converts them to a normalised
        // value, so the text has to be one that the given format understands.
        if (p != nullptr)
            PluginHost::setNormalised (*p, p->getValueForText (text));
    }

    instance->reset();
    auto out = render (*instance, input, 512);
    instance->releaseResources();
    return out;
}

// Each parameter changed once and then held for over a second of audio, rendered flat out and
// with a pause of 550 ms after every change (the plug-in's own message thread then runs its
// parameter tree's flush timer, whose longest interval is 500 ms, while the value is held): the
// same bits, whatever the wall clock does between blocks.
TEST_P (HostedPlugin, HeldChangesRenderTheSameWithPausesBetweenBlocks)
{
    // Changes are 90 blocks apart, 90 * 512 / 44100 = 1.04 s, and the 725 blocks leave the last
    // one just as long. They add up: a value stays as set for the rest of the run, so later
    // changes are heard on top of earlier ones.
    struct Change { int block; const char* name; float normalised; };
    const Change changes[] { { 5, "on", 0.0f },         { 95, "on", 1.0f },         { 185, "mod", 1.0f },
                             { 275, "character", 0.9f }, { 365, "input", 1.0f },     { 455, "decay time", 0.8f },
                             { 545, "pre-delay", 0.5f }, { 635, "mix", 0.7f } };
    constexpr int block = 512, blocks = 725;
    const auto input = noise (2, block * blocks, 14);

    auto render = [&] (bool pause)
    {
        auto instance = load();
        juce::AudioBuffer<float> output (2, input.getNumSamples());

        if (instance == nullptr)
            return output;

        instance->prepareToPlay (44100.0, block);

        for (int b = 0; b < blocks; ++b)
        {
            bool changed = false;

            for (const auto& c : changes)
                if (c.block == b)
                {
                    PluginHost::setNormalised (parameter (*instance, c.name), c.normalised);
                    changed = true;
                }

            processBlockOf (*instance, input, output, b, block);

            // The block carrying the change has already run, so the pause falls between it and the
            // next one. Eight changes make the paused run at least 4.4 s longer than the other.
            if (pause && changed)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (550);
        }

        instance->releaseResources();
        return output;
    };

    const auto flatOut = render (false);
    const auto paused = render (true);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (flatOut.getSample (ch, i), paused.getSample (ch, i)) << "channel " << ch << ", block " << i / block;

    // Two silent renders would also be equal, so the comparison only counts if there is sound.
    EXPECT_TRUE (finiteAndAudible (flatOut));
}

// A broken automation lane: a NaN, an infinity or a value outside 0 to 1 for one block, then the
// value the parameter had. The output stays finite throughout, and a NaN leaves no trace (for the
// input mode, which JUCE's choice parameter itself turns into "mono", the render is the one that
// received "mono" for that block instead).
TEST_P (HostedPlugin, BadParameterValuesLeaveTheOutputSound)
{
    const char* names[] = { "decay time", "pre-delay", "mix", "input", "character", "mod", "on" };
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr int block = 512, blocks = 60;
    const auto input = noise (2, block * blocks, 15);

    // Each entry is sent before its block, and the parameter's previous value before the next one.
    auto render = [&] (const char* name, std::initializer_list<std::pair<int, float>> sends)
    {
        auto instance = load();
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        output.clear();

        if (instance == nullptr)
            return output;

        instance->prepareToPlay (44100.0, block);

        // Mixes dry and wet evenly and moves the other settings off their defaults, so that their
        // parts of the processing are at work when a bad value arrives. Decay time and the on
        // switch keep their defaults.
        for (const auto& [setting, value] : { std::pair { "mix", 0.5f }, { "input", 1.0f }, { "mod", 1.0f },
                                               { "character", 0.7f }, { "pre-delay", 0.1f } })
            PluginHost::setNormalised (parameter (*instance, setting), value);

        auto& target = parameter (*instance, name);
        float previous = target.getValue();

        for (int b = 0; b < blocks; ++b)
        {
            // An entry { 10, x } saves the current value and sends x before block 10, then sends
            // the saved value before block 11. There is one saved value for the whole list, so
            // entries must be in ascending order of block.
            for (const auto& [at, value] : sends)
            {
                if (at == b)
                {
                    previous = target.getValue();
                    PluginHost::setNormalised (target, value);
                }
                else if (at + 1 == b)
                {
                    PluginHost::setNormalised (target, previous);
                }
            }

            processBlockOf (*instance, input, output, b, block);
        }

        instance->releaseResources();
        return output;
    };

    // Searches sample by sample across the channels, so the index is the earliest bad sample in
    // either of them; -1 means that there is none.
    auto firstNonFinite = [] (const juce::AudioBuffer<float>& b)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
            for (int ch = 0; ch < b.getNumChannels(); ++ch)
                if (! std::isfinite (b.getSample (ch, i)))
                    return i;

        return -1;
    };

    // With an empty list nothing is sent to the named parameter, so this one render can be the
    // reference whichever name is tested.
    const auto clean = render ("mix", {});
    ASSERT_TRUE (finiteAndAudible (clean));

    for (const auto* name : names)
    {
        const auto withNan = render (name, { { 10, nan } });
        ASSERT_EQ (firstNonFinite (withNan), -1) << name << " at NaN";

        const auto expected = std::string (name) == "input" ? render (name, { { 10, 0.0f } }) : clean;

        // Compares bit patterns rather than values, so even 0.0 against -0.0 counts as a
        // difference.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (std::memcmp (withNan.getReadPointer (ch) + i, expected.getReadPointer (ch) + i, sizeof (float)), 0)
                    << name << " at NaN: channel " << ch << ", block " << i / block;

        // Ten blocks lie between the bad values, and the old value returns after each. Only finite
        // output is asked for here, because such a value may end up as a valid setting that is
        // heard for its block.
        const auto others = render (name, { { 10, inf }, { 20, -inf }, { 30, -1.0f }, { 40, 2.0f } });
        EXPECT_EQ (firstNonFinite (others), -1) << name << " at infinities and values outside 0 to 1";
    }
}

TEST_P (HostedPlugin, ImpulseTailGrowsWithTheDecaySetting)
{
    // Normalised DECAY positions of 0.5 s, 2 s and 10 s, written as plain text both formats parse.
    const std::pair<const char*, double> settings[] = { { "0", 0.5 }, { "0.333", 2.0 }, { "0.667", 10.0 } };
    double previous = 0.0;

    for (const auto& [value, seconds] : settings)
    {
        // The same setting is written as seconds for VST3 and as a normalised position for LV2: 2
        // s is the third of seven marks, 2/6, hence 0.333.
        const auto decayText = GetParam() == Format::vst3 ? juce::String (seconds) : juce::String (value);
        // The output is as long as the input, so the impulse buffer covers one and a half decay
        // times plus half a second. For 2 s that is 132300 + 22050 = 154350 samples, or 3.5 s.
        const auto out = renderFresh (GetParam(), { { "decay time", decayText } },
                                      impulse ((int) (44100.0 * seconds * 1.5) + 22050));
        ASSERT_TRUE (finiteAndAudible (out)) << seconds;

        const auto measured = decaySeconds (out, 44100.0);
        // The tail must grow from setting to setting, while its length only has to lie within a
        // factor of 3 of the nominal time: for 2 s, between 0.67 and 6 s.
        EXPECT_GT (measured, previous) << seconds;
        EXPECT_GT (measured, seconds / 3.0) << seconds;
        EXPECT_LT (measured, seconds * 3.0) << seconds;
        previous = measured;
    }
}

TEST_P (HostedPlugin, PreDelayModulationAndStereoInputShapeTheOutput)
{
    // Index of the first sample of channel 0 above 1e-4, which is -80 dB, or -1 if none is. The
    // mix is fully wet by default, so this finds the start of the reverb and not the dry impulse.
    auto onset = [] (const juce::AudioBuffer<float>& b)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (0, i)) > 1.0e-4f)
                return i;

        return -1;
    };

    const auto plain = renderFresh (GetParam(), {}, impulse (22050));
    const auto delayed = renderFresh (GetParam(), { { "pre-delay", "100" } }, impulse (22050));
    ASSERT_GE (onset (plain), 0);
    // 100 ms at 44100 Hz are 4410 samples; one sample of rounding is allowed.
    EXPECT_NEAR (onset (delayed) - onset (plain), 4410, 1);

    const auto noiseInput = noise (2, 44100, 9);
    const auto unmodulated = renderFresh (GetParam(), {}, noiseInput);
    const auto modulated = renderFresh (GetParam(), { { "mod", "On" } }, noiseInput);

    double modulationDifference = 0.0;
    for (int i = 0; i < 44100; ++i)
        modulationDifference += std::abs (modulated.getSample (0, i) - unmodulated.getSample (0, i));
    EXPECT_GT (modulationDifference, 1.0);

    // With the right channel silent the two input channels are as unlike as possible, and the mono
    // and stereo modes have to answer that with clearly different outputs.
    auto leftOnly = noise (2, 22050, 10);
    leftOnly.clear (1, 0, 22050);
    const auto monoMode = renderFresh (GetParam(), {}, leftOnly);
    const auto stereoMode = renderFresh (GetParam(), { { "input", "stereo" } }, leftOnly);

    double stereoDifference = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 22050; ++i)
            stereoDifference += std::abs (stereoMode.getSample (ch, i) - monoMode.getSample (ch, i));
    EXPECT_GT (stereoDifference, 1.0);
    EXPECT_TRUE (finiteAndAudible (stereoMode));
}

TEST_P (HostedPlugin, EveryCommonRateGivesAFiniteTail)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        juce::String error;
        auto instance = PluginHost::load (GetParam(), rate, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->prepareToPlay (rate, 512);
        const auto out = render (*instance, impulse ((int) rate), 512);
        EXPECT_TRUE (finiteAndAudible (out)) << rate;

        // The last quarter of the one-second render, samples 33075 to 44099 at 44100 Hz. The
        // default decay is about 2 s, so the tail must still be audible there.
        juce::AudioBuffer<float> lastQuarter (2, (int) rate / 4);
        for (int ch = 0; ch < 2; ++ch)
            lastQuarter.copyFrom (ch, 0, out, ch, (int) rate * 3 / 4, (int) rate / 4);
        EXPECT_TRUE (finiteAndAudible (lastQuarter)) << rate;
        instance->releaseResources();
    }
}

// The names returned here become the suffix of each test's name, so they must be unique and made
// of characters that GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (PluginHost::name (info.param)); });

// An LV2 bundle's ports are fixed when it is built, so bus layouts are negotiated through VST3.
// VST3 hosts learn the tail as a sample count when they prepare; "no tail" would cut a reverb short,
// and a tail where the input passes unchanged would have them process nothing for 20 s.
TEST (HostedVst3, ReportsTheTail)
{
    for (const auto& [rate, tail] : { std::pair { 48000.0, 20.0 }, std::pair { 500.0, 0.0 } })
    {
        juce::String error;
        auto instance = PluginHost::load (Format::vst3, rate, 512, error);
        ASSERT_NE (instance, nullptr) << error;
        instance->prepareToPlay (rate, 512);
        EXPECT_NEAR (instance->getTailLengthSeconds(), tail, 1.0e-3) << rate << " Hz";
        instance->releaseResources();
    }
}

TEST (HostedVst3, NegotiatesOnlyTheSupportedLayouts)
{
    juce::String error;
    auto instance = PluginHost::load (Format::vst3, 44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    struct Case { juce::AudioChannelSet in, out; bool accepted; };
    const Case cases[] = {
        { mono, mono, true }, { mono, stereo, true }, { stereo, stereo, true }, { stereo, mono, false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    // Asking about a layout changes nothing, so one accepted layout with unequal channel counts is
    // now really applied and read back.
    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (mono);
    monoToStereo.outputBuses.add (stereo);
    ASSERT_TRUE (instance->setBusesLayout (monoToStereo));
    EXPECT_EQ (instance->getTotalNumInputChannels(), 1);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
}

TEST (HostedVst3, OpensTheFixedSizeEditor)
{
    juce::String error;
    auto instance = PluginHost::load (Format::vst3, 44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    ASSERT_TRUE (instance->hasEditor());

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // The 665 x 1022 panel at 60 %: 399 x 613.2, cut to 613.
    EXPECT_EQ (editor->getWidth(), 399);
    EXPECT_EQ (editor->getHeight(), 613);
    // An editor refers to its processor and has to be gone before the instance is.
    editor.reset();
}

TEST (HostedLv2, ExportsTheStereoLayout)
{
    juce::String error;
    auto instance = PluginHost::load (Format::lv2, 44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    // No layout is requested first, so these are the channel counts the bundle comes with.
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
}
} // namespace

int main (int argc, char** argv)
{
    // The loaded plug-ins read their per-user settings; keep them away from the real user's.
    char pattern[] = "/tmp/orvamo-host-tests-XXXXXX";

    // mkdtemp writes the final name into pattern itself, which is why the clean-up at the end can
    // use pattern as the folder's path.
    if (const auto* folder = mkdtemp (pattern))
        setenv ("HOME", folder, 1);

    ::testing::InitGoogleTest (&argc, argv);
    // Starts JUCE's message manager, which the dispatch loops in the tests need, and keeps it
    // alive until main returns.
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();
    // Waits until the tests are over, since loaded plug-ins may use the folder until then; the
    // result is kept to become the exit code.
    juce::File (pattern).deleteRecursively();
    return result;
}
