#include "engine/RateConverter.h"

#include "engine/Float4.h"
#include "engine/IirSectionPipeline.h"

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

#if ORVAMO_HAS_FLOAT4
// The half-band stages of one or two channels as pipelines: element q of a chain's vectors is
// section q of that chain and works one sample behind section q - 1, taking the output that
// section q - 1 produced in the previous step. One step advances all eight sections of every
// channel; each section still takes its samples in order, with the arithmetic of
// HalfbandAllpass::processSample, and each output sample combines the chains as the stage does.
template <size_t numChannels>
class HalfbandPipeline
{
public:
    static constexpr int length = 4;

    static bool fits (const HalfbandStage& stage) noexcept
    {
        return stage.chainA->size() == length && stage.chainB->size() == length;
    }

    HalfbandPipeline (HalfbandStage* const* stagesToRun, float* const* channelsToRun) noexcept
    {
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            stages[ch] = stagesToRun[ch];
            channels[ch] = channelsToRun[ch];
            load (chains[ch][0], *stages[ch]->chainA);
            load (chains[ch][1], *stages[ch]->chainB);
            previousB[ch] = stages[ch]->previousB;
        }
    }

    void run (int numSamples) noexcept
    {
        runPipelineSteps (numSamples, length - 1,
                          [this] (int i) noexcept { fullStep (i); },
                          [this, numSamples] (int from, int to) noexcept { partialSteps (from, to, numSamples); });

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            store (chains[ch][0], *stages[ch]->chainA);
            store (chains[ch][1], *stages[ch]->chainB);
            stages[ch]->previousB = previousB[ch];
        }
    }

private:
    struct Chain
    {
        Float4 c, x0, x1, x2, y0, y1, y2;
    };

    static void load (Chain& chain, juce::OwnedArray<HalfbandAllpass>& sections) noexcept
    {
        for (int q = 0; q < length; ++q)
        {
            const auto& s = *sections.getUnchecked (q);
            chain.c[q] = s.coefficient;
            chain.x0[q] = s.x0;
            chain.x1[q] = s.x1;
            chain.x2[q] = s.x2;
            chain.y0[q] = s.y0;
            chain.y1[q] = s.y1;
            chain.y2[q] = s.y2;
        }
    }

    static void store (const Chain& chain, juce::OwnedArray<HalfbandAllpass>& sections) noexcept
    {
        for (int q = 0; q < length; ++q)
        {
            auto& s = *sections.getUnchecked (q);
            s.x0 = chain.x0[q];
            s.x1 = chain.x1[q];
            s.x2 = chain.x2[q];
            s.y0 = chain.y0[q];
            s.y1 = chain.y1[q];
            s.y2 = chain.y2[q];
        }
    }

    static void advance (Chain& chain, Float4 u) noexcept
    {
        chain.x2 = chain.x1;
        chain.x1 = chain.x0;
        chain.x0 = u;
        chain.y2 = chain.y1;
        chain.y1 = chain.y0;
        chain.y0 = (u - chain.y2) * chain.c + chain.x2;
    }

    // Step i with every section active: section q filters sample i - q.
    void fullStep (int i) noexcept
    {
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = channels[ch];
            auto& a = chains[ch][0];
            auto& b = chains[ch][1];
            const Float4 input { samples[i], 0.0f, 0.0f, 0.0f };
            advance (a, __builtin_shufflevector (a.y0, input, 4, 0, 1, 2));
            advance (b, __builtin_shufflevector (b.y0, input, 4, 0, 1, 2));
            samples[i - (length - 1)] = (a.y0[length - 1] + previousB[ch]) * 0.5f;
            previousB[ch] = b.y0[length - 1];
        }
    }

    static void advanceSection (Chain& chain, int q, float u) noexcept
    {
        chain.x2[q] = chain.x1[q];
        chain.x1[q] = chain.x0[q];
        chain.x0[q] = u;
        chain.y2[q] = chain.y1[q];
        chain.y1[q] = chain.y0[q];
        chain.y0[q] = (u - chain.y2[q]) * chain.c[q] + chain.x2[q];
    }

    // Steps near the ends of the block, section by section: a section whose sample lies outside
    // the block leaves its state alone. The sections go from the last to the first, so each reads
    // its predecessor's output of the previous step.
    void partialSteps (int from, int to, int numSamples) noexcept
    {
        for (int i = from; i < to; ++i)
        {
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                auto* samples = channels[ch];
                auto& a = chains[ch][0];
                auto& b = chains[ch][1];

                for (int q = length - 1; q >= 0; --q)
                {
                    if (i - q < 0 || i - q >= numSamples)
                        continue;

                    advanceSection (a, q, q == 0 ? samples[i] : a.y0[q - 1]);
                    advanceSection (b, q, q == 0 ? samples[i] : b.y0[q - 1]);

                    if (q == length - 1)
                    {
                        samples[i - q] = (a.y0[q] + previousB[ch]) * 0.5f;
                        previousB[ch] = b.y0[q];
                    }
                }
            }
        }
    }

    HalfbandStage* stages[numChannels] {};
    float* channels[numChannels] {};
    Chain chains[numChannels][2];
    float previousB[numChannels] {};
};
#endif

