#include "RobustnessSupport.h"

#include <atomic>
#include <cstring>
#include <iostream>
#include <limits>
#include <thread>

using namespace RobustnessSupport;

// What a host relies on: a value set right before a block is heard in that block, with no message
// loop turning; renders do not depend on the message thread's timing; the reported tail covers
// what the reverb rings for; odd calls from the host leave nothing broken.
namespace
{
// Sets a value the way a host's automation does: on the parameter, nothing else.
void hostSets (Processor& p, const juce::String& id, float plain)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

juce::AudioBuffer<float> processed (Processor& p, const juce::AudioBuffer<float>& input)
{
    auto out = input;
    juce::MidiBuffer midi;
    p.processBlock (out, midi);
    return out;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}

class HostContract : public ::testing::Test
{
protected:
    static constexpr int block = 256;

    void SetUp() override
    {
        p.prepareToPlay (48000.0, block);
        auto lead = noiseBursts (2, 24000, 3);
        run (p, lead, block);
        ASSERT_FALSE (p.parametersChanged.load());
    }

    Processor p;
};

TEST_F (HostContract, DryMixAndOffPassTheInputInTheVeryBlockTheyArrive)
{
    for (const auto* id : { "MIX", "ON" })
    {
        const auto input = noiseBursts (2, block, 4);
        const auto wet = processed (p, input);
        ASSERT_FALSE (identical (wet, input)) << id;

        hostSets (p, id, 0.0f);
        ASSERT_FALSE (p.parametersChanged.load()) << "no message loop ran, the tree saw nothing";
        EXPECT_TRUE (identical (processed (p, input), input)) << id;

        hostSets (p, id, juce::String (id) == "MIX" ? 100.0f : 1.0f);
        EXPECT_FALSE (identical (processed (p, input), input)) << id;
    }
}

TEST_F (HostContract, DecayChangesTheTailInTheVeryBlockItArrives)
{
    Processor reference;
    reference.prepareToPlay (48000.0, block);
    auto lead = noiseBursts (2, 24000, 3);
    run (reference, lead, block);

    juce::AudioBuffer<float> quiet (2, block);
    quiet.clear();

    hostSets (p, "DECAY", 1.0f);
    const auto changed = processed (p, quiet);
    const auto unchanged = processed (reference, quiet);
    EXPECT_FALSE (identical (changed, unchanged));
    EXPECT_FLOAT_EQ (p.engine->parameters.unitParameters.decaySeconds, 20.0f);
}

// The same automation, once with the message loop turning between blocks (the tree's flush timer
// then raises the flag as well) and once without: the same bits.
TEST (HostContractRender, MessageLoopDoesNotChangeTheRender)
{
    auto render = [] (bool pumpMessages)
    {
        Processor p;
        p.prepareToPlay (44100.0, 128);
        auto input = noiseBursts (2, 128 * 120, 11);
        juce::MidiBuffer midi;

        for (int b = 0; b < 120; ++b)
        {
            hostSets (p, "MIX", (float) (b % 50) * 2.0f);
            hostSets (p, "DECAY", (float) (b % 7) / 6.0f);
            hostSets (p, "CHARACTER", (float) (b % 21) - 10.0f);

            if (b % 40 == 20)
                hostSets (p, "USEMODULATION", b < 60 ? 1.0f : 0.0f);

            if (b % 30 == 29)
                hostSets (p, "ON", b % 60 == 29 ? 0.0f : 1.0f);

            if (pumpMessages)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (25);

            juce::AudioBuffer<float> view (input.getArrayOfWritePointers(), 2, b * 128, 128);
            p.processBlock (view, midi);
        }

        return input;
    };

    EXPECT_TRUE (identical (render (false), render (true)));
}

// Each parameter changed once and then held for over a second of audio, rendered flat out and
// with the message loop turning between blocks (2 ms each, and after a change until the tree's
// flush timer has copied it): a flush of values the audio thread has already mapped changes nothing.
TEST (HostContractRender, FlushOfHeldValuesDoesNotChangeTheRender)
{
    struct Change { int block; const char* id; float value; };
    const Change changes[] { { 5, "USEMODULATION", 1.0f }, { 110, "CHARACTER", 8.0f }, { 215, "IN", 1.0f },
                             { 320, "CHARACTER", -6.0f },  { 425, "DECAY", 0.8f },      { 530, "PREDELAYMS", 120.0f },
                             { 635, "MIX", 70.0f },        { 740, "ON", 0.0f },         { 845, "ON", 1.0f } };
    constexpr int block = 512, blocks = 950;
    const auto input = noiseBursts (2, block * blocks, 21);

    auto render = [&] (bool waitForFlush)
    {
        Processor p;
        p.prepareToPlay (48000.0, block);
        auto x = input;
        juce::MidiBuffer midi;
        int flushed = 0;

        for (int b = 0; b < blocks; ++b)
        {
            const Change* change = nullptr;

            for (const auto& c : changes)
                if (c.block == b)
                    change = &c;

            if (change != nullptr)
                hostSets (p, change->id, change->value);

            juce::AudioBuffer<float> view (x.getArrayOfWritePointers(), 2, b * block, block);
            p.processBlock (view, midi);

            if (! waitForFlush)
                continue;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

            if (change != nullptr)
            {
                const auto tree = p.parameters.state.getChildWithProperty ("id", change->id);
                const auto raw = p.parameters.getRawParameterValue (change->id)->load();
                const auto deadline = juce::Time::getMillisecondCounter() + 5000;

                while ((float) tree.getProperty ("value") != raw && juce::Time::getMillisecondCounter() < deadline)
                    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

                flushed += (float) tree.getProperty ("value") == raw ? 1 : 0;
            }
        }

        if (waitForFlush)
        {
            EXPECT_EQ (flushed, (int) std::size (changes)) << "the flush timer never copied some change";
        }

        return x;
    };

    const auto flatOut = render (false);
    const auto waited = render (true);
    EXPECT_FALSE (identical (flatOut, input));

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (flatOut.getSample (ch, i), waited.getSample (ch, i)) << "channel " << ch << ", block " << i / block;
}

// Automation from another thread while the audio thread maps: whatever lands during a mapping is
// mapped by a later block, so the last values written are the ones the engine ends with.
TEST (ThreadModelAutomation, ChangesDuringAMappingAreNotLost)
{
    Processor p;
    p.prepareToPlay (48000.0, 32);
    juce::AudioBuffer<float> buffer (2, 32);
    juce::MidiBuffer midi;
    std::atomic<bool> writing { true };

    std::thread automation ([&]
    {
        for (int k = 0; k < 4000; ++k)
        {
            hostSets (p, "MIX", (float) (k % 101));
            hostSets (p, "PREDELAYMS", (float) (k % 251));
        }

        hostSets (p, "MIX", 37.0f);
        hostSets (p, "PREDELAYMS", 123.0f);
        writing = false;
    });

    while (writing.load())
    {
        buffer.clear();
        p.processBlock (buffer, midi);
    }

    automation.join();
    buffer.clear();
    p.processBlock (buffer, midi);

    EXPECT_FLOAT_EQ (p.engine->parameters.mix, 0.37f);
    EXPECT_FLOAT_EQ (p.engine->parameters.preDelayMs, 123.0f);
    EXPECT_FLOAT_EQ (p.engine->preDelay->getDelay(), 123.0f * 48.0f);
}

TEST (HostContractRender, MappingRunsOnlyWhenAValueMoved)
{
    Processor p;
    p.prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    // Every mapping writes the engine's parameter block; a block without a change must not.
    p.engine->parameters.mix = 0.123f;
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.engine->parameters.mix, 0.123f);

