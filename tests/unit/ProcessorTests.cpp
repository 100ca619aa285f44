/*
 * Checks the processor as a host sees it: accepted bus layouts, fixed answers, the life of the
 * parametersChanged flag, the two bypasses and unusual block sizes. The audio tests prepare, write
 * parameters and process a block in place, then compare it with a copy taken before or with a
 * second processor. The flag links the steps: it is up after construction, prepareToPlay and
 * reset, and processBlock maps the parameters and clears it, so engine values and bypassed are
 * read after a block.
 */
#include "processor/Processor.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using Layout = juce::AudioProcessor::BusesLayout;

Layout makeLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    Layout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// The seed makes the noise repeatable. The channels are filled one after the other from one
// generator, so they differ, which lets a test tell a copied channel from an untouched one.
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

// Exact comparison without tolerance. The two channel arguments are separate so that an output
// channel can be compared with a different input channel; a NaN makes the result false, as it
// never equals itself.
bool equal (const juce::AudioBuffer<float>& a, int chA, const juce::AudioBuffer<float>& b, int chB)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;

    for (int i = 0; i < a.getNumSamples(); ++i)
        if (a.getSample (chA, i) != b.getSample (chB, i))
            return false;

    return true;
}

// Takes the value in the parameter's own units, such as ms for index 1 or 0 and 1 for index 6, and
// raises the flag itself; the value reaches the engine with the next block.
void setParameter (Processor& p, int index, float plainValue)
{
    auto* param = p.parameters.getParameter (p.paramIDs[index]);
    param->setValueNotifyingHost (param->convertTo0to1 (plainValue));
    p.parametersChanged = true;
}

TEST (ProcessorBuses, AcceptsOnlyMonoMonoMonoStereoAndStereoStereo)
{
    Processor processor;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto none = juce::AudioChannelSet::disabled();

    struct Case { juce::AudioChannelSet in, out; bool accepted; };
    const Case cases[] = {
        { mono, mono, true },
        { mono, stereo, true },
        { stereo, stereo, true },
        { stereo, mono, false },
        { none, stereo, false },
        { stereo, none, false },
        { none, none, false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false },
        { stereo, juce::AudioChannelSet::quadraphonic(), false },
        { juce::AudioChannelSet::createLCR(), stereo, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (makeLayout (c.in, c.out)), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();

    // A layout without a single bus must be refused too, so the check can't rely on a first bus
    // being there.
    EXPECT_FALSE (processor.checkBusesLayoutSupported (Layout {}));
}

TEST (ProcessorHost, AnswersTheHostsQuestions)
{
    Processor processor;
    EXPECT_EQ (processor.getName(), "ORVAmo");
    EXPECT_EQ (processor.getTailLengthSeconds(), Processor::tailSeconds);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (0), "");
    // There is one program, so selecting another is ignored rather than stored.
    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ (processor.getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (processor.parameters.state.getType().toString(), "VelmarindORVAmo");
}

TEST (ProcessorLifecycle, PrepareAndResetRaiseTheFlagAndTreeWritesAreMapped)
{
    Processor processor;
    EXPECT_TRUE (processor.parametersChanged.load());

    processor.prepareToPlay (44100.0, 256);
    // 10 ms are 441 samples at 44.1 kHz. The parameter isn't touched before the second prepare, so
    // the 882 seen afterwards comes from mapping the same 10 ms at 88.2 kHz.
    setParameter (processor, 1, 10.0f);
    auto buffer = noise (2, 256, 1);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.parametersChanged.load());
    EXPECT_FLOAT_EQ (processor.engine->preDelay->getDelay(), 441.0f);

    // The block after a new prepare maps again, at the new rate.
    processor.prepareToPlay (88200.0, 256);
    EXPECT_TRUE (processor.parametersChanged.load());
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.parametersChanged.load());
    EXPECT_FLOAT_EQ (processor.engine->preDelay->getDelay(), 882.0f);

    processor.reset();
    EXPECT_TRUE (processor.parametersChanged.load());
    processor.processBlock (buffer, midi);

    // A change of the tree raises no flag: a value written into it reaches the parameter, and so
    // the next block, at once; any other property changes nothing that is mapped.
    processor.parameters.state.getChildWithProperty ("id", "PREDELAYMS").setProperty ("value", 20.0f, nullptr);
    processor.parameters.state.getChild (0).setProperty ("anything", 1, nullptr);
    EXPECT_FALSE (processor.parametersChanged.load());
    // The flag is still down here, yet 20 ms at 88.2 kHz must arrive as 1764 samples.
    processor.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (processor.engine->preDelay->getDelay(), 1764.0f);
}

class ProcessorBypass : public ::testing::Test
{
protected:
    Processor processor;
    juce::MidiBuffer midi;

    // The layout must be set before prepareToPlay. A failed ASSERT inside this helper leaves the
    // helper, not the calling test. The ON value is written last and takes effect with the test's
    // first block.
    void prepare (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out, bool on)
    {
        ASSERT_TRUE (processor.setBusesLayout (makeLayout (in, out)));
        processor.prepareToPlay (48000.0, 128);
        setParameter (processor, 6, on ? 1.0f : 0.0f);
    }
};