// Runs the first numChannels stages over their channels; both channels side by side where the
// compiler offers vectors.
void runHalfbands (HalfbandStage* const* stages, float* const* channels, int numChannels, int numSamples) noexcept
{
   #if ORVAMO_HAS_FLOAT4
    if (numChannels == 2 && HalfbandPipeline<2>::fits (*stages[0]) && HalfbandPipeline<2>::fits (*stages[1]))
    {
        HalfbandPipeline<2> (stages, channels).run (numSamples);
        return;
    }
   #endif

    for (int ch = 0; ch < numChannels; ++ch)
        stages[ch]->process (channels[ch], numSamples);
}

} // namespace

HalfbandStage::HalfbandStage()
    : chainA (makeChain (chainACoefficients)),
      chainB (makeChain (chainBCoefficients))
{
}

void HalfbandStage::process (float* samples, int numSamples) noexcept
{
   #if ORVAMO_HAS_FLOAT4
    if (HalfbandPipeline<1>::fits (*this))
    {
        auto* self = this;
        HalfbandPipeline<1> (&self, &samples).run (numSamples);
        return;
    }
   #endif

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

void PreciseLowpass::design (const FilterCascadeSpec& spec, double sampleRate)
{
    using Design = juce::dsp::FilterDesign<double>;
    const auto list = spec.type == FilterCascadeSpec::ellipticLowpass
                          ? Design::designIIRLowpassHighOrderEllipticMethod (spec.frequency, sampleRate, spec.transitionWidth,
                                                                            spec.passbandDb, spec.stopbandDb)
                          : Design::designIIRLowpassHighOrderChebyshev1Method (spec.frequency, sampleRate, spec.transitionWidth,
                                                                              spec.passbandDb, spec.stopbandDb);

    while (sections.size() < list.size())
        sections.add (new IirSection<double>()); // allocates a pass-through section

    if (sections.size() > list.size())
        sections.removeRange (list.size(), sections.size() - list.size());

    for (int k = 0; k < list.size(); ++k)
        sections.getUnchecked (k)->setCoefficients (list.getObjectPointerUnchecked (k));
}

void PreciseLowpass::reset() noexcept
{
    for (auto* section : sections)
        section->reset();
}

void PreciseLowpass::process (float* samples, int numSamples) noexcept
{
    runSectionsInDouble (sections.getRawDataPointer(), sections.size(), &samples, 1, numSamples);
}

void PreciseLowpass::process (PreciseLowpass& left, PreciseLowpass& right, float* leftSamples, float* rightSamples,
                              int numSamples) noexcept
{
    const auto numSections = left.sections.size();

    // Both channels share one design; a run longer than the lanes take goes channel by channel.
    if (right.sections.size() != numSections || numSections > DoubleLanes::maxSections)
    {
        left.process (leftSamples, numSamples);
        right.process (rightSamples, numSamples);
        return;
    }

    IirSection<double>* both[DoubleLanes::maxChannels * DoubleLanes::maxSections] {};
    float* const channels[] { leftSamples, rightSamples };

    for (int q = 0; q < numSections; ++q)
    {
        both[q] = left.sections.getUnchecked (q);
        both[numSections + q] = right.sections.getUnchecked (q);
    }

    runSectionsInDouble (both, numSections, channels, 2, numSamples);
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

    // A width of 0.015 of the host rate is 0.015 times the factor in units of the reduced rate, so
    // beyond fullWidthFactor it would eat into the section's band until the pass-band edge fell
    // below 0 Hz (section A from 926.1 kHz). There the width keeps the share of the reduced rate it
    // has at fullWidthFactor, and the decimation asks 8 dB more of its stop band: at fullWidthFactor
    // the prewarping steepens the response beyond the band edge, which a cut-off lower in the host
    // band loses (without the 8 dB the aliases that land in the band came up to 3.5 dB higher).
    const auto width = narrowsTransition() ? 0.015f * (float) fullWidthFactor / (float) factor : 0.015f;

    auto& decimationSpec = decimationFilters.spec;
    decimationSpec.type = FilterCascadeSpec::chebyshev1Lowpass;
    decimationSpec.frequency = cutoff;
    decimationSpec.transitionWidth = width;
    decimationSpec.stopbandDb = narrowsTransition() ? -108.0f : -100.0f;
    decimationFilters.design();

    auto& interpolationSpec = interpolationFilters.spec;
    interpolationSpec.type = FilterCascadeSpec::ellipticLowpass;
    interpolationSpec.frequency = cutoff;
    interpolationSpec.transitionWidth = width;
    interpolationSpec.stopbandDb = -154.0f;
    interpolationFilters.design();

    designPreciseFilters();
}

void RateConverter::designPreciseFilters()
{
    if (! usesPreciseFilters())
        return;

    for (int ch = 0; ch < maxChannels; ++ch)
    {
        preciseDecimation[ch].design (decimationFilters.spec, (double) sampleRate);
        preciseInterpolation[ch].design (interpolationFilters.spec, (double) sampleRate);
    }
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

    for (auto& lowpass : preciseDecimation)
        lowpass.reset();

    for (auto& lowpass : preciseInterpolation)
        lowpass.reset();
}

void RateConverter::reset() noexcept
{
    phase = 0;
    decimationFilters.reset();
    interpolationFilters.reset();

    for (auto& lowpass : preciseDecimation)
        lowpass.reset();

    for (auto& lowpass : preciseInterpolation)
        lowpass.reset();

    for (auto* stage : *decimationHalfbands)
        stage->reset();

    for (auto* stage : *interpolationHalfbands)
        stage->reset();

    buffer.clear();
}

// Filters the first channels of the block in place, with the half-band stages or the
// double-precision low-passes (both channels at once); only factors from 2 up filter.
void RateConverter::filter (juce::dsp::AudioBlock<float>& block, juce::OwnedArray<HalfbandStage>& stages,
                            PreciseLowpass (&precise)[2]) noexcept
{
    const auto n = (int) block.getNumSamples();
    const auto numChannels = std::min ((int) block.getNumChannels(), maxChannels);
    float* channels[maxChannels] {};

    for (int ch = 0; ch < numChannels; ++ch)
        channels[ch] = block.getChannelPointer ((size_t) ch);

    if (usesHalfbands())
    {
        HalfbandStage* const both[] { stages.getUnchecked (0), stages.getUnchecked (1) };
        runHalfbands (both, channels, numChannels, n);
    }
    else if (numChannels == 2)
    {
        PreciseLowpass::process (precise[0], precise[1], channels[0], channels[1], n);
    }
    else if (numChannels == 1)
    {
        precise[0].process (channels[0], n);
    }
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
    filter (block, *decimationHalfbands, preciseDecimation);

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

        filter (block, *interpolationHalfbands, preciseInterpolation);
    }

    phase += n % factor;

    if (phase >= factor)
        phase -= factor;
}
