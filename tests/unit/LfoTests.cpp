/*
 * Pins down the modulation oscillator at three levels: the pure waveform function, the
 * table-reading oscillators of both channels, and the random mode that steps through fixed tables
 * and smooths the steps. The waveform function supplies the expected values for the oscillator
 * tests, which rebuild table and phase with JUCE's own classes or drive a JUCE oscillator by hand.
 * The order of setParameters and prepare matters throughout: parameters set before prepare hold
 * from the first sample, while later ones make the frequency glide and, in random mode, halve the
 * step length that prepare computes.
 */
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include "engine/Lfo.h"

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace
{
using Lfo = Velmarind::Lfo<float>;
using LfoParameters = Velmarind::LfoParameters<float>;

constexpr float pi = 3.14159265358979323846f;
constexpr float halfPi = pi / 2.0f;

juce::dsp::ProcessSpec specAt (double sampleRate, juce::uint32 blockSize = 64)
{
    return { sampleRate, blockSize, 2 };
}

LfoParameters parametersFor (int32_t waveform, float rate, float stereo = 0.0f, float shape = 1.0f, float width = 0.5f)
{
    LfoParameters p;
    p.rate = rate;
    p.waveform = waveform;
    p.stereo = stereo;
    p.shape = shape;
    p.width = width;
    return p;
}

// What the oscillator reads: a lookup table of the generator, sampled at JUCE's running phase.
std::vector<float> referenceSequence (const LfoParameters& p, size_t points, double sampleRate, int count)
{
    // Samples the generator with offset 0, so this is the first channel's view. The table is
    // filled in the constructor; reading it interpolates between points.
    juce::dsp::LookupTableTransform<float> table ([&] (float x)
                                                  { return Lfo::evaluateWaveform (p.waveform, x, 0.0f, p.shape, p.width); },
                                                  -pi, pi, points);
    juce::dsp::Phase<float> phase;
    const auto increment = juce::MathConstants<float>::twoPi * p.rate / static_cast<float> (sampleRate);

    std::vector<float> values;

    // advance returns the phase before adding the increment and wraps it at two pi, so subtracting
    // pi makes the first reading fall on -pi. At 7 Hz and a sample rate of 1000 the step is about
    // 0.044.
    for (int i = 0; i < count; ++i)
        values.push_back (table (phase.advance (increment) - pi));

    return values;
}

std::vector<float> run (Lfo& lfo, int count)
{
    std::vector<float> values;

    for (int i = 0; i < count; ++i)
        values.push_back (lfo.processSample());

    return values;
}
} // namespace

//==============================================================================
struct GeneratorCase
{
    // One call of evaluateWaveform and its result. The offset counts in units of pi: waveform 2
    // gives 0.25 at x = 0 with offset 0.5, the same as at halfPi with none.
    int32_t waveform;
    float x, offset, shape, width;
    float expected;
};