TEST_F (ProcessorBypass, MonoInStereoOutCopiesTheInputToBothChannels)
{
    prepare (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), false);
    // The buffer has two channels although the input is mono. Channel 1 starts with other noise,
    // so matching channel 0 of the original proves that it was overwritten.
    auto buffer = noise (2, 128, 2);
    const auto original = buffer;

    processor.processBlock (buffer, midi);

    EXPECT_TRUE (processor.bypassed);
    EXPECT_TRUE (equal (buffer, 0, original, 0));
    EXPECT_TRUE (equal (buffer, 1, original, 0));
}

// The host's own bypass is JUCE's: the input channel passes and the extra output channel is silent.
TEST_F (ProcessorBypass, HostBypassOfMonoInStereoOutSilencesChannelOne)
{
    // ON is left at 1, so what passes the input here is the host's call and not the parameter.
    prepare (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true);
    auto buffer = noise (2, 128, 8);
    const auto original = buffer;

    processor.processBlockBypassed (buffer, midi);

    EXPECT_TRUE (equal (buffer, 0, original, 0));
    EXPECT_EQ (buffer.getMagnitude (1, 0, 128), 0.0f);
}

TEST_F (ProcessorBypass, OtherLayoutsPassUntouched)
{
    struct Case { juce::AudioChannelSet in, out; int channels; };
    const Case cases[] = {
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), 2 },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), 1 },
    };

    for (const auto& c : cases)
    {
        prepare (c.in, c.out, false);
        auto buffer = noise (c.channels, 128, 3);
        const auto original = buffer;

        processor.processBlock (buffer, midi);

        EXPECT_TRUE (processor.bypassed);
        for (int ch = 0; ch < c.channels; ++ch)
            EXPECT_TRUE (equal (buffer, ch, original, ch)) << c.channels << " channels, channel " << ch;
    }
}

TEST_F (ProcessorBypass, SwitchingOnClearsTheBypass)
{
    prepare (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), false);
    auto buffer = noise (2, 128, 4);
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (processor.bypassed);

    setParameter (processor, 6, 1.0f);
    // The bypassed member follows the parameter when a block is processed, so a second block is
    // needed before it can clear.
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (processor.bypassed);
}

TEST_F (ProcessorBypass, ZeroSampleBlockTouchesNothing)
{
    prepare (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true);
    juce::AudioBuffer<float> empty (2, 0);
    processor.processBlock (empty, midi);
    // An empty block still maps the parameters, which is why the flag is down.
    EXPECT_FALSE (processor.parametersChanged.load());
    EXPECT_EQ (empty.getNumSamples(), 0);
}

// A host that passes more samples than it announced gets the same output as if it had kept
// to its announcement.
TEST (ProcessorBlocks, OversizedBlockMatchesAnnouncedSizeBlocks)
{
    for (const bool on : { true, false })
    {
        Processor sliced, reference;
        sliced.prepareToPlay (44100.0, 64);
        reference.prepareToPlay (44100.0, 64);
        setParameter (sliced, 6, on ? 1.0f : 0.0f);
        setParameter (reference, 6, on ? 1.0f : 0.0f);
        // 12 ms are 529.2 samples, so the delay spans more than eight announced blocks and still
        // ends within the 1000 samples.
        setParameter (sliced, 1, 12.0f);
        setParameter (reference, 1, 12.0f);

        const auto input = noise (2, 1000, 5);
        // Processing is in place; the copy keeps the input for the reference.
        auto big = input;
        juce::MidiBuffer midi;
        sliced.processBlock (big, midi);

        juce::AudioBuffer<float> small (2, 1000);
        for (int start = 0; start < 1000; start += 64)
        {
            // Fifteen blocks of 64 cover 960 samples, leaving a last one of 40.
            const auto length = juce::jmin (64, 1000 - start);
            juce::AudioBuffer<float> block (2, length);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, input, ch, start, length);
            reference.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                small.copyFrom (ch, start, block, ch, 0, length);
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_TRUE (equal (big, ch, small, ch)) << "on " << on << ", channel " << ch;
            // Two equal infinities pass the comparison above, so finiteness is checked separately.
            for (int i = 0; i < 1000; ++i)
                ASSERT_TRUE (std::isfinite (big.getSample (ch, i)));
        }
    }
}

// A host that processes before it prepares gets its block back as it was.
TEST (ProcessorBlocks, BlockBeforePrepareIsLeftAlone)
{
    Processor processor;
    auto buffer = noise (2, 256, 7);
    const auto original = buffer;
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_TRUE (equal (buffer, ch, original, ch)) << ch;
}

TEST (ProcessorMapping, FirstBlockMapsTheOnParameter)
{
    Processor processor;
    // Written before prepareToPlay and without raising the flag by hand: the flag is up from the
    // start, so the first block must pick up the value.
    processor.parameters.getParameter ("ON")->setValueNotifyingHost (0.0f);
    processor.prepareToPlay (44100.0, 32);
    auto buffer = noise (2, 32, 6);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_TRUE (processor.bypassed);
}
} // namespace
