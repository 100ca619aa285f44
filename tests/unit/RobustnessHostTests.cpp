#include "AllocationCounter.h"
#include "RobustnessSupport.h"

#include <cmath>

using namespace RobustnessSupport;

// Hosts that are not well-behaved: odd and changing block sizes, blocks longer than announced,
// every sample rate, prepare again with audio inside, reset in a tail, the bypass switched every block.
namespace
{
// A setting that exercises every stage: stereo input, modulation, pre-delay, character, half wet.
void configure (Processor& p, float decay = 0.6f, float character = 3.0f, float in = 1.0f, float mod = 1.0f,
                float preDelay = 20.0f, float mix = 50.0f)
{
    setPlain (p, "DECAY", decay);
    setPlain (p, "CHARACTER", character);
    setPlain (p, "IN", in);
    setPlain (p, "USEMODULATION", mod);
    setPlain (p, "PREDELAYMS", preDelay);
    setPlain (p, "MIX", mix);
}

juce::AudioBuffer<float> render (double rate, int announcedBlock, int blockSize, const juce::AudioBuffer<float>& input)
{
    Processor p;
    p.prepareToPlay (rate, announcedBlock);
    configure (p);
    auto output = input;
    run (p, output, blockSize);
    return output;
}

float maximumDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int start = 0, int end = -1)
{
    end = end < 0 ? a.getNumSamples() : end;
    float m = 0.0f;

    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = start; i < end; ++i)
            m = std::fmax (m, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));

    return m;
}

juce::AudioBuffer<float> section (const juce::AudioBuffer<float>& b, int start, int length)
{
    juce::AudioBuffer<float> out (b.getNumChannels(), length);

    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        out.copyFrom (ch, 0, b, ch, start, length);

    return out;
}

// A reference with every signal state cleared after the first mapping: reset ends the size glide
// that a fresh instance starts when its first mapping moves the size away from the default.
void prepareClearedReference (Processor& p, double rate, int block, float decay, float character = 3.0f,
                              float in = 1.0f, float mod = 1.0f, float preDelay = 20.0f, float mix = 50.0f)
{
    p.prepareToPlay (rate, block);
    configure (p, decay, character, in, mod, preDelay, mix);
    juce::AudioBuffer<float> silence (2, block);
    silence.clear();
    run (p, silence, block);
    p.reset();
}

// The reverb runs sample by sample at fixed reduced-rate grids, so the block size the host picks
// (announced or not, fixed or changing) changes the output by float rounding at most.
TEST (RobustnessBlocks, AnyBlockSizeGivesTheSameOutput)
{
    const auto input = noiseBursts (2, 48000, 5);
    const auto reference = render (48000.0, 64, 64, input);
    ASSERT_GT (peak (reference), 0.1f);

    struct Case { const char* what; int announced, blockSize; };
    const Case cases[] {
        { "blocks of 1", 1, 1 },
        { "blocks of 7", 7, 7 },
        { "blocks of 4096", 4096, 4096 },
        { "blocks of 4096 after announcing 64", 64, 4096 },
        { "blocks of 1000 after announcing 7", 7, 1000 },
        { "blocks of 100 after announcing 512", 512, 100 },
    };

    for (const auto& c : cases)
    {
        const auto output = render (48000.0, c.announced, c.blockSize, input);
        ASSERT_EQ (firstNonFinite (output), -1) << c.what;
        EXPECT_LT (maximumDifference (output, reference), 2e-6f) << c.what;
    }

    // Sizes that change every block, up to what was announced.
    Processor p;
    p.prepareToPlay (48000.0, 777);
    configure (p);
    auto output = input;
    std::mt19937 rng (3);
    juce::MidiBuffer midi;

    for (int pos = 0; pos < output.getNumSamples();)
    {
        const auto length = juce::jmin (std::uniform_int_distribution<int> (0, 777) (rng), output.getNumSamples() - pos);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, pos, length);
        p.processBlock (view, midi);
        pos += length;
    }

    EXPECT_LT (maximumDifference (output, reference), 2e-6f) << "changing sizes";
}