TEST (LfoGenerators, ValuesAtGivenPhases)
{
    const GeneratorCase cases[] = {
        { 0, -halfPi, 0.0f, 0.0f, 0.5f, 0.0f },
        { 0, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f },
        { 0, 0.0f, 0.5f, 0.0f, 0.5f, 1.0f },        // channel offset of half a pi
        { 1, -halfPi, 0.0f, 0.0f, 0.5f, 0.0f },     // triangle in phase with the sine
        { 1, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f },
        { 1, halfPi, 0.0f, 0.0f, 0.5f, 1.0f },
        { 1, -halfPi, 1.0f, 0.0f, 0.5f, 1.0f },     // a whole pi of offset turns it over
        { 2, -pi, 0.0f, 0.0f, 0.5f, 0.0f },
        { 2, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f },
        { 2, halfPi, 0.0f, 0.0f, 0.5f, 0.25f },
        { 2, 0.0f, 0.5f, 0.0f, 0.5f, 0.25f },
        { 3, -pi, 0.0f, 0.0f, 0.5f, 0.0f },
        { 3, halfPi, 0.0f, 0.0f, 0.5f, 0.75f },
        { 3, 0.0f, 0.5f, 0.0f, 0.5f, 0.75f },
        { 4, -0.1f, 1.0f, 0.0f, 0.5f, 1.0f },
        { 6, pi / 6.0f, 1.0f, 1.0f, 0.5f, 0.00249887f },
        { 8, halfPi, 1.0f, 0.0f, 0.5f, 0.0f },
        { 4, 0.0f, 0.0f, 0.0f, 0.5f, 1.0f },
        { 4, -0.1f, 0.0f, 0.0f, 0.5f, 0.0f },
        { 6, -pi / 6.0f, 0.0f, 1.0f, 0.5f, 0.00249887f },   // k = 128
        { 6, pi / 6.0f, 0.0f, 0.5f, 0.5f, 0.9583033f },     // k = 8
        { 6, halfPi, 0.0f, 1.0f, 0.5f, 1.0f },
        { 7, pi / 4.0f, 0.0f, 0.5f, 0.5f, 0.8704969f },
        { 7, pi / 100.0f, 0.0f, 1.0f, 0.5f, 0.9105758f },   // k = 2^(9 - pi)
        { 8, -halfPi, 0.0f, 0.0f, 0.5f, 0.0f },
        { 8, 0.0f, 0.0f, 0.0f, 0.5f, 0.5f },
        { 8, 0.02f, 0.0f, 0.0f, 0.5f, 0.7546479f },
        { 8, halfPi, 0.0f, 0.0f, 0.5f, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (Lfo::evaluateWaveform (c.waveform, c.x, c.offset, c.shape, c.width), c.expected, 2.0e-6f)
            << "waveform " << c.waveform << " at x = " << c.x << ", offset " << c.offset;
}

TEST (LfoGenerators, PulseIsHighForItsWidthIncludingTheWrap)
{
    // high says where the pulse is expected; its lambdas capture nothing, so they convert to a
    // plain function pointer. The window starts at -pi plus the offset times pi and lasts the
    // width times two pi. For offset 1.5 and width 0.5 it runs from pi / 2 to 3 pi / 2, and the
    // part past pi comes back as -pi to -pi / 2.
    struct Case { float offset, width; bool (*high) (float); };
    const Case cases[] = {
        { 0.0f, 0.5f, [] (float x) { return x <= 0.0f; } },
        { 0.0f, 0.25f, [] (float x) { return x <= -halfPi; } },
        { 1.0f, 0.5f, [] (float x) { return x >= 0.0f; } },
        { 1.5f, 0.5f, [] (float x) { return x >= halfPi || x <= -halfPi; } },   // window past pi wraps round
    };

    for (const auto& c : cases)
    {
        for (int i = 0; i <= 1000; ++i)
        {
            const auto x = -pi + 2.0f * pi * static_cast<float> (i) / 1000.0f;

            // Exactly on an edge the rounding of the edge itself decides; skip those points.
            if (std::abs (std::abs (x) - halfPi) < 1.0e-5f || std::abs (x) < 1.0e-5f)
                continue;

            EXPECT_EQ (Lfo::evaluateWaveform (5, x, c.offset, 0.0f, c.width), c.high (x) ? 1.0f : 0.0f)
                << "offset " << c.offset << " width " << c.width << " x " << x;
        }
    }

    // Edge points, stated one by one: the window includes its end, so 0 and -halfPi still read 1.
    // x = pi is not taken back to -pi, where the pulse is high, but reads 0.
    EXPECT_EQ (Lfo::evaluateWaveform (5, -pi, 0.0f, 0.0f, 0.5f), 1.0f);
    EXPECT_EQ (Lfo::evaluateWaveform (5, 0.0f, 0.0f, 0.0f, 0.5f), 1.0f);
    EXPECT_EQ (Lfo::evaluateWaveform (5, pi, 0.0f, 0.0f, 0.5f), 0.0f);
    EXPECT_EQ (Lfo::evaluateWaveform (5, -halfPi, 0.0f, 0.0f, 0.25f), 1.0f);
}

TEST (LfoGenerators, EveryWaveformStaysBetweenZeroAndOne)
{
    for (int32_t waveform = 0; waveform <= 8; ++waveform)
        // Down to an offset of -0.5 the remainder's dividend stays positive, which keeps the triangle in range.
        for (const float offset : { 0.0f, 0.3f, 1.0f, 1.7f, -0.5f })
            for (const float shape : { 0.0f, 0.5f, 1.0f })
                for (int i = 0; i <= 256; ++i)
                {
                    const auto x = -pi + 2.0f * pi * static_cast<float> (i) / 256.0f;
                    const auto value = Lfo::evaluateWaveform (waveform, x, offset, shape, 0.3f);
                    ASSERT_GE (value, -1.0e-6f) << "waveform " << waveform;
                    ASSERT_LE (value, 1.0f + 1.0e-6f) << "waveform " << waveform;
                }
}

//==============================================================================
TEST (LfoOscillator, ReadsA128PointTableAndA64PointOneForWaveform8)
{
    constexpr double rate = 1000.0;

    for (int32_t waveform = 0; waveform <= 8; ++waveform)
    {
        const auto p = parametersFor (waveform, 7.0f, 0.0f, 1.0f, 0.3f);
        const size_t points = waveform == 8 ? 64 : 128;

        Lfo lfo;
        // Set before prepare, the rate holds from the first sample; a change after prepare would
        // glide and leave the fixed increment of the reference.
        lfo.setParameters (p);
        lfo.prepare (specAt (rate));

        const auto expected = referenceSequence (p, points, rate, 300);
        const auto actual = run (lfo, 300);

        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_FLOAT_EQ (actual[i], expected[i]) << "waveform " << waveform << " sample " << i;
    }

    // The trapezoid's edges are narrower than the table spacing, so the point count shows in the output.
    const auto p = parametersFor (8, 7.0f);
    const auto coarse = referenceSequence (p, 64, rate, 300);
    const auto fine = referenceSequence (p, 128, rate, 300);
    float largestDifference = 0.0f;

    for (size_t i = 0; i < coarse.size(); ++i)
        largestDifference = std::max (largestDifference, std::abs (coarse[i] - fine[i]));

    EXPECT_GT (largestDifference, 0.05f);
}

// The tables are the LFO's own; both channels must read exactly what a JUCE oscillator with its
// own lookup table of the same generator reads, for every waveform, also after the settings went
// elsewhere and came back (a table that is kept, not sampled again).
TEST (LfoOscillator, BothChannelsMatchJucesLookupTableOscillatorBitForBit)
{
    // At 0.75 Hz and a sample rate of 16000 a cycle lasts about 21333 samples, so the 25000
    // compared below pass the wrap once.
    const juce::dsp::ProcessSpec spec = specAt (16000.0);
    Lfo lfo;
    lfo.prepare (spec);

    for (int32_t waveform = 0; waveform <= 8; ++waveform)
    {
        for (const bool comeBack : { false, true })
        {
            const auto p = parametersFor (waveform, 0.75f, 0.3f, 0.6f, 0.3f);
            lfo.setParameters (p);

            if (comeBack)
            {
                lfo.setParameters (parametersFor ((waveform + 1) % 9, 0.75f, 0.7f, 0.2f, 0.6f));
                lfo.setParameters (p);
            }

            for (size_t channel = 0; channel < 2; ++channel)
            {
                const auto offset = channel == 0 ? 0.0f : p.stereo;
                juce::dsp::Oscillator<float> reference ([&] (float x) { return Lfo::evaluateWaveform (p.waveform, x, offset, p.shape, p.width); },
                                                        Lfo::lookupTablePoints (waveform));
                reference.prepare (spec);
                reference.setFrequency (p.rate, true);
                auto& oscillator = *lfo.oscillators[(int) channel];
                // The same LFO serves all the waveforms, so its phase must go back to the start
                // first. The second argument of setFrequency skips the ramp, as it does for the
                // reference.
                oscillator.reset();
                oscillator.setFrequency (p.rate, true);

                for (int i = 0; i < 25000; ++i)
                    ASSERT_EQ (oscillator.processSample (0.0f), reference.processSample (0.0f))
                        << "waveform " << waveform << ", channel " << channel << ", sample " << i << (comeBack ? ", kept table" : "");
            }
        }
    }
}

// The slots apply their settings on the audio thread; no waveform, no rate and no shape calls the heap.
TEST (LfoOscillator, NewParametersMakeNoHeapCall)
{
    Lfo lfo;
    lfo.prepare (specAt (48000.0));

    ScopedAllocationCounter counter;

    // Covers random mode (9) and selectors outside 0 to 9 (10 and -1); for -1 the rate is 0.75 - 1
    // = -0.25, so a negative rate is in the list too.
    for (int32_t waveform : { 0, 8, 9, 5, 0, 7, 10, -1, 6 })
        lfo.setParameters (parametersFor (waveform, 0.75f + (float) waveform, 0.25f, 0.4f, 0.2f));

    EXPECT_EQ (counter.count(), 0u) << counter.allocations() << " allocations, " << counter.releases() << " releases";
}

TEST (LfoOscillator, ChannelOneRunsWithTheStereoOffset)
{
    Lfo lfo;
    lfo.setParameters (parametersFor (0, 3.0f, 1.0f));   // half a cycle apart
    lfo.prepare (specAt (1000.0));

    for (int i = 0; i < 400; ++i)
    {
        // JUCE's oscillator adds its input to the waveform, so 0 gives the waveform alone. Half a
        // cycle apart the sines are (1 + s) / 2 and (1 - s) / 2, which add up to 1 apart from
        // table error.
        const auto left = lfo.oscillators[0]->processSample (0.0f);
        const auto right = lfo.oscillators[1]->processSample (0.0f);
        ASSERT_NEAR (left + right, 1.0f, 1.0e-3f) << "sample " << i;
    }
}

TEST (LfoOscillator, FirstValueAfterResetIsTheGeneratorAtMinusPi)
{
    for (int32_t waveform = 0; waveform <= 8; ++waveform)
    {
        Lfo lfo;
        lfo.setParameters (parametersFor (waveform, 5.0f, 0.0f, 1.0f, 0.3f));
        lfo.prepare (specAt (1000.0));
        // At 5 Hz a cycle has 200 samples, so 123 leave the phase at about 0.6 of a cycle, well
        // away from its start.
        run (lfo, 123);

        lfo.reset();

        EXPECT_NEAR (lfo.processSample(), Lfo::evaluateWaveform (waveform, -pi, 0.0f, 1.0f, 0.3f), 1.0e-5f)
            << "waveform " << waveform;
    }
}

TEST (LfoOscillator, RunsTheDefaultSineBeforeAnyParametersArrive)
{
    Lfo lfo;
    lfo.prepare (specAt (48000.0));

    EXPECT_FALSE (lfo.randomMode);
    // The sine starts at x = -pi, where (sin (x) + 1) / 2 is 0.5.
    EXPECT_NEAR (lfo.processSample(), 0.5f, 1.0e-5f);

    for (const auto value : run (lfo, 1000))
    {
        ASSERT_GE (value, 0.0f);
        ASSERT_LE (value, 1.0f);
    }
}

TEST (LfoOscillator, WaveformsAboveNineKeepTheGeneratorsAndGlideToTheNewRate)
{
    for (const int32_t selector : { 12, -1 })
    {
        Lfo lfo;
        lfo.setParameters (parametersFor (3, 2.0f));
        lfo.prepare (specAt (1000.0));
        run (lfo, 10);

        lfo.setParameters (parametersFor (selector, 40.0f));

        EXPECT_FALSE (lfo.randomMode);
        // getFrequency gives the target of the ramp, so 40 shows at once although the output is
        // still gliding.
        EXPECT_EQ (lfo.oscillators[0]->getFrequency(), 40.0f);

        // The same ramp-up oscillator, driven through the same steps by hand.
        juce::dsp::Oscillator<float> reference ([] (float x) { return Lfo::evaluateWaveform (3, x, 0.0f, 1.0f, 0.5f); }, 128);
        // Same order as for the LFO: rate, prepare, ten samples, new rate. A sample more or less
        // would shift phase and ramp.
        reference.setFrequency (2.0f);
        reference.prepare (specAt (1000.0));

        for (int i = 0; i < 10; ++i)
            reference.processSample (0.0f);

        reference.setFrequency (40.0f);

        // JUCE ramps the frequency over 50 ms, 50 samples at this rate, so 200 samples cover the
        // glide and the steady part after it.
        for (int i = 0; i < 200; ++i)
            ASSERT_FLOAT_EQ (lfo.processSample(), reference.processSample (0.0f)) << "selector " << selector << " sample " << i;
    }
}

TEST (LfoOscillator, LeavingRandomModeForAboveNineKeepsTheEarlierGenerator)
{
    Lfo lfo;
    lfo.setParameters (parametersFor (2, 1.0f));
    lfo.setParameters (parametersFor (9, 1.0f));
    EXPECT_TRUE (lfo.randomMode);

    // 12 leaves random mode but chooses no generator, so waveform 2 from two calls earlier must
    // still be in place.
    lfo.setParameters (parametersFor (12, 1.0f));
    lfo.prepare (specAt (1000.0));

    EXPECT_FALSE (lfo.randomMode);
    EXPECT_NEAR (lfo.processSample(), Lfo::evaluateWaveform (2, -pi, 0.0f, 1.0f, 0.5f), 1.0e-5f);
    // One sample is already taken, so these 249 make 250, a quarter of the 1000-sample cycle, and
    // the next reading falls on -pi + pi / 2 = -halfPi.
    run (lfo, 249);
    EXPECT_NEAR (lfo.processSample(), Lfo::evaluateWaveform (2, -halfPi, 0.0f, 1.0f, 0.5f), 1.0e-3f);
}

//==============================================================================
TEST (LfoRandomTable, ConstantTablesHaveTheirFixedValues)
{
    const Lfo lfo;
    const float first0[] = { 0.584117f, 0.957782f, 0.596775f, 0.680999f, 0.490542f, 0.513564f, 0.214149f, 0.0120063f };
    const float first1[] = { 0.6373f, 0.345242f, 0.317089f, 0.413821f, 0.619965f, 0.0876509f, 0.144716f, 0.578867f };

    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (lfo.randomTables[0][i], first0[i]);
        EXPECT_EQ (lfo.randomTables[1][i], first1[i]);
    }

    const auto& table0 = lfo.randomTables[0];
    const auto& table1 = lfo.randomTables[1];

    EXPECT_EQ (*std::min_element (table0.begin(), table0.end()), 0.0090767f);
    EXPECT_EQ (*std::max_element (table0.begin(), table0.end()), 0.99363f);
    EXPECT_EQ (*std::min_element (table1.begin(), table1.end()), 0.00626173f);
    EXPECT_EQ (*std::max_element (table1.begin(), table1.end()), 0.992825f);
    EXPECT_NEAR (std::accumulate (table0.begin(), table0.end(), 0.0) / 128.0, 0.516, 0.002);
    EXPECT_NEAR (std::accumulate (table1.begin(), table1.end(), 0.0) / 128.0, 0.480, 0.002);

    // Every instance starts from the same tables.
    const Lfo other;
    EXPECT_EQ (other.randomTables, lfo.randomTables);
}

TEST (LfoRandomTable, StepLengthsFromPrepareAndFromSetParameters)
{
    struct Case { double sampleRate; float rate; int32_t afterPrepare, afterSetParameters; };
    const Case cases[] = {
        { 48000.0, 1.0f, 48000, 24000 },
        { 44100.0, 3.0f, 14700, 7350 },
        { 44100.0, 7.0f, 6300, 3150 },
        { 44100.0, 8820.0f, 5, 2 },       // 2.5 goes to the even neighbour
        { 44100.0, 6300.0f, 7, 4 },       // 3.5 likewise
        { 44100.0, 17640.0f, 2, 1 },      // 2.5 from prepare, 1.25 from setParameters
    };

    for (const auto& c : cases)
    {
        // prepare sets the step to the sample rate over the rate, setParameters to half of that,
        // so whichever ran last decides. With 8820 Hz at 44100 that is 5, then 2.5 rounded to 2.
        Lfo lfo;
        lfo.setParameters (parametersFor (9, c.rate));
        lfo.prepare (specAt (c.sampleRate));
        EXPECT_EQ (lfo.stepLength, c.afterPrepare) << c.rate << " Hz at " << c.sampleRate;
        EXPECT_EQ (lfo.stepCounter, 0);

        lfo.setParameters (parametersFor (9, c.rate));
        EXPECT_EQ (lfo.stepLength, c.afterSetParameters) << c.rate << " Hz at " << c.sampleRate;
    }

    // Prepare alone, with the default rate of 1 Hz.
    Lfo fresh;
    fresh.prepare (specAt (48000.0));
    EXPECT_EQ (fresh.stepLength, 48000);
}

TEST (LfoRandomTable, TakesANewEntryEveryStepLengthPlusOneSamples)
{
    Lfo lfo;
    lfo.prepare (specAt (48000.0));
    lfo.setParameters (parametersFor (9, 1.0f));
    ASSERT_EQ (lfo.stepLength, 24000);

    std::vector<int> changes;
    float previous = lfo.heldValue;

    // The counter has to pass the step length, so an entry lasts 24001 samples and the three
    // changes fall on 1, 2 and 3 times 24001, the last one on the final pass.
    for (int sample = 1; sample <= 3 * 24001; ++sample)
    {
        const auto output = lfo.processSample();

        if (sample <= 24000)
        {
            ASSERT_EQ (output, 0.0f) << "the held 0 shows until the first step";
        }

        if (lfo.heldValue != previous)
            changes.push_back (sample);

        previous = lfo.heldValue;
    }

    EXPECT_EQ (changes, (std::vector<int> { 24001, 48002, 72003 }));
    // The index already points to the next entry: after three steps the value held is entry 2 and
    // the index is 3.
    EXPECT_EQ (lfo.heldValue, lfo.randomTables[0][2]);
    EXPECT_EQ (lfo.tableIndex, 3);
}

TEST (LfoRandomTable, CyclesThroughTheFirst127Entries)
{
    Lfo lfo;
    lfo.prepare (specAt (44100.0));
    lfo.setParameters (parametersFor (9, 22050.0f));
    ASSERT_EQ (lfo.stepLength, 1);
    // Moves index and held value away from their start, so the reset has something to undo.
    run (lfo, 51);

    lfo.reset();
    EXPECT_EQ (lfo.heldValue, 0.0f);
    EXPECT_EQ (lfo.tableIndex, 0);

    // 44100 / (2 * 22050) gives a step length of 1, so two samples make one step. 382 steps are
    // three rounds of 127 and one more, which leaves the index at 1; step 127 reads entry 0 again,
    // not entry 127.
    for (int step = 0; step < 3 * 127 + 1; ++step)
    {
        lfo.processSample();
        lfo.processSample();
        ASSERT_EQ (lfo.heldValue, lfo.randomTables[0][(size_t) (step % 127)]) << "step " << step;
        ASSERT_NE (lfo.heldValue, lfo.randomTables[0][127]);
    }

    EXPECT_EQ (lfo.tableIndex, 1);
}

TEST (LfoRandomTable, StepsAreSmoothedByATenHertzLowPass)
{
    constexpr double rate = 44100.0;
    Lfo lfo;
    lfo.prepare (specAt (rate));
    lfo.setParameters (parametersFor (9, 22050.0f));

    const auto& coefficients = *lfo.smoothingFilters[0]->getCoefficients();
    EXPECT_EQ (lfo.smoothingFilters[0]->getCoefficients()->coefficients, lfo.smoothingFilters[1]->getCoefficients()->coefficients);
    EXPECT_NEAR (coefficients.getMagnitudeForFrequency (0.0, rate), 1.0, 1.0e-4);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (coefficients.getMagnitudeForFrequency (10.0, rate)), -3.0103, 0.001);

    // The first step leaves the held 0: the output is the filter's first response to the new value.
    const auto n = std::tan (31.415928f / static_cast<float> (rate));
    // For a first-order low-pass n is tan (pi * 10 / rate), about 0.000712, and b0 scales the
    // first input after silence. With entry 0 at 0.584117 the second sample is about 0.000416.
    const auto b0 = n / (n + 1.0f);
    EXPECT_EQ (lfo.processSample(), 0.0f);
    EXPECT_NEAR (lfo.processSample(), b0 * lfo.randomTables[0][0], 1.0e-7f);
}

