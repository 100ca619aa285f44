#include "engine/FilterCascade.h"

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
} // namespace

FilterCascade::FilterCascade()
{
    // Allocates one pass-through section.
    filters.add (new juce::dsp::IIR::Filter<float>());
}

void FilterCascade::prepare (double newSampleRate)
{
    sampleRate = (float) newSampleRate;
    reset();
    design();
}

void FilterCascade::reset() noexcept
{
    // The sections' orders always match their coefficients here (design keeps them in step),
    // so these resets only clear state and never reallocate it.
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
        filters.add (new juce::dsp::IIR::Filter<float>()); // allocates a pass-through section

    if (filters.size() > numSections)
        filters.removeRange (numSections, filters.size() - numSections);

    for (int k = 0; k < numSections; ++k)
    {
        auto& filter = *filters.getUnchecked (k);
        const auto previousOrder = filter.coefficients->getFilterOrder();
        filter.coefficients = sections.getObjectPointerUnchecked (k);

        // A section whose order changed would clear and reallocate its state on its next sample;
        // doing it here keeps that allocation off the per-sample path. Only an order that changes and
        // changes back before the next sample differs: the state is then cleared, not kept.
        if (filter.coefficients->getFilterOrder() != previousOrder)
            filter.reset();
    }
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
