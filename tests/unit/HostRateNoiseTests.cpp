#include "RobustnessSupport.h"
#include "SpectrumSupport.h"
#include "engine/ReverbCore.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iostream>
#include <vector>

// The filters that run at the host rate add no rounding noise of their own. With modulation off
// the wet path is linear and time-invariant but for the converters' aliases, which the designs keep
// far down, so a steady sine must come out as that sine alone; whatever else lies in the audible
// band is noise that the arithmetic made.
namespace
{
using namespace SpectrumSupport;

constexpr int blockSize = 512;
constexpr double amplitude = 0.25;

using Stereo = std::array<std::vector<float>, 2>;

// A raised-cosine fade-in of 20 ms: a sine switched on at full level would ring through every
// filter and the reverb from a click that covers the whole band.
double onset (long long index, int rate)
{
    const auto length = rate / 50;
    return index >= length ? 1.0 : 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * (double) index / length);
}

// Feeds a stereo sine (the right channel rightPhase radians ahead) in blocks of 512 to process,
// which replaces each block with its output, and returns the output's last 'analysed' samples
// after leadIn samples.
template <typename Process>
Stereo renderSine (int rate, int hz, double rightPhase, long long leadIn, int analysed, Process&& process)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    Stereo output;
    const auto total = leadIn + analysed;

    for (long long start = 0; start < total; start += blockSize)
    {
        const auto n = (int) std::min<long long> (blockSize, total - start);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, (float) (onset (start + i, rate)
                                                  * sine (amplitude, hz, rate, start + i, ch == 0 ? 0.0 : rightPhase)));

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, 0, n);
        process (block);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                if (start + i >= leadIn)
                    output[(size_t) ch].push_back (block.getSample (ch, i));
    }

    return output;
}

// The spectra of both channels of the output.
std::vector<Spectrum> analyse (const Stereo& output, int rate)
{
    std::vector<Spectrum> spectra;

    for (const auto& channel : output)
        spectra.emplace_back (channel.data(), channel.size(), (double) rate);

    return spectra;
}

// The worse of the two channels' figures.
template <typename Figure>
double worstChannel (const std::vector<Spectrum>& spectra, Figure&& figure)
{
    auto worst = -400.0;

    for (const auto& spectrum : spectra)
        worst = std::max (worst, figure (spectrum));

    return worst;
}

// The measurement itself: a pure sine, in double and rounded to float, reads far below every
// threshold here with both figures, and a second tone 140 dB down, more than an octave away, reads
// as exactly that.
TEST (HostRateNoiseMeasurement, ReadsAPureSineFarDownAndASecondToneAtItsLevel)
{
    for (const int rate : { 44100, 132300, 768000 })
    {
        for (const int hz : { 100, 1000, 7000, 18000 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << hz << " Hz tone");
            const auto other = hz * 3 < 20000 ? hz * 3 : hz / 4;
            const auto n = (size_t) lengthForResolution (rate, 3.0);
            std::vector<double> exact (n), twoTones (n);
            std::vector<float> rounded (n);

            for (size_t i = 0; i < n; ++i)
            {
                const auto index = (long long) i + 98765;
                exact[i] = sine (amplitude, hz, rate, index, 0.3);
                rounded[i] = (float) exact[i];
                twoTones[i] = exact[i] + sine (1.0e-7 * amplitude, other, rate, index);
            }

            const Spectrum ofExact (exact.data(), n, rate), ofRounded (rounded.data(), n, rate), ofTwo (twoTones.data(), n, rate);
            EXPECT_LT (ofExact.besidesToneDb (hz), -220.0);
            EXPECT_LT (ofExact.outsideOctaveDb (hz), -220.0);
            EXPECT_LT (ofRounded.besidesToneDb (hz), -150.0);
            EXPECT_LT (ofRounded.outsideOctaveDb (hz), -150.0);
            EXPECT_NEAR (ofTwo.besidesToneDb (hz), -140.0, 0.01);
            EXPECT_NEAR (ofTwo.outsideOctaveDb (hz), -140.0, 0.01);
            EXPECT_NEAR (ofExact.toneAmplitude (hz), amplitude, 1.0e-9);
        }
    }
}

