#include "engine/FilterCascade.h"

#include <algorithm>

namespace
{
using Design = juce::dsp::FilterDesign<float>;
using CoefficientList = juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<float>>;

// Allocates the coefficient objects of every section.
CoefficientList designSections (const FilterCascadeSpec& spec, float sampleRate)
{
    const auto rate = (double) sampleRate;

    switch (spec.type)
    {
        case FilterCascadeSpec::chebyshev1Lowpass:
            return Design::designIIRLowpassHighOrderChebyshev1Method (spec.frequency, rate, spec.transitionWidth,
                                                                     spec.passbandDb, spec.stopbandDb);
        case FilterCascadeSpec::chebyshev2Lowpass:
            return Design::designIIRLowpassHighOrderChebyshev2Method (spec.frequency, rate, spec.transitionWidth,
                                                                     spec.passbandDb, spec.stopbandDb);
        case FilterCascadeSpec::ellipticLowpass:
            return Design::designIIRLowpassHighOrderEllipticMethod (spec.frequency, rate, spec.transitionWidth,
                                                                   spec.passbandDb, spec.stopbandDb);
        case FilterCascadeSpec::butterworthLowpass:
        case FilterCascadeSpec::butterworthHighpass:
            // An order below 1 means no sections; JUCE would return none too, but asserts first.
            if (spec.order < 1)
                return {};

            return spec.type == FilterCascadeSpec::butterworthLowpass
                       ? Design::designIIRLowpassHighOrderButterworthMethod (spec.frequency, rate, spec.order)
                       : Design::designIIRHighpassHighOrderButterworthMethod (spec.frequency, rate, spec.order);
        default:
            return {};
    }
}

// Second-order sections run side by side over one block, so that their recursions overlap instead of
// waiting on each other. Lane l filters channel l / depth with section l: for every channel, `depth`
// consecutive sections of its cascade, section d one sample behind section d - 1, so each reads a
// sample its predecessor finished in an earlier step. Every section still sees its samples in order
// and does the arithmetic of IirSection::processSample on each.
template <size_t numChannels, size_t depth>
void runSecondOrderSections (IirSection<float>* const* sections, float* const* channels, int numSamples) noexcept
{
    constexpr size_t lanes = numChannels * depth;
    float b0[lanes], b1[lanes], b2[lanes], a1[lanes], a2[lanes], s0[lanes], s1[lanes];
    float* samples[lanes];
    int lag[lanes];

    for (size_t l = 0; l < lanes; ++l)
    {
        const auto& section = *sections[l];
        b0[l] = section.c[0];
        b1[l] = section.c[1];
        b2[l] = section.c[2];
        a1[l] = section.c[3];
        a2[l] = section.c[4];
        s0[l] = section.state[0];
        s1[l] = section.state[1];
        samples[l] = channels[l / depth];
        lag[l] = (int) (l % depth);
    }

    // Step i of lane l: its section's sample i - lag[l].
    const auto step = [&] (size_t l, int i) noexcept
    {
        auto& sample = samples[l][i - lag[l]];
        const auto x = sample;
        const auto y = (b0[l] * x) + s0[l];
        s0[l] = (b1[l] * x) - (a1[l] * y) + s1[l];
        s1[l] = (b2[l] * x) - (a2[l] * y);
        sample = y;
    };

    // Steps near the ends of the block, where some lanes have no sample.
    const auto partialSteps = [&] (int from, int to) noexcept
    {
        for (int i = from; i < to; ++i)
            for (size_t l = 0; l < lanes; ++l)
                if (i - lag[l] >= 0 && i - lag[l] < numSamples)
                    step (l, i);
    };

    constexpr auto maxLag = (int) depth - 1;
    const auto numSteps = numSamples + maxLag;

    if (numSamples <= maxLag)
    {
        partialSteps (0, numSteps);
    }
    else
    {
        partialSteps (0, maxLag);

        for (int i = maxLag; i < numSamples; ++i)
            for (size_t l = 0; l < lanes; ++l)
                step (l, i);

        partialSteps (numSamples, numSteps);
    }

    for (size_t l = 0; l < lanes; ++l)
    {
        sections[l]->state[0] = s0[l];
        sections[l]->state[1] = s1[l];
    }
}

// Runs numChannels cascades of the same section orders over their channels, section by section.
template <size_t numChannels>
void runCascades (FilterCascade* const* cascades, float* const* channels, int numSamples) noexcept
{
    constexpr int depth = 3;
    const auto numSections = cascades[0]->numSections;

    const auto isSecondOrder = [&] (int k) noexcept
    {
        return cascades[0]->filters.getUnchecked (k)->getOrder() == 2;
    };

    IirSection<float>* sections[numChannels * (size_t) depth];
    int k = 0;

    while (k < numSections)
    {
        int run = 0;

        while (run < depth && k + run < numSections && isSecondOrder (k + run))
            ++run;

        const auto count = run == depth ? depth : 1;
        size_t lane = 0;

        for (size_t ch = 0; ch < numChannels; ++ch)
            for (int d = 0; d < count; ++d)
                sections[lane++] = cascades[ch]->filters.getUnchecked (k + d);

        if (run == depth)
            runSecondOrderSections<numChannels, (size_t) depth> (sections, channels, numSamples);
        else if (run > 0)
            runSecondOrderSections<numChannels, 1> (sections, channels, numSamples);
        else
            for (size_t ch = 0; ch < numChannels; ++ch)
                sections[ch]->process (channels[ch], numSamples);

        k += count;
    }
}

bool haveSameSectionOrders (const FilterCascade& a, const FilterCascade& b) noexcept
{
    if (a.numSections != b.numSections)
        return false;

    for (int k = 0; k < a.numSections; ++k)
        if (a.filters.getUnchecked (k)->getOrder() != b.filters.getUnchecked (k)->getOrder())
            return false;

    return true;
}
} // namespace