TEST (LfoRandomTable, BlendDrawsTableOneTowardTableZeroOnEveryCall)
{
    Lfo lfo;
    const auto original = lfo.randomTables;

    for (int call = 0; call < 3; ++call)
        lfo.setParameters (parametersFor (9, 1.0f, 0.5f));

    for (size_t i = 0; i < 128; ++i)
    {
        // Stereo 0.5 halves the distance to table 0 on each call, which leaves 0.5 cubed = 0.125
        // after three. Entry 0 goes from 0.6373 to 0.584117 + 0.125 * 0.053183 = 0.590765.
        // Repeating the same parameters is therefore not without effect in random mode.
        EXPECT_NEAR (lfo.randomTables[1][i], original[0][i] + 0.125f * (original[1][i] - original[0][i]), 1.0e-6f);
        EXPECT_EQ (lfo.randomTables[0][i], original[0][i]);
    }

    Lfo untouched;

    for (const float stereo : { 0.0f, -0.5f })
        untouched.setParameters (parametersFor (9, 1.0f, stereo));

    EXPECT_EQ (untouched.randomTables, original);
}

//==============================================================================
TEST (LfoRateGuard, RateOfZeroOrBelowStaysDefined)
{
    constexpr auto longest = std::numeric_limits<int32_t>::max();

    // Dividing by these gives infinity, a negative length, about 4.4e34 or NaN. None of them is a
    // usable step length, and converting an out-of-range float to an integer is undefined in C++,
    // so the largest int32 must stand in.
    for (const float rate : { 0.0f, -3.0f, 1.0e-30f, std::numeric_limits<float>::quiet_NaN() })
    {
        Lfo sine;
        sine.setParameters (parametersFor (0, rate));
        sine.prepare (specAt (44100.0));
        EXPECT_EQ (sine.stepLength, longest) << "rate " << rate;

        // The phase stands still at its start, so the sine holds its value at -pi.
        for (const auto value : run (sine, 2000))
            ASSERT_NEAR (value, 0.5f, 1.0e-5f) << "rate " << rate;

        // Here the parameters come after prepare and prepare runs once more, so both ways of
        // setting the step length meet the rate.
        Lfo random;
        random.prepare (specAt (44100.0));
        random.setParameters (parametersFor (9, rate));
        EXPECT_EQ (random.stepLength, longest) << "rate " << rate;
        random.prepare (specAt (44100.0));
        EXPECT_EQ (random.stepLength, longest) << "rate " << rate;

        // Such a step is longer than 2000 samples, so no entry is taken: the held 0 goes out and
        // the index stays 0.
        for (const auto value : run (random, 2000))
            ASSERT_EQ (value, 0.0f) << "rate " << rate;

        EXPECT_EQ (random.tableIndex, 0);
    }
}
