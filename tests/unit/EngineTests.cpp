/*
 * Tests the reverb from the inside out: ReverbCore with its two sections, then Engine, then whole
 * Processors run block by block. Many checks compare samples for exact equality, either with the
 * input or with a second Processor that was given a known history, so any change to the order of
 * arithmetic or to state handling can show up here. The last test counts heap allocations during
 * steady processing.
 */
#include "AllocationCounter.h"
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace EngineTestSupport;

TEST (ReverbCoreFactors, FollowTheHostRate)
{
    // From 44.1 kHz up, dividing the host rate by the factors gives 44.1 to 48 kHz for B and a
    // third of that for A: 192000 / 4 = 48000 and 192000 / 12 = 16000. At 32 kHz and below both
    // factors are 1.
    struct Case { double rate; int factorB, factorA; };
    const Case cases[] = {
        { 8000.0, 1, 1 }, { 32000.0, 1, 1 }, { 44100.0, 1, 3 }, { 48000.0, 1, 3 }, { 88200.0, 2, 6 },
        { 96000.0, 2, 6 }, { 132300.0, 3, 9 }, { 176400.0, 4, 12 }, { 192000.0, 4, 12 },
    };

    for (const auto& c : cases)
    {
        ReverbCore core;
        core.prepare ({ c.rate, 512, 2 });
        EXPECT_EQ (core.factorB, c.factorB) << c.rate;
        EXPECT_EQ (core.factorA, c.factorA) << c.rate;
        EXPECT_EQ (core.converterB->factor, c.factorB) << c.rate;
        EXPECT_EQ (core.converterA->factor, c.factorA) << c.rate;
        EXPECT_TRUE (core.converterB->useHalfband);
        EXPECT_FALSE (core.converterA->useHalfband);
        // Both outputs are sized at the host rate, whatever the factor of their section.
        EXPECT_EQ (core.outputB.getNumSamples(), 512);
        EXPECT_EQ (core.outputA.getNumChannels(), 2);
    }
}

TEST (ReverbCoreFactors, SectionBuffersAt48kHz)
{
    ReverbCore core;
    core.prepare ({ 48000.0, 512, 2 });

    for (const auto& b : core.sectionB->modBuffers)
        EXPECT_EQ (b.size(), 514u);

    // Section A has factor 3 at this rate, so its buffers need only about a third of the block:
    // 512 / 3 is just under 171, and 176 leaves some room.
    for (const auto& b : core.sectionA->modBuffers)
        EXPECT_EQ (b.size(), 176u);
}

TEST (ReverbCoreProcess, SumsBothSectionsAtTheHostRate)
{
    ReverbCore core;
    core.prepare ({ 48000.0, 256, 2 });
    double energyB = 0.0, energyA = 0.0;

    for (int b = 0; b < 8; ++b)
    {
        // Odd block lengths move section A's phase from block to block.
        const auto length = 256 - 37 * (b % 3);
        // The lengths run 256, 219, 182 and stay within the prepared maximum. As 256 and 182 are
        // not multiples of section A's factor 3, its blocks start at different phases.
        auto buffer = noise (2, length, 40 + (unsigned) b);
        juce::dsp::AudioBlock<float> block (buffer);
        core.process (block);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const auto fromB = core.outputB.getSample (ch, i);
                const auto fromA = core.outputA.getSample (ch, i);
                // Exact equality works because the result is one float addition of the same two
                // values. The section outputs hold the latest block only, so they are compared
                // before the next process() call.
                ASSERT_EQ (buffer.getSample (ch, i), fromB + fromA) << b << " " << ch << " " << i;
                energyB += (double) fromB * fromB;
                energyA += (double) fromA * fromA;
            }
    }

    // Two silent sections would also pass the sum check, so each must have produced some signal.
    EXPECT_GT (energyB, 1.0e-3);
    EXPECT_GT (energyA, 1.0e-3);
}

TEST (EnginePrepare, SizesBuffersAndThePreDelayLine)
{
    struct Case { double rate; int channels; int maxDelay; };
    // The longest delay is two seconds at the host rate: 2 * 44100 = 88200 and 2 * 192000 =
    // 384000.
    const Case cases[] = { { 44100.0, 2, 88200 }, { 192000.0, 2, 384000 }, { 44100.0, 1, 88200 } };

    for (const auto& c : cases)
    {
        Engine engine;
        engine.prepare ({ c.rate, 512, (juce::uint32) c.channels });
        EXPECT_EQ (engine.sampleRate, (float) c.rate);
        EXPECT_EQ (engine.dryBuffer.getNumChannels(), c.channels);
        EXPECT_EQ (engine.dryBuffer.getNumSamples(), 512);
        // The work buffer has one channel even when the engine is prepared for two.
        EXPECT_EQ (engine.workBuffer.getNumChannels(), 1);
        EXPECT_EQ (engine.workBuffer.getNumSamples(), 512);
        EXPECT_EQ (engine.preDelay->getMaximumDelayInSamples(), c.maxDelay);
    }

    // Shrinking again from 192 kHz to 44.1 kHz sets a two-second line too.
    Engine engine;
    engine.prepare ({ 192000.0, 256, 2 });
    engine.prepare ({ 44100.0, 256, 2 });
    EXPECT_EQ (engine.preDelay->getMaximumDelayInSamples(), 88200);
}

