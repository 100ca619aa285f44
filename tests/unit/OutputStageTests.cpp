#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

// The engine's host-rate output stage: the two shelves, the wet/dry mix, the mono-in/stereo-out
// copy, the denormal mode of the block path and the pre-delay line's growth. Each test here is
// written against a specific way of getting them wrong that the rest of the suite let through.
namespace
{
using namespace EngineTestSupport;

constexpr double lowCorner = 300.0, highCorner = 4000.0, shelfQ = 0.25;

// The analogue shelves that the output stages are bilinear transforms of (warped so the corner
// lands on the corner): |H| at 'frequency' of a shelf designed for 'rate'. An independent oracle
// for the digital response: it knows nothing of how the coefficients are computed.
double shelfMagnitude (bool high, double gainFactor, double corner, double frequency, double rate)
{
    const auto a = std::sqrt (gainFactor);
    const auto k = std::sqrt (a) / shelfQ;
    const auto w = std::tan (juce::MathConstants<double>::pi * frequency / rate)
                   / std::tan (juce::MathConstants<double>::pi * corner / rate);
    const std::complex<double> s (0.0, w);
    const auto h = high ? a * (a * s * s + k * s + 1.0) / (s * s + k * s + a)
                        : a * (s * s + k * s + a) / (a * s * s + k * s + 1.0);
    return std::abs (h);
}

double outputStageMagnitude (double lowGain, double highGain, double frequency, double rate)
{
    return shelfMagnitude (false, lowGain, lowCorner, frequency, rate)
           * shelfMagnitude (true, highGain, highCorner, frequency, rate);
}

double dB (double gain) { return 20.0 * std::log10 (gain); }

// CHARACTER and the shelf gains it maps to.
struct CharacterCase { float character; float lowDb; float highDb; };
const CharacterCase characterCases[] = { { 10.0f, -6.0f, 6.0f }, { -10.0f, 8.0f, -12.0f }, { 5.0f, -3.0f, 3.0f } };

TEST (OutputShelves, GainAtTheCornersAndInsideEachShelfAtTheRunningRate)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        for (const auto& c : characterCases)
        {
            Processor processor;
            processor.prepareToPlay (rate, 256);
            setPlain (processor, "CHARACTER", c.character);
            run (processor, noise (2, 256, 61), 256);

            const auto& low = processor.engine->lowFilter.getCoefficients();
            const auto& high = processor.engine->highFilter.getCoefficients();
            const auto lowGain = (double) juce::Decibels::decibelsToGain (c.lowDb);
            const auto highGain = (double) juce::Decibels::decibelsToGain (c.highDb);
            const auto at = [rate] (const juce::dsp::IIR::Coefficients<double>& f, double hz)
            { return dB (f.getMagnitudeForFrequency (hz, rate)); };
            const auto where = juce::String (rate) + " Hz, CHARACTER " + juce::String (c.character);

            // Half the shelf's gain in dB at its corner, whatever the Q.
            EXPECT_NEAR (at (low, lowCorner), 0.5 * c.lowDb, 0.02) << where;
            EXPECT_NEAR (at (high, highCorner), 0.5 * c.highDb, 0.02) << where;

            // Far inside each shelf the full gain, and the other shelf is nearly flat there.
            EXPECT_NEAR (at (low, 20.0), c.lowDb, 0.3) << where;
            EXPECT_NEAR (at (high, 0.45 * rate), c.highDb, 0.3) << where;
            EXPECT_NEAR (at (high, 20.0), 0.0, 0.01) << where;
            EXPECT_NEAR (at (low, 0.45 * rate), 0.0, 0.01) << where;

            // Between plateau and corner the gentle slope of a Q of 0.25 shows; the oracle over the
            // whole range, and its worked values two octaves either side of each corner at +10 and
            // 44.1 kHz (a Q of 1 would give -6.18, +0.18, -0.17 and +6.05 dB there).
            if (rate == 44100.0 && c.character == 10.0f)
            {
                EXPECT_NEAR (at (low, 75.0), -4.589, 0.01);
                EXPECT_NEAR (at (low, 1200.0), -1.407, 0.01);
                EXPECT_NEAR (at (high, 1000.0), 1.372, 0.01);
                EXPECT_NEAR (at (high, 16000.0), 5.385, 0.01);
            }

            for (const double hz : { 20.0, 75.0, lowCorner, 1200.0, highCorner, 10000.0 })
                EXPECT_NEAR (at (low, hz), dB (shelfMagnitude (false, lowGain, lowCorner, hz, rate)), 0.02)
                    << where << ", low shelf at " << hz;

            for (const double hz : { 300.0, 1000.0, highCorner, 16000.0, 0.45 * rate })
                EXPECT_NEAR (at (high, hz), dB (shelfMagnitude (true, highGain, highCorner, hz, rate)), 0.02)
                    << where << ", high shelf at " << hz;
        }
    }
}

