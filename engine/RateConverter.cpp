#include "engine/RateConverter.h"

#include <algorithm>

namespace
{
constexpr float chainACoefficients[] = { 0.0358327888f, 0.272040129f, 0.572057188f, 0.827124774f };
constexpr float chainBCoefficients[] = { 0.13409014f, 0.42432487f, 0.706292152f, 0.941503108f };

// Cut-off as a fraction of the reduced rate: 20750 Hz at 44100 Hz.
constexpr float cutoffRatio = 0.47052154f;

// Both filters serve a block of at most two channels.
constexpr int maxChannels = 2;

// Allocates one section per coefficient.
template <size_t N>
std::unique_ptr<juce::OwnedArray<HalfbandAllpass>> makeChain (const float (&coefficients)[N])
{
    auto chain = std::make_unique<juce::OwnedArray<HalfbandAllpass>>();

    for (auto c : coefficients)
        chain->add (new HalfbandAllpass (c));

    return chain;
}

// Allocates one stage per channel.
std::unique_ptr<juce::OwnedArray<HalfbandStage>> makeStages()
{
    auto stages = std::make_unique<juce::OwnedArray<HalfbandStage>>();

    for (int ch = 0; ch < maxChannels; ++ch)
        stages->add (new HalfbandStage());

    return stages;
}

float runChain (juce::OwnedArray<HalfbandAllpass>& chain, float u) noexcept
{
    for (auto* section : chain)
        u = section->processSample (u);

    return u;
}

// Filters the first channels of the block in place: with the half-band stages, or with the pair's
// cascades (both channels at once).
void filterChannels (juce::dsp::AudioBlock<float>& block, bool halfbands, juce::OwnedArray<HalfbandStage>& stages,
                     FilterCascadePair& pair) noexcept
{
    const auto n = (int) block.getNumSamples();
    const auto numChannels = std::min ((int) block.getNumChannels(), maxChannels);
    float* channels[maxChannels] {};

    for (int ch = 0; ch < numChannels; ++ch)
        channels[ch] = block.getChannelPointer ((size_t) ch);

    if (halfbands)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            stages.getUnchecked (ch)->process (channels[ch], n);
    }
    else
    {
        pair.process (channels, numChannels, n);
    }
}
} // namespace

HalfbandStage::HalfbandStage()
    : chainA (makeChain (chainACoefficients)),
      chainB (makeChain (chainBCoefficients))
{
}

void HalfbandStage::process (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i];
        const auto a = runChain (*chainA, x);
        const auto y = (a + previousB) * 0.5f;
        previousB = runChain (*chainB, x);
        samples[i] = y;
    }
}

void HalfbandStage::reset() noexcept
{
    for (auto* section : *chainA)
        section->reset();

    for (auto* section : *chainB)
        section->reset();

    previousB = 0.0f;
}

RateConverter::RateConverter (bool shouldUseHalfband)
    : useHalfband (shouldUseHalfband),
      decimationHalfbands (makeStages()),
      interpolationHalfbands (makeStages())
{
}

void RateConverter::setFactor (int newFactor)
{
    // A factor below 1 would divide by zero in the sample grid.
    jassert (newFactor >= 1);
    factor = std::max (1, newFactor);
    updateFilters();
}

void RateConverter::updateFilters()
{
    const auto cutoff = sampleRate / (float) factor * cutoffRatio;

    auto& decimationSpec = decimationFilters.spec;
    decimationSpec.type = FilterCascadeSpec::chebyshev1Lowpass;
    decimationSpec.frequency = cutoff;
    decimationSpec.transitionWidth = 0.015f;
    decimationSpec.stopbandDb = -100.0f;
    decimationFilters.design();

    auto& interpolationSpec = interpolationFilters.spec;
    interpolationSpec.type = FilterCascadeSpec::ellipticLowpass;
    interpolationSpec.frequency = cutoff;
    interpolationSpec.transitionWidth = 0.015f;
    interpolationSpec.stopbandDb = -154.0f;
    interpolationFilters.design();
}

void RateConverter::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;
    // Allocates the reduced-rate buffer.
    buffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize, false, false, false);

    // The cascades learn the new rate before the new cut-off is designed, so no design ever sees a
    // cut-off past the old rate's Nyquist frequency; the prepare below designs the same sections again.
    for (auto* pair : { &decimationFilters, &interpolationFilters })
        for (auto* cascade : pair->cascades)
            cascade->sampleRate = sampleRate;

    updateFilters();
    decimationFilters.prepare (spec.sampleRate);
    interpolationFilters.prepare (spec.sampleRate);
}

void RateConverter::reset() noexcept
{
    phase = 0;
    decimationFilters.reset();
    interpolationFilters.reset();

    for (auto* stage : *decimationHalfbands)
        stage->reset();

    for (auto* stage : *interpolationHalfbands)
        stage->reset();

    buffer.clear();
}

int RateConverter::firstKeptIndex() const noexcept
{
    const auto rem = phase % factor;
    return rem == 0 ? 0 : factor - rem;
}

int RateConverter::decimate (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto n = (int) block.getNumSamples();
    const auto numChannels = (int) block.getNumChannels();
    const auto bufferChannels = std::min (numChannels, buffer.getNumChannels());
    jassert (numChannels <= buffer.getNumChannels() && numChannels <= maxChannels);

    if (factor < 2)
    {
        const auto count = std::min (n, buffer.getNumSamples());

        for (int ch = 0; ch < bufferChannels; ++ch)
            juce::FloatVectorOperations::copy (buffer.getWritePointer (ch), block.getChannelPointer ((size_t) ch), count);

        return n;
    }

    jassert (n <= buffer.getNumSamples());
    filterChannels (block, usesHalfbands(), *decimationHalfbands, decimationFilters);

    const auto offset = firstKeptIndex();
    const auto gain = (float) factor;
    int kept = 0;

    for (int idx = offset; idx < n; idx += factor)
        ++kept;

    for (int ch = 0; ch < bufferChannels; ++ch)
    {
        const auto* in = block.getChannelPointer ((size_t) ch);
        auto* out = buffer.getWritePointer (ch);

        for (int m = 0; m < kept; ++m)
            out[m] = in[offset + m * factor] * gain;
    }

    return kept;
}

void RateConverter::interpolate (juce::dsp::AudioBlock<float> block) noexcept
{
    const auto n = (int) block.getNumSamples();
    const auto numChannels = (int) block.getNumChannels();
    const auto bufferChannels = std::min (numChannels, buffer.getNumChannels());
    jassert (numChannels <= buffer.getNumChannels() && numChannels <= maxChannels);

    if (factor < 2)
    {
        const auto count = std::min (n, buffer.getNumSamples());

        for (int ch = 0; ch < bufferChannels; ++ch)
            juce::FloatVectorOperations::copy (block.getChannelPointer ((size_t) ch), buffer.getReadPointer (ch), count);
    }
    else
    {
        jassert (n <= buffer.getNumSamples());

        for (int ch = 0; ch < numChannels; ++ch)
            juce::FloatVectorOperations::fill (block.getChannelPointer ((size_t) ch), 0.0f, n);

        const auto offset = firstKeptIndex();

        for (int ch = 0; ch < bufferChannels; ++ch)
        {
            auto* out = block.getChannelPointer ((size_t) ch);
            const auto* in = buffer.getReadPointer (ch);

            for (int j = 0; offset + j * factor < n; ++j)
                out[offset + j * factor] = in[j];
        }

        filterChannels (block, usesHalfbands(), *interpolationHalfbands, interpolationFilters);
    }

    phase += n % factor;

    if (phase >= factor)
        phase -= factor;
}