    hostSets (p, "CHARACTER", 5.0f);
    p.processBlock (buffer, midi);
    EXPECT_EQ (p.engine->parameters.mix, 1.0f);
}

// An impulse at the longest setting (20 s of decay after 250 ms of pre-delay) stays finite, never
// rises above the impulse and has fallen 60 dB below its peak by the reported tail.
class HostContractTail : public ::testing::TestWithParam<double> {};

TEST_P (HostContractTail, ReportedTailCoversTheLongestSetting)
{
    const auto tail = Processor().getTailLengthSeconds();
    const auto rate = GetParam();

    struct Setting { float character; bool modulation, stereo; };
    const Setting settings[] { { 0.0f, false, false }, { -10.0f, true, true }, { 10.0f, false, true } };

    for (const auto& s : settings)
    {
        Processor p;
        p.prepareToPlay (rate, 512);
        setPlain (p, "DECAY", 20.0f);
        setPlain (p, "PREDELAYMS", 250.0f);
        setPlain (p, "MIX", 100.0f);
        setPlain (p, "CHARACTER", s.character);
        setPlain (p, "USEMODULATION", s.modulation ? 1.0f : 0.0f);
        setPlain (p, "IN", s.stereo ? 1.0f : 0.0f);

        const auto length = (int) (rate * (tail + 0.5));
        juce::AudioBuffer<float> x (2, length);
        x.clear();
        x.setSample (0, 0, 1.0f);
        x.setSample (1, 0, 1.0f);
        run (p, x, 512);

        ASSERT_EQ (firstNonFinite (x), -1) << rate << " Hz, character " << s.character;
        const auto top = peak (x);
        ASSERT_GT (top, 0.0f) << rate;
        EXPECT_LE (top, 1.0f) << rate << " Hz, character " << s.character;

        // The last sample still within 60 dB of the peak.
        int last = 0;
        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (std::abs (x.getSample (ch, i)) >= top * 0.001f)
                    last = i;

        const auto ringsFor = (double) last / rate;
        ::testing::Test::RecordProperty ("rings_for_ms_at_" + std::to_string ((int) rate), (int) (ringsFor * 1000.0));
        std::cout << "[ measured ] " << rate << " Hz, character " << s.character << ", modulation " << s.modulation
                  << ", stereo " << s.stereo << ": within 60 dB of the peak until " << ringsFor << " s\n";
        EXPECT_LT (ringsFor, tail) << rate;
    }
}

