#include "host/PluginHostFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace
{
using PluginHost::Format;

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

class HostedPlugin : public ::testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = PluginHost::load (GetParam(), 44100.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        return instance;
    }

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
    const auto& params = instance->getParameters();
    ASSERT_GE (params.size(), 7);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (params[i]->getName (1024), names[i]) << i;

    auto text = [&] (const char* name) { return PluginHost::findParameter (*instance, name)->getCurrentValueAsText(); };
    auto textAt = [&] (const char* name, float v) { return PluginHost::findParameter (*instance, name)->getText (v, 1024); };

    EXPECT_EQ (text ("decay time"), "2.0");
    EXPECT_EQ (text ("pre-delay"), "OFF");
    EXPECT_EQ (text ("mix"), "WET");
    EXPECT_EQ (text ("input"), "mono");
    EXPECT_EQ (textAt ("mix", 0.5f), "50.0");
    EXPECT_EQ (textAt ("mix", 0.0f), "DRY");
    EXPECT_EQ (textAt ("pre-delay", 1.0f), "250.0");
    EXPECT_EQ (textAt ("decay time", 0.5f), "5.0");
    EXPECT_EQ (textAt ("decay time", 1.0f), "20.0");
}

TEST_P (HostedPlugin, StateRestoresEveryValueInASecondInstance)
{
    auto first = load();
    auto second = load();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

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

TEST_P (HostedPlugin, DryMixAndSwitchedOffPassTheAudio)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (44100.0, 512);

    const auto input = noise (2, 512, 7);

    for (const auto* name : { "mix", "on" })
    {
        PluginHost::setNormalised (parameter (*instance, "mix"), 1.0f);
        PluginHost::setNormalised (parameter (*instance, "on"), 1.0f);
        PluginHost::setNormalised (parameter (*instance, name), 0.0f);

        // The parameter tree flushes changes on the message thread; give it a few ticks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (700);
        PluginHost::process (*instance, input);
        const auto output = PluginHost::process (*instance, input);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << name << " channel " << ch << " sample " << i;
    }

    instance->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& info) { return std::string (PluginHost::name (info.param)); });

// An LV2 bundle's ports are fixed when it is built, so bus layouts are negotiated through VST3.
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

    juce::AudioProcessor::BusesLayout monoToStereo;
    monoToStereo.inputBuses.add (mono);
    monoToStereo.outputBuses.add (stereo);
    ASSERT_TRUE (instance->setBusesLayout (monoToStereo));
    EXPECT_EQ (instance->getTotalNumInputChannels(), 1);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
}

TEST (HostedLv2, ExportsTheStereoLayout)
{
    juce::String error;
    auto instance = PluginHost::load (Format::lv2, 44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
}
} // namespace

int main (int argc, char** argv)
{
    // The loaded plug-ins read their per-user settings; keep them away from the real user's.
    char pattern[] = "/tmp/orvamo-host-tests-XXXXXX";

    if (const auto* folder = mkdtemp (pattern))
        setenv ("HOME", folder, 1);

    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();
    juce::File (pattern).deleteRecursively();
    return result;
}
