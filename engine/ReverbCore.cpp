/*
 * Runs two reverb sections in parallel on one input, each at its own integer fraction of the host
 * rate, and sums their outputs. Preparation derives the factors first, since converters and
 * sections are both sized from them. Per block, control passes from decimation through the
 * sections, which work in place in the converters' buffers, to interpolation into two host-rate
 * buffers and the final sum.
 */
#include "engine/ReverbCore.h"

#include <cmath>

void prepareTankUnit (TankA& unit, const juce::dsp::ProcessSpec& sectionSpec)
{
    unit.prepare ((float) sectionSpec.sampleRate, sectionSpec, sectionSpec.maximumBlockSize);
}

void prepareTankUnit (TankB& unit, const juce::dsp::ProcessSpec& sectionSpec)
{
    unit.prepare (sectionSpec);
}

ReverbCore::ReverbCore()
    : sectionB (std::make_unique<ReverbSection<TankB>>()),
      sectionA (std::make_unique<ReverbSection<TankA>>())
{
    // The converters are built after both sections.
    converterB = std::make_unique<RateConverter> (true);
    converterA = std::make_unique<RateConverter> (false);

    // Each converter's factor at 176.4 and 192 kHz (F = 4): at larger factors the sections hear the
    // band they hear there.
    converterB->fullWidthFactor = 4 * baseFactorB;
    converterA->fullWidthFactor = 4 * baseFactorA;
}

// Declaration order releases section A, section B, converter A, converter B, then the buffers.
ReverbCore::~ReverbCore() = default;

namespace
{
juce::dsp::ProcessSpec sectionSpecFor (const juce::dsp::ProcessSpec& spec, int32_t factor)
{
    // A running phase can yield one sample more than the whole quotient, so the size has headroom:
    // 512 samples at factor 3 give 170 + 6 = 176, while at most 171 arrive.
    return { spec.sampleRate / (double) factor,
             spec.maximumBlockSize / (juce::uint32) factor + 2 * (juce::uint32) factor,
             spec.numChannels };
}
}

void ReverbCore::prepare (const juce::dsp::ProcessSpec& spec)
{
    // 48 kHz gives 1, 96 kHz gives 2 and 192 kHz gives 4; below 44.1 kHz it is 0, and the lower
    // bound of 1 then runs both sections at the host rate.
    const auto f = std::floor ((float) spec.sampleRate / 44100.0f);
    factorB = (int32_t) juce::jmax (1.0f, (float) baseFactorB * f);
    factorA = (int32_t) juce::jmax (1.0f, (float) baseFactorA * f);

    converterB->setFactor (factorB);
    converterA->setFactor (factorA);
    converterB->prepare (spec);
    converterA->prepare (spec);

    sectionB->prepare (sectionSpecFor (spec, factorB));
    sectionA->prepare (sectionSpecFor (spec, factorA));

    outputB.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    outputA.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
}

void ReverbCore::reset()
{
    converterB->reset();
    converterA->reset();
    sectionB->reset();
    sectionA->reset();
    outputB.clear();
    outputA.clear();
}

void ReverbCore::process (juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto n = block.getNumSamples();

    // Decimation filters the block in place, so the second converter receives what the first left;
    // the smaller factor, with its wider band, goes first.
    const auto nB = converterB->decimate (block);
    const auto nA = converterA->decimate (block);

    sectionB->process (converterB->buffer, nB);
    sectionA->process (converterA->buffer, nA);

    // The block may not exceed the prepared maximum, which is the length of these buffers.
    converterB->interpolate (juce::dsp::AudioBlock<float> (outputB).getSubBlock (0, n));
    converterA->interpolate (juce::dsp::AudioBlock<float> (outputA).getSubBlock (0, n));

    const auto channels = juce::jmin (block.getNumChannels(), (size_t) outputB.getNumChannels());

    // Overwrites the block, so none of the filtered input remains in these channels.
    for (size_t ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::add (block.getChannelPointer (ch), outputB.getReadPointer ((int) ch),
                                          outputA.getReadPointer ((int) ch), (int) n);
}
