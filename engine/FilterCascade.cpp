#include "engine/FilterCascade.h"

#include "engine/IirSectionPipeline.h"

#include <algorithm>
#include <cmath>

namespace
{
using Design = juce::dsp::FilterDesign<float>;
using CoefficientList = juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<float>>;

// JUCE's designs of types 0 to 2; allocates the coefficient objects of every section.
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
        default:
            return {};
    }
}

int butterworthSectionCount (int order) noexcept
{
    return order < 1 ? 0 : order / 2 + order % 2;
}

// JUCE's designIIRLowpassHighOrderButterworthMethod and designIIRHighpassHighOrderButterworthMethod,
// value for value and in their order, written into the sections' own coefficients: the first-order
// section of an odd order first, then the biquads with their Q computed in double precision.
void designButterworthInPlace (SectionList& sections, bool lowpass, float frequency, double rate, int order) noexcept
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;
    constexpr auto pi = juce::MathConstants<double>::pi;
    int k = 0;

    if (order % 2 == 1)
    {
        sections.getUnchecked (k++)->setCoefficients (lowpass ? Coefficients::makeFirstOrderLowPass (rate, frequency)
                                                              : Coefficients::makeFirstOrderHighPass (rate, frequency));

        for (int i = 0; i < order / 2; ++i)
        {
            const auto q = static_cast<float> (1.0 / (2.0 * std::cos ((i + 1.0) * pi / order)));
            sections.getUnchecked (k++)->setCoefficients (lowpass ? Coefficients::makeLowPass (rate, frequency, q)
                                                                  : Coefficients::makeHighPass (rate, frequency, q));
        }
    }
    else
    {
        for (int i = 0; i < order / 2; ++i)
        {
            const auto q = static_cast<float> (1.0 / (2.0 * std::cos ((2.0 * i + 1.0) * pi / (order * 2.0))));
            sections.getUnchecked (k++)->setCoefficients (lowpass ? Coefficients::makeLowPass (rate, frequency, q)
                                                                  : Coefficients::makeHighPass (rate, frequency, q));
        }
    }
}

// Runs numChannels cascades of the same section orders over their channels, section by section:
// runs of first- and second-order sections through a pipeline where the compiler offers vectors,
// any other section on its own.
template <size_t numChannels>
void runCascades (FilterCascade* const* cascades, float* const* channels, int numSamples) noexcept
{
    constexpr int maxRun = 8; // the longest run that one pipeline takes
    const auto numSections = cascades[0]->numSections;
    int k = 0;

    while (k < numSections)
    {
        int run = 0;

        while (ORVAMO_HAS_FLOAT4 && run < maxRun && k + run < numSections
               && (cascades[0]->filters.getUnchecked (k + run)->getOrder() == 1
                   || cascades[0]->filters.getUnchecked (k + run)->getOrder() == 2))
            ++run;

        if (run == 0)
        {
            for (size_t ch = 0; ch < numChannels; ++ch)
                cascades[ch]->filters.getUnchecked (k)->process (channels[ch], numSamples);

            ++k;
            continue;
        }

       #if ORVAMO_HAS_FLOAT4
        IirSection<float>* sections[numChannels * (size_t) maxRun];
        size_t index = 0;

        for (size_t ch = 0; ch < numChannels; ++ch)
            for (int q = 0; q < run; ++q)
                sections[index++] = cascades[ch]->filters.getUnchecked (k + q);

        runSectionPipeline<numChannels> (sections, run, channels, numSamples);
       #endif
        k += run;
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

void SectionList::reserve (int count)
{
    while ((int) owned.size() < count)
    {
        owned.push_back (std::make_unique<Section>()); // a pass-through section
        pointers.push_back (owned.back().get());
    }
}

void SectionList::resize (int count)
{
    count = std::max (0, count);
    reserve (count);

    // A kept section starts again from silence, as a new one would.
    for (int k = numInUse; k < count; ++k)
        pointers[(size_t) k]->reset();

    numInUse = count;
}

FilterCascade::FilterCascade()
{
    // Allocates one pass-through section.
    filters.resize (1);
}

void FilterCascade::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    reset();
    filters.reserve (butterworthSectionCount (reservedButterworthOrder));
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

    // A section whose order changes clears its state here rather than on its next sample. Only an
    // order that changes and changes back before the next sample differs: the state is then
    // cleared, not kept.
    if (spec.type == FilterCascadeSpec::butterworthLowpass || spec.type == FilterCascadeSpec::butterworthHighpass)
    {
        // An order below 1 means no sections; JUCE would return none too, but asserts first.
        numSections = butterworthSectionCount (spec.order);
        filters.resize (numSections);

        if (numSections == 0)
            return;

        // The tank units ask for fixed corners at whatever rate the host runs; at or above the
        // Nyquist frequency the prewarped design puts its poles outside the unit circle, so the
        // corner stays below 0.48 of the rate, as the units' shelves do.
        const auto corner = std::min (spec.frequency, 0.48f * sampleRate);
        designButterworthInPlace (filters, spec.type == FilterCascadeSpec::butterworthLowpass, corner,
                                  (double) sampleRate, spec.order);
        return;
    }

    auto sections = designSections (spec, sampleRate);
    numSections = sections.size();
    filters.resize (numSections);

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