// Energy of a Hann-windowed stretch per FFT bin, summed over both channels.
std::vector<double> powerSpectrum (const juce::AudioBuffer<float>& b, int order)
{
    const int size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<double> power ((size_t) size / 2 + 1, 0.0);
    std::vector<float> data (2 * (size_t) size);

    for (int ch = 0; ch < b.getNumChannels(); ++ch)
    {
        std::fill (data.begin(), data.end(), 0.0f);

        for (int i = 0; i < size; ++i)
        {
            const auto window = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / size);
            data[(size_t) i] = (float) (window * b.getSample (ch, b.getNumSamples() - size + i));
        }

        fft.performFrequencyOnlyForwardTransform (data.data());

        for (size_t k = 0; k < power.size(); ++k)
            power[k] += (double) data[k] * data[k];
    }

    return power;
}

// Renders noise fully wet and keeps, block by block, the core's output as it enters the shelves.
struct WetRender
{
    juce::AudioBuffer<float> intoShelves, output;
};

WetRender renderWet (double rate, float character, int samples)
{
    constexpr int block = 512;
    Processor processor;
    processor.prepareToPlay (rate, block);
    setPlain (processor, "CHARACTER", character);

    WetRender r { juce::AudioBuffer<float> (2, samples), noise (2, samples, 62) };
    juce::MidiBuffer midi;
    const auto& core = *processor.engine->core;

    for (int start = 0; start < samples; start += block)
    {
        const auto length = juce::jmin (block, samples - start);
        juce::AudioBuffer<float> view (r.output.getArrayOfWritePointers(), 2, start, length);
        processor.processBlock (view, midi);

        for (int ch = 0; ch < 2; ++ch)
        {
            r.intoShelves.copyFrom (ch, start, core.outputB, ch, 0, length);
            r.intoShelves.addFrom (ch, start, core.outputA, ch, 0, length);
        }
    }

    return r;
}

// The output of the engine is the reverb run through both shelves: the ratio of output to core
// spectrum, third-octave band by band, is the two shelves' response at the running rate.
TEST (OutputShelves, ShapeTheEnginesOutputSpectrum)
{
    constexpr int order = 16;
    const double bands[] = { 60.0, lowCorner, 1200.0, highCorner, 12000.0 };

    for (const double rate : { 44100.0, 96000.0 })
    {
        double tilt[2] {};

        for (const auto& c : characterCases)
        {
            const auto r = renderWet (rate, c.character, (1 << order) + 4096);
            const auto before = powerSpectrum (r.intoShelves, order);
            const auto after = powerSpectrum (r.output, order);
            const auto lowGain = (double) juce::Decibels::decibelsToGain (c.lowDb);
            const auto highGain = (double) juce::Decibels::decibelsToGain (c.highDb);
            const auto binHz = rate / (1 << order);
            double bandOut[std::size (bands)] {};

            for (size_t b = 0; b < std::size (bands); ++b)
            {
                double in = 0.0, out = 0.0, expected = 0.0;

                for (auto k = (size_t) std::ceil (bands[b] * std::pow (2.0, -1.0 / 6.0) / binHz);
                     (double) k * binHz <= bands[b] * std::pow (2.0, 1.0 / 6.0); ++k)
                {
                    in += before[k];
                    out += after[k];
                    expected += before[k] * std::pow (outputStageMagnitude (lowGain, highGain, (double) k * binHz, rate), 2.0);
                }

                ASSERT_GT (in, 1.0e-6) << "the core leaves the band at " << bands[b] << " Hz empty";
                bandOut[b] = out;
                EXPECT_NEAR (10.0 * std::log10 (out / in), 10.0 * std::log10 (expected / in), 0.05)
                    << rate << " Hz, CHARACTER " << c.character << ", band at " << bands[b] << " Hz";
            }

            if (std::abs (c.character) == 10.0f)
                tilt[c.character > 0.0f ? 0 : 1] = 10.0 * std::log10 (bandOut[std::size (bands) - 1] / bandOut[0]);
        }

        // What a listener hears: the output above 4 kHz against below 300 Hz, +10 against -10. The
        // shelves alone tilt it by about 28 dB; the reverb's own character settings add a few more.
        EXPECT_GT (tilt[0] - tilt[1], 20.0) << rate;
    }
}