// 32 kHz rings longest of the rates measured (16.2 s at CHARACTER -10).
INSTANTIATE_TEST_SUITE_P (Rates, HostContractTail, ::testing::Values (8000.0, 32000.0, 44100.0, 192000.0),
                          [] (const auto& rate) { return std::to_string ((int) rate.param) + "Hz"; });

// Above 192 kHz the rate converters keep each section's band at the share of its rate it has
// there, up to the highest rate the reverb runs at.
INSTANTIATE_TEST_SUITE_P (HighRates, HostContractTail,
                          ::testing::Values (220500.0, 384000.0, 768000.0, Processor::highestSampleRate),
                          [] (const auto& rate) { return std::to_string ((int) rate.param) + "Hz"; });

// Below 8 kHz fixed corners of the tanks meet the Nyquist frequency: 2950 Hz (the tank input's
// decay shelf) at 5.9 kHz, 1150 Hz (a tank input's high-pass) at 2.3 kHz, 540 Hz (a feedback
// low-pass) at 1.08 kHz, and JUCE's designs put their poles outside the unit circle between
// such points. The table holds the rates around them.
INSTANTIATE_TEST_SUITE_P (LowRates, HostContractTail,
                          ::testing::Values (1000.0, 1050.0, 1475.0, 2000.0, 2300.0, 2950.0, 3500.0, 4000.0, 4425.0,
                                             5000.0, 5500.0, 5800.0, 5900.0, 6500.0, 7999.0),
                          [] (const auto& rate) { return std::to_string ((int) rate.param) + "Hz"; });