TEST (RobustnessRates, EverySupportedRateRunsWithItsFactors)
{
    for (const double rate : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0,
                               132300.0, 176400.0, 192000.0, 352800.0, 384000.0, 705600.0, 768000.0,
                               Processor::highestSampleRate })
    {
        Processor p;
        p.prepareToPlay (rate, 512);
        configure (p, 0.33f);

        const auto f = std::floor (rate / 44100.0);
        EXPECT_EQ (p.engine->core->factorB, (int) std::max (1.0, f)) << rate;
        EXPECT_EQ (p.engine->core->factorA, (int) std::max (1.0, 3.0 * f)) << rate;

        // Half a second of noise, then a second of silence for the tail.
        const auto n = (int) rate;
        auto x = noiseBursts (2, n + n / 2, 11, 0.5f, n / 2, n);
        run (p, x, 512);

        ASSERT_EQ (firstNonFinite (x), -1) << rate;
        EXPECT_LT (peak (x), 2.0f) << rate;

        // A tail that rings after the input stops and dies away (about 2 s to -60 dB).
        const auto early = energy (x, n / 2, n / 2 + n / 4);
        const auto late = energy (x, n + n / 4, n + n / 2);
        EXPECT_GT (early, 1e-3 * energy (x, 0, n / 2)) << rate;
        EXPECT_LT (late, 0.1 * early) << rate;
        EXPECT_GT (late, 0.0) << rate;
    }
}

// Prepare again at another rate and block size while the engine holds a loud tail: the next
// blocks run at the new factors, stay finite and bounded, and after a reset the instance is
// indistinguishable from one prepared only at the last rate.
TEST (RobustnessPrepare, AgainAtAnotherRateWithAudioInside)
{
    Processor p;
    configure (p, 0.8f);

    struct Step { double rate; int block; };
    const Step steps[] { { 44100.0, 512 }, { 96000.0, 128 }, { 8000.0, 1024 }, { 384000.0, 64 }, { 48000.0, 4096 },
                         { 22050.0, 7 }, { 192000.0, 333 } };

    for (const auto& s : steps)
    {
        p.prepareToPlay (s.rate, s.block);
        const auto f = std::floor (s.rate / 44100.0);
        EXPECT_EQ (p.engine->core->factorB, (int) std::max (1.0, f)) << s.rate;
        EXPECT_EQ (p.engine->core->factorA, (int) std::max (1.0, 3.0 * f)) << s.rate;

        auto x = noiseBursts (2, (int) (s.rate / 4), 17, 1.0f);
        run (p, x, s.block);
        ASSERT_EQ (firstNonFinite (x), -1) << s.rate;
        EXPECT_LT (peak (x), 8.0f) << s.rate;
        EXPECT_GT (energy (x), 0.0) << s.rate;
    }

    p.prepareToPlay (48000.0, 256);
    p.reset();
    Processor reference;
    prepareClearedReference (reference, 48000.0, 256, 0.8f);

    const auto input = noiseBursts (2, 24000, 23);
    auto a = input, b = input;
    run (p, a, 256);
    run (reference, b, 256);
    EXPECT_LT (maximumDifference (a, b), 1e-6f);
}

// Reset in the middle of a tail silences every stage at once: what follows is exactly what an
// instance reset before any audio produces.
TEST (RobustnessReset, InTheMiddleOfATail)
{
    Processor p;
    p.prepareToPlay (48000.0, 512);
    configure (p, 0.9f, -4.0f, 1.0f, 1.0f, 120.0f, 100.0f);

    const auto burst = noiseBursts (2, 24000, 31, 0.5f, 12000, 12000);
    auto first = burst;
    run (p, first, 512);
    ASSERT_GT (energy (first, 18000, 24000), 1.0);



    // Half a block into the tail, so the reset also falls between converter phases.
    juce::AudioBuffer<float> tail (2, 256);
    tail.clear();
    run (p, tail, 256);
    p.reset();

    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    run (p, silence, 512);
    EXPECT_EQ (peak (silence), 0.0f) << "state was not cleared by reset";

    // The reference runs the same second of silence, so the modulation has the same phase.
    Processor reference;
    prepareClearedReference (reference, 48000.0, 512, 0.9f, -4.0f, 1.0f, 1.0f, 120.0f, 100.0f);
    auto referenceSilence = silence;
    run (reference, referenceSilence, 512);

    auto again = burst, expected = burst;
    run (p, again, 512);
    run (reference, expected, 512);
    EXPECT_LT (maximumDifference (again, expected), 1e-6f);
}