TEST (EngineDefaults, BeforeTheFirstMapping)
{
    Engine engine;
    EXPECT_EQ (engine.sampleRate, 44100.0f);
    EXPECT_FALSE (engine.preDelayActive);
    EXPECT_EQ (engine.parameters.mix, 1.0f);
    EXPECT_FALSE (engine.parameters.stereoInput);
    EXPECT_EQ (engine.parameters.unitParameters.decaySeconds, 4.0f);
    EXPECT_EQ (engine.parameters.unitParameters.size, 0.5f);
    EXPECT_EQ (engine.parameters.lowGainDb, 0.0f);
    EXPECT_EQ (engine.parameters.slotRouting[0], 0);
    EXPECT_EQ (engine.parameters.slotSettings[1].depth, 1.0f);
    // This initial length does not follow from the 44.1 kHz default rate; prepare() replaces it
    // with two seconds' worth.
    EXPECT_EQ (engine.preDelay->getMaximumDelayInSamples(), 96000);
}

// Each test gets a new Processor. Preparing is left to the test, so those that build their own
// instances can skip it.
class ProcessorRun : public ::testing::Test
{
protected:
    Processor processor;

    void prepare (double rate = 48000.0, int block = 256) { processor.prepareToPlay (rate, block); }
};

TEST_F (ProcessorRun, DryMixReturnsTheInputExactly)
{
    prepare();
    setPlain (processor, "MIX", 0.0f);
    // 20 ms is 960 samples at 48 kHz; a delayed dry path would fail at the first sample.
    setPlain (processor, "PREDELAYMS", 20.0f);
    const auto input = noise (2, 4096, 21);
    const auto output = run (processor, input, 256);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i));
}

TEST_F (ProcessorRun, WetOutputIsAFiniteTailThatFollowsTheInput)
{
    prepare();
    juce::AudioBuffer<float> impulse (2, 48000);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    const auto output = run (processor, impulse, 256);

    ASSERT_TRUE (allFinite (output));
    // The windows compared here are both 12000 samples long, the first and the last quarter of a
    // second, so their energies can be set against each other directly.
    EXPECT_GT (energy (output, 0, 0, 12000), 1.0e-4);
    EXPECT_GT (energy (output, 1, 0, 12000), 1.0e-4);
    // A 2 s reverb has lost most of its energy after a second.
    EXPECT_LT (energy (output, 0, 36000, 48000), energy (output, 0, 0, 12000) * 0.1);
}

TEST_F (ProcessorRun, MonoModeFeedsTheMixDownStereoModeKeepsTheChannels)
{
    const auto input = noise (2, 8192, 22);
    auto mixedDown = input;
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        // For equal channels 0.5 * m + 0.5 * m gives m back, so the reference instance, which
        // mixes down again, still works on the same samples.
        const auto m = 0.5f * input.getSample (0, i) + 0.5f * input.getSample (1, i);
        mixedDown.setSample (0, i, m);
        mixedDown.setSample (1, i, m);
    }

    Processor monoMode, monoReference, stereoMode;
    for (auto* p : { &monoMode, &monoReference, &stereoMode })
        p->prepareToPlay (48000.0, 256);
    setPlain (stereoMode, "IN", 1.0f);

    const auto a = run (monoMode, input, 256);
    const auto b = run (monoReference, mixedDown, 256);
    const auto s = run (stereoMode, input, 256);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << ch << " " << i;

    double difference = 0.0;
    for (int i = 0; i < input.getNumSamples(); ++i)
        difference += std::abs (s.getSample (0, i) - a.getSample (0, i));
    EXPECT_GT (difference, 1.0);
    EXPECT_TRUE (allFinite (s));
}