// out = m * wet + (1 - m) * dry for every sample, with the wet from a fully wet render of the
// same input in an identical instance (the wet path does not depend on the mix).
TEST (OutputMix, IsLinearBetweenWetAndDrySampleBySample)
{
    const auto input = noise (2, 8192, 63);

    for (const float mixPercent : { 25.0f, 50.0f })
    {
        auto settle = [] (Processor& p, float mix)
        {
            p.prepareToPlay (44100.0, 256);
            setPlain (p, "MIX", mix);
            setPlain (p, "PREDELAYMS", 12.0f);
            setPlain (p, "CHARACTER", 3.0f);
            setPlain (p, "USEMODULATION", 1.0f);
            setPlain (p, "IN", 1.0f);
        };

        Processor wetOnly, mixed;
        settle (wetOnly, 100.0f);
        settle (mixed, mixPercent);
        const auto wet = run (wetOnly, input, 256);
        const auto out = run (mixed, input, 256);
        const double m = mixPercent / 100.0;
        double wetEnergy = 0.0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const auto expected = m * wet.getSample (ch, i) + (1.0 - m) * input.getSample (ch, i);
                ASSERT_NEAR (out.getSample (ch, i), expected, 1.0e-5) << mixPercent << " %, channel " << ch << ", sample " << i;
                wetEnergy += (double) wet.getSample (ch, i) * wet.getSample (ch, i);
            }

        // A silent wet path would make any mix law look linear.
        EXPECT_GT (wetEnergy, 10.0);
    }
}

// A mono input on a stereo output reaches the engine on both channels: the output is the same
// as for a stereo instance given the input twice, and dry is the input on both channels. The
// host's second channel holds unrelated samples on entry.
TEST (OutputMonoToStereo, ReverbOnCarriesTheInputOnBothChannels)
{
    const auto mono = noise (1, 4096, 64);
    const auto unrelated = noise (1, 4096, 65);

    struct Case { float mix; float in; };
    const Case cases[] = { { 0.0f, 0.0f }, { 50.0f, 0.0f }, { 100.0f, 0.0f }, { 0.0f, 1.0f }, { 100.0f, 1.0f } };

    for (const auto& c : cases)
    {
        Processor monoIn, stereoIn;
        ASSERT_TRUE (monoIn.setBusesLayout (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));

        for (auto* p : { &monoIn, &stereoIn })
        {
            p->prepareToPlay (48000.0, 256);
            setPlain (*p, "MIX", c.mix);
            setPlain (*p, "IN", c.in);
        }

        juce::AudioBuffer<float> hostBuffer (2, 4096), twice (2, 4096);
        hostBuffer.copyFrom (0, 0, mono, 0, 0, 4096);
        hostBuffer.copyFrom (1, 0, unrelated, 0, 0, 4096);
        twice.copyFrom (0, 0, mono, 0, 0, 4096);
        twice.copyFrom (1, 0, mono, 0, 0, 4096);

        const auto out = run (monoIn, hostBuffer, 256);
        const auto reference = run (stereoIn, twice, 256);
        const auto where = "MIX " + juce::String (c.mix) + ", IN " + juce::String (c.in);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 4096; ++i)
            {
                ASSERT_EQ (out.getSample (ch, i), reference.getSample (ch, i)) << where << ", channel " << ch << ", sample " << i;

                if (c.mix == 0.0f)
                {
                    ASSERT_EQ (out.getSample (ch, i), mono.getSample (0, i)) << where << ", channel " << ch << ", sample " << i;
                }
            }

        if (c.mix > 0.0f)
        {
            EXPECT_GT (energy (out, 1), 1.0) << where;
        }
    }
}