// The "ON" switch toggled every block: bypassed blocks pass exactly, and the engine, which does
// not run while bypassed, continues as if the bypassed blocks had never happened. (Each mapping
// advances a running size glide by one step, so both instances first let the start-up glide end.)
TEST (RobustnessBypass, SwitchedEveryBlock)
{
    constexpr int block = 256, blocks = 120;
    const auto input = noiseBursts (2, block * blocks, 41, 0.5f, 3000, 5000);

    Processor toggled;
    Processor onOnly;

    for (auto* p : { &toggled, &onOnly })
    {
        p->prepareToPlay (48000.0, block);
        configure (*p);
        auto warmUp = noiseBursts (2, 24000, 43);
        run (*p, warmUp, block);
    }

    auto output = input;
    juce::AudioBuffer<float> onInput (2, block * blocks / 2);
    juce::MidiBuffer midi;

    for (int k = 0; k < blocks; ++k)
    {
        const bool on = k % 2 == 0;
        setPlain (toggled, "ON", on ? 1.0f : 0.0f);
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, k * block, block);
        toggled.processBlock (view, midi);

        if (on)
        {
            for (int ch = 0; ch < 2; ++ch)
                onInput.copyFrom (ch, k / 2 * block, input, ch, k * block, block);
        }
        else
        {
            EXPECT_EQ (maximumDifference (section (output, k * block, block), section (input, k * block, block)), 0.0f)
                << "block " << k;
        }
    }

    auto onOutput = onInput;
    run (onOnly, onOutput, block);
    ASSERT_EQ (firstNonFinite (output), -1);

    for (int k = 0; k < blocks; k += 2)
        EXPECT_LT (maximumDifference (section (output, k * block, block), section (onOutput, k / 2 * block, block)), 1e-6f)
            << "block " << k;
}

// Full-scale input at the longest decay and both ends of the character scale: the output stays
// finite and within a fixed bound, and its level settles instead of growing.
TEST (RobustnessLevels, FullScaleInputStaysBounded)
{
    constexpr double rate = 44100.0;
    const auto n = (int) rate;

    for (const float character : { -10.0f, 10.0f })
    {
        for (const bool dc : { false, true })
        {
            Processor p;
            p.prepareToPlay (rate, 512);
            configure (p, 1.0f, character, 1.0f, 1.0f, 0.0f, 100.0f);

            auto x = noiseBursts (2, 6 * n, 9, 1.0f, 6 * n, 0);

            if (dc)
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::fill (x.getWritePointer (ch), ch == 0 ? 1.0f : -1.0f, x.getNumSamples());

            run (p, x, 512);
            const auto what = juce::String (dc ? "square" : "noise") + " at character " + juce::String (character);

            ASSERT_EQ (firstNonFinite (x), -1) << what;
            EXPECT_LT (peak (x), 8.0f) << what;
            EXPECT_LT (energy (x, 4 * n, 6 * n), 1.5 * energy (x, 2 * n, 4 * n) + 1e-3) << what;
        }
    }
}

// Once settings are mapped and glides have ended, no block size, layout or rate touches the heap.
TEST (RobustnessAllocations, NoneInSteadyStateForAnyBlockSizeOrLayout)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    struct Case { const char* what; juce::AudioChannelSet in, out; double rate; int block; float inputMode; };
    const Case cases[] {
        { "stereo, blocks of 1", stereo, stereo, 48000.0, 1, 1.0f },
        { "stereo, blocks of 7", stereo, stereo, 44100.0, 7, 1.0f },
        { "stereo, blocks of 4096", stereo, stereo, 96000.0, 4096, 1.0f },
        { "mono to stereo, blocks of 64", mono, stereo, 384000.0, 64, 0.0f },
        { "mono, blocks of 64", mono, mono, 8000.0, 64, 0.0f },
    };

    for (const auto& c : cases)
    {
        Processor p;
        ASSERT_TRUE (p.setBusesLayout (layout (c.in, c.out))) << c.what;
        p.prepareToPlay (c.rate, c.block);
        configure (p, 0.5f, 2.0f, c.inputMode);

        auto x = noiseBursts (2, juce::jmax (c.block * 400, (int) c.rate / 2), 7);
        const auto settle = x.getNumSamples() / 2 / c.block * c.block;
        run (p, x, c.block, 0, settle);

        ScopedAllocationCounter counter;
        run (p, x, c.block, settle);
        EXPECT_EQ (counter.count(), 0u) << c.what;
    }
}
} // namespace