// Outside the rates the reverb runs at, the input passes unchanged, as switched off: a mono input
// on a stereo output leaves on both channels.
TEST (HostContractGuards, OutsideTheSupportedRatesTheInputPasses)
{
    for (const double rate : { 0.0, 1.0, 100.0, 500.0, Processor::lowestSampleRate - 1.0, Processor::lowestSampleRate,
                               Processor::highestSampleRate, Processor::highestSampleRate + 1.0, 1.0e6, 1536000.0, 3072000.0 })
    {
        for (const bool monoInput : { false, true })
        {
            Processor p;

            if (monoInput)
            {
                ASSERT_TRUE (p.setBusesLayout (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
            }

            p.prepareToPlay (rate, 256);
            setPlain (p, "DECAY", 1.0f);
            const auto input = noiseBursts (2, 256 * 8, 7, 0.5f, 300, 200);
            auto x = input;
            run (p, x, 256);

            auto expected = input;
            if (monoInput)
                expected.copyFrom (1, 0, input, 0, 0, input.getNumSamples());

            const auto outside = rate < Processor::lowestSampleRate || rate > Processor::highestSampleRate;
            EXPECT_EQ (identical (x, expected), outside) << rate << " Hz, mono input " << monoInput;
            EXPECT_EQ (firstNonFinite (x), -1) << rate << " Hz";
        }
    }
}
// Where the input passes unchanged no tail is reported, so a host appends none; at every rate the
// reverb runs at, the full tail. One instance prepared in turn, so a stale answer shows too.
TEST (HostContractGuards, TailOnlyWhereTheReverbRuns)
{
    struct Case { double rate, tail; };
    const Case cases[] { { 48000.0, Processor::tailSeconds }, { 500.0, 0.0 }, { 1000.0, Processor::tailSeconds },
                         { 800000.0, Processor::tailSeconds }, { 800001.0, 0.0 }, { 44100.0, Processor::tailSeconds } };

    Processor p;
    EXPECT_EQ (p.getTailLengthSeconds(), Processor::tailSeconds) << "before any prepare";

    for (const auto& c : cases)
    {
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.getTailLengthSeconds(), c.tail) << c.rate << " Hz";
    }
}

// A host that announces no block size still gets its blocks reverberated.
TEST (HostContractGuards, PrepareWithoutABlockSizeStillProcesses)
{
    for (const int announced : { 0, -1 })
    {
        Processor p;
        p.prepareToPlay (44100.0, announced);

        for (const int length : { 64, Processor::defaultBlockSize, 3000 })
        {
            const auto input = noiseBursts (2, length, 5);
            const auto out = processed (p, input);
            EXPECT_FALSE (identical (out, input)) << announced << ", block " << length;
            EXPECT_EQ (firstNonFinite (out), -1) << announced << ", block " << length;
        }
    }
}

// Before any prepare a block is left exactly as the host gave it, also with a mono input on a
// stereo output, and nothing is mapped.
TEST (HostContractGuards, BlockBeforePrepareTouchesNothing)
{
    Processor p;
    ASSERT_TRUE (p.setBusesLayout (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));
    hostSets (p, "MIX", 20.0f);

    const auto input = noiseBursts (2, 256, 6);
    EXPECT_TRUE (identical (processed (p, input), input));
    EXPECT_TRUE (p.parametersChanged.load());
    EXPECT_FLOAT_EQ (p.engine->parameters.mix, EngineParameters {}.mix);

    p.prepareToPlay (44100.0, 256);
    const auto out = processed (p, input);
    EXPECT_FALSE (p.parametersChanged.load());
    EXPECT_FLOAT_EQ (p.engine->parameters.mix, 0.2f);
    EXPECT_FALSE (identical (out, input));
}
} // namespace