// The block path runs with flush-to-zero and denormals-are-zero on, whatever mode the host's
// thread is in, and gives the host its own mode back.
TEST (OutputDenormals, BlockPathRunsWithFlushToZero)
{
    using juce::FloatVectorOperations;
    const auto hostMode = FloatVectorOperations::areDenormalsDisabled();

    FloatVectorOperations::disableDenormalisedNumberSupport (true);
    ASSERT_TRUE (FloatVectorOperations::areDenormalsDisabled()) << "no flush-to-zero mode on this platform";
    FloatVectorOperations::disableDenormalisedNumberSupport (false);
    ASSERT_FALSE (FloatVectorOperations::areDenormalsDisabled());

    Processor processor;
    processor.prepareToPlay (48000.0, 256);
    ASSERT_FALSE (processor.engine->denormalsWereDisabled);

    for (const float preDelay : { 0.0f, 30.0f })
    {
        setPlain (processor, "PREDELAYMS", preDelay);
        auto buffer = noise (2, 256, 66);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        EXPECT_TRUE (processor.engine->denormalsWereDisabled) << preDelay;
        EXPECT_FALSE (FloatVectorOperations::areDenormalsDisabled()) << "the host's mode was not restored";
    }

    FloatVectorOperations::disableDenormalisedNumberSupport (hostMode);
}

int onsetOfImpulse (double rate, float preDelayMs, int samples)
{
    Processor p;
    p.prepareToPlay (rate, 512);
    p.parameters.getRawParameterValue ("PREDELAYMS")->store (preDelayMs);
    p.parametersChanged = true;

    juce::AudioBuffer<float> impulse (2, samples);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    const auto out = run (p, impulse, 512);

    for (int i = 0; i < samples; ++i)
        if (std::abs (out.getSample (0, i)) > 1.0e-4f)
            return i;

    return -1;
}

// A stored pre-delay beyond the parameter's range arrives as a raw value the host never
// snapped: the mapping grows the line so that the whole delay fits, with headroom, and the
// delay is used as it is rather than cut to the old line.
TEST (PreDelayLine, GrowsForAStoredValueBeyondTheRange)
{
    struct Case { double rate; float ms; bool grows; };
    const Case cases[] = {
        { 48000.0, 3000.0f, true },   // 144000 samples, the two-second line holds 96000
        { 48000.0, 1600.0f, true },   // fits, but without the headroom of 1.3 times the delay
        { 192000.0, 2000.0f, true },  // exactly the two-second line
        { 44100.0, 600.0f, false },   // 26460 samples, with headroom inside 88200
    };

    for (const auto& c : cases)
    {
        Processor processor;
        processor.prepareToPlay (c.rate, 512);
        processor.parameters.getRawParameterValue ("PREDELAYMS")->store (c.ms);
        processor.parametersChanged = true;
        run (processor, noise (2, 512, 67), 512);

        const auto& line = *processor.engine->preDelay;
        const auto delay = (double) c.ms * c.rate * 0.001;
        const auto where = juce::String (c.ms) + " ms at " + juce::String (c.rate) + " Hz";

        EXPECT_TRUE (processor.engine->preDelayActive) << where;
        EXPECT_NEAR (line.getDelay(), delay, 0.05) << where;

        if (c.grows)
        {
            EXPECT_GE (line.getMaximumDelayInSamples(), (int) std::floor (1.3 * delay)) << where;
        }
        else
        {
            EXPECT_EQ (line.getMaximumDelayInSamples(), (int) (2.0 * c.rate)) << where;
        }
    }

    // And the wet path really is three seconds late.
    const auto without = onsetOfImpulse (48000.0, 0.0f, 8192);
    const auto with = onsetOfImpulse (48000.0, 3000.0f, 144000 + 8192);
    ASSERT_GE (without, 0);
    EXPECT_EQ (with - without, 144000);
}
} // namespace