FilterCascade::FilterCascade()
{
    // Allocates one pass-through section.
    filters.add (new IirSection<float>());
}

void FilterCascade::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    reset();
    design();
}

void FilterCascade::reset() noexcept
{
    for (auto* filter : filters)
        filter->reset();
}

void FilterCascade::design()
{
    if (spec.type < FilterCascadeSpec::chebyshev1Lowpass || spec.type > FilterCascadeSpec::butterworthHighpass)
        return;

    auto sections = designSections (spec, sampleRate);
    numSections = sections.size();

    while (filters.size() < numSections)
        filters.add (new IirSection<float>()); // allocates a pass-through section

    if (filters.size() > numSections)
        filters.removeRange (numSections, filters.size() - numSections);

    // A section whose order changes clears its state here rather than on its next sample. Only an
    // order that changes and changes back before the next sample differs: the state is then
    // cleared, not kept.
    for (int k = 0; k < numSections; ++k)
        filters.getUnchecked (k)->setCoefficients (sections.getObjectPointerUnchecked (k));
}

void FilterCascade::process (float* samples, int numSamples) noexcept
{
    auto* self = this;
    runCascades<1> (&self, &samples, numSamples);
}

FilterCascadePair::FilterCascadePair()
{
    // Allocates both cascades.
    cascades.add (new FilterCascade());
    cascades.add (new FilterCascade());

    spec = FilterCascadeSpec {};
    design();
}

void FilterCascadePair::design()
{
    for (auto* cascade : cascades)
    {
        cascade->spec = spec;
        cascade->design();
    }
}

void FilterCascadePair::prepare (double newSampleRate)
{
    for (auto* cascade : cascades)
        cascade->prepare (newSampleRate);
}

void FilterCascadePair::reset() noexcept
{
    for (auto* cascade : cascades)
        cascade->reset();
}

void FilterCascadePair::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    auto* left = cascades.getUnchecked (0);
    auto* right = cascades.getUnchecked (1);

    if (numChannels >= 2 && haveSameSectionOrders (*left, *right))
    {
        FilterCascade* const both[] { left, right };
        runCascades<2> (both, channels, numSamples);
        return;
    }

    for (int ch = 0; ch < std::min (numChannels, 2); ++ch)
        cascades.getUnchecked (ch)->process (channels[ch], numSamples);
}