// Each of the core's converters on its own, set up as the core sets it up at the rate: a block is
// decimated (a copy, as the core decimates the block it then overwrites) and the reduced-rate
// buffer interpolated back untouched. Tones across each section's band up to where it is flat at
// 192 kHz: section B's reaches about 21 kHz there, section A's 6.09 kHz; A's is narrowest at
// 176.4 kHz (to 5.59 kHz), so 5.5 kHz is its top tone at every rate.
TEST (HostRateNoise, EachConverterRoundTripLeavesTheToneAlone)
{
    constexpr double halfPi = juce::MathConstants<double>::halfPi;

    for (const int rate : { 44100, 48000, 88200, 96000, 132300, 176400, 192000, 384000, 768000 })
    {
        ReverbCore core;
        core.prepare ({ (double) rate, (juce::uint32) blockSize, 2 });

        struct Converter
        {
            const char* name;
            RateConverter& converter;
            std::vector<int> tones;
        };

        const Converter converters[] { { "B", *core.converterB, { 1000, 5000, 12000, 18000 } },
                                       { "A", *core.converterA, { 1000, 3000, 5000, 5500 } } };

        for (const auto& c : converters)
        {
            for (const int hz : c.tones)
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, converter " << c.name << ", " << hz << " Hz tone");
                c.converter.reset();
                juce::AudioBuffer<float> copy (2, blockSize);

                // The filters' own transients are gone long before a quarter of a second.
                const auto output = renderSine (rate, hz, halfPi, rate / 4, lengthForResolution (rate, 12.0),
                                                [&] (juce::AudioBuffer<float>& block)
                                                {
                                                    copy.makeCopyOf (block, true);
                                                    c.converter.decimate (juce::dsp::AudioBlock<float> (copy));
                                                    c.converter.interpolate (juce::dsp::AudioBlock<float> (block));
                                                });
                const auto spectra = analyse (output, rate);
                const auto figure = worstChannel (spectra, [hz] (const Spectrum& s) { return s.besidesToneDb (hz); });

                // The tone lies in the pass band: it comes back at its own level, give or take the
                // ripple of the two filters' pass bands (0.5 dB each, up to 1 dB together).
                const auto gainError = worstChannel (spectra, [hz] (const Spectrum& s)
                                                     { return std::abs (juce::Decibels::gainToDecibels (s.toneAmplitude (hz) / amplitude)); });
                std::cout << "[ measured ] " << rate << " Hz, converter " << c.name << " (factor " << c.converter.factor
                          << "), " << hz << " Hz: everything else " << figure << " dB, tone within " << gainError << " dB\n";
                EXPECT_LE (figure, -130.0);
                EXPECT_LE (gainError, 1.5);
            }
        }
    }
}

// The processor with modulation off, fully wet, decay 0.5 s, stereo input, no pre-delay, over a
// steady sine on both channels: what lies more than an octave from the tone, on the worse
// channel, in dB against what lies within an octave of it.
double processorOutsideOctaveDb (int rate, float character, int hz)
{
    Processor p;
    const auto stereo = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (p.setBusesLayout (RobustnessSupport::layout (stereo, stereo)));
    p.prepareToPlay (rate, blockSize);
    RobustnessSupport::setPlain (p, "MIX", 100.0f);
    RobustnessSupport::setPlain (p, "DECAY", Parameters::decaySecondsToValue (0.5f));
    RobustnessSupport::setPlain (p, "IN", 1.0f);
    RobustnessSupport::setPlain (p, "USEMODULATION", 0.0f);
    RobustnessSupport::setPlain (p, "ON", 1.0f);
    RobustnessSupport::setPlain (p, "CHARACTER", character);
    RobustnessSupport::setPlain (p, "PREDELAYMS", 0.0f);

    // After 1.5 s the reverb's answer to the onset lies at least 140 dB below the tone in every
    // case here: that is all a sine that fades out leaves after as long. Bins of 3 Hz keep a
    // 100 Hz tone's main lobe well inside its octave.
    juce::MidiBuffer midi;
    const auto output = renderSine (rate, hz, 0.0, rate * 3 / 2, lengthForResolution (rate, hz < 1000 ? 3.0 : 12.0),
                                    [&] (juce::AudioBuffer<float>& block) { p.processBlock (block, midi); });
    const auto figure = worstChannel (analyse (output, rate), [hz] (const Spectrum& s) { return s.outsideOctaveDb (hz); });
    std::cout << "[ measured ] " << rate << " Hz, CHARACTER " << character << ", " << hz << " Hz: beyond an octave "
              << figure << " dB\n";
    return figure;
}

void expectOnlyTheToneNearby (std::initializer_list<int> rates, std::initializer_list<float> characters,
                              std::initializer_list<int> tones)
{
    for (const int rate : rates)
        for (const float character : characters)
            for (const int hz : tones)
                EXPECT_LE (processorOutsideOctaveDb (rate, character, hz), -100.0)
                    << rate << " Hz, CHARACTER " << character << ", " << hz << " Hz tone";
}

// Tones across the band at the neutral character. Near either section's cut-off they excite the
// sharpest poles of its converter's filters: section A's near 7 kHz, section B's from 12 kHz up
// where its factor is 3 or more.
TEST (HostRateNoise, ProcessorLeavesASteadySineAloneAcrossTheBand)
{
    expectOnlyTheToneNearby ({ 44100, 48000, 96000, 132300, 192000 }, { 0.0f },
                             { 1000, 3000, 5000, 6000, 7000, 12000, 15000, 18000 });
}

// The output shelves at their full boost and cut, up to the highest rate, where their corners are
// the smallest fraction of it.
TEST (HostRateNoise, ProcessorLeavesASteadySineAloneThroughTheShelves)
{
    expectOnlyTheToneNearby ({ 48000, 192000, 768000 }, { -10.0f, 10.0f }, { 100, 1000, 7000 });
}
} // namespace