TEST_F (ProcessorRun, ResetClearsSignalButKeepsSettings)
{
    prepare();
    setPlain (processor, "PREDELAYMS", 50.0f);
    setPlain (processor, "CHARACTER", 4.0f);
    // The settings reach the engine during processing, so this run is needed before its state is
    // read; it also fills the delay lines with signal for reset() to clear.
    run (processor, noise (2, 8192, 23), 256);

    auto& engine = *processor.engine;
    const auto delay = engine.preDelay->getDelay();
    const auto mix = engine.parameters.mix;
    // A copy of the values, so the comparison after reset() is with the state before it.
    const auto lowCoefficients = engine.lowFilter.getCoefficients().coefficients;

    processor.reset();
    EXPECT_EQ (engine.preDelay->getDelay(), delay);
    EXPECT_EQ (engine.parameters.mix, mix);
    EXPECT_EQ (engine.lowFilter.getCoefficients().coefficients, lowCoefficients);

    juce::AudioBuffer<float> silence (2, 4096);
    silence.clear();
    const auto output = run (processor, silence, 256);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), 0.0f) << ch << " " << i;
}

TEST_F (ProcessorRun, PreDelayMovesTheOnset)
{
    auto onset = [] (float preDelayMs)
    {
        Processor p;
        p.prepareToPlay (48000.0, 256);
        setPlain (p, "PREDELAYMS", preDelayMs);
        juce::AudioBuffer<float> impulse (2, 24000);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 0, 1.0f);
        const auto out = run (p, impulse, 256);

        // The onset is the first sample above a fixed threshold. Any latency of the reverb itself
        // is in both measurements and cancels, leaving 100 ms * 48 = 4800 samples.
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (std::abs (out.getSample (0, i)) > 1.0e-4f)
                return i;

        return -1;
    };

    const auto without = onset (0.0f);
    const auto with = onset (100.0f);
    ASSERT_GE (without, 0);
    EXPECT_EQ (with - without, 4800);
}

TEST_F (ProcessorRun, ZeroSampleBlockChangesNothing)
{
    prepare();
    run (processor, noise (2, 1024, 24), 256);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    processor.processBlock (empty, midi);

    // The next block continues exactly like an instance that never saw the empty block.
    Processor reference;
    reference.prepareToPlay (48000.0, 256);
    // Seed 24 again gives the reference the same history, minus the empty block.
    run (reference, noise (2, 1024, 24), 256);

    const auto next = noise (2, 512, 25);
    const auto a = run (processor, next, 256);
    const auto b = run (reference, next, 256);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i));
}

TEST_F (ProcessorRun, SwitchedOffKeepsTheEngineStateForLater)
{
    prepare();
    const auto first = noise (2, 2048, 26);
    juce::AudioBuffer<float> silence (2, 2048);
    silence.clear();

    Processor reference;
    reference.prepareToPlay (48000.0, 256);
    run (reference, first, 256);
    // What the tail sounds like when nothing interrupts it. The other instance must produce
    // exactly this after its pause, so while off it may neither take in the noise nor let its tail
    // run on.
    const auto expected = run (reference, silence, 256);

    run (processor, first, 256);
    setPlain (processor, "ON", 0.0f);
    const auto bypassed = run (processor, noise (2, 2048, 27), 256);
    setPlain (processor, "ON", 1.0f);
    const auto resumed = run (processor, silence, 256);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (resumed.getSample (ch, i), expected.getSample (ch, i));
}

// Steady processing must not touch the heap, whatever the settings.
TEST (EngineAllocations, NoneInSteadyState)
{
    struct Case { const char* name; float in, mod, preDelay; double rate; };
    const Case cases[] = {
        { "mono", 0.0f, 0.0f, 0.0f, 48000.0 },
        { "stereo with modulation and pre-delay", 1.0f, 1.0f, 30.0f, 44100.0 },
        { "96 kHz", 1.0f, 1.0f, 10.0f, 96000.0 },
    };

    for (const auto& c : cases)
    {
        Processor processor;
        processor.prepareToPlay (c.rate, 512);
        setPlain (processor, "IN", c.in);
        setPlain (processor, "USEMODULATION", c.mod);
        setPlain (processor, "PREDELAYMS", c.preDelay);

        auto buffer = noise (2, 512, 28);
        juce::MidiBuffer midi;

        // Let the first mappings and any glide settle.
        for (int b = 0; b < 100; ++b)
            processor.processBlock (buffer, midi);

        // Counting starts after the warm-up, so allocations in the first blocks are left out. The
        // same buffer is reused, each output becoming the next input, which keeps the test itself
        // off the heap.
        ScopedAllocationCounter counter;

        for (int b = 0; b < 300; ++b)
            processor.processBlock (buffer, midi);

        EXPECT_EQ (counter.count(), 0u) << c.name;
    }
}
} // namespace
