#include "engine/FilterCascade.h"

#include "engine/Float4.h"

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

#if ORVAMO_HAS_FLOAT4
// A run of up to 8 second-order sections per channel as a pipeline: lane q of a channel (vector q / 4,
// element q % 4) is section q of the run and works one sample behind lane q - 1, taking the output
// that lane q - 1 produced in the previous step. One step thus advances every section of the run
// on every channel at once, and the recursions overlap instead of waiting on each other; each
// section still takes its samples in order, with the arithmetic of IirSection::processSample.
// Lanes past the run have zero coefficients, and their results are never used.
template <size_t numChannels, size_t numVectors>
class SectionPipeline
{
public:
    static constexpr int maxSections = 4 * (int) numVectors;

    SectionPipeline (IirSection<float>* const* runSections, int runLength, float* const* runChannels) noexcept
        : sections (runSections), length (runLength)
    {
        jassert (runLength >= 1 && runLength <= maxSections);

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            channels[ch] = runChannels[ch];

            for (int q = 0; q < maxSections; ++q)
            {
                auto& lane = lanes[ch][(size_t) q / 4];
                const auto e = q % 4;
                const auto* section = q < length ? sections[ch * (size_t) length + (size_t) q] : nullptr;
                lane.b0[e] = section != nullptr ? section->c[0] : 0.0f;
                lane.b1[e] = section != nullptr ? section->c[1] : 0.0f;
                lane.b2[e] = section != nullptr ? section->c[2] : 0.0f;
                lane.a1[e] = section != nullptr ? section->c[3] : 0.0f;
                lane.a2[e] = section != nullptr ? section->c[4] : 0.0f;
                lane.s0[e] = section != nullptr ? section->state[0] : 0.0f;
                lane.s1[e] = section != nullptr ? section->state[1] : 0.0f;
                lane.y[e] = 0.0f;
            }
        }
    }

    void run (int numSamples) noexcept
    {
        runPipelineSteps (numSamples, length - 1,
                          [this] (int i) noexcept { fullStep (i); },
                          [this, numSamples] (int from, int to) noexcept { partialSteps (from, to, numSamples); });

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            for (int q = 0; q < length; ++q)
            {
                auto& section = *sections[ch * (size_t) length + (size_t) q];
                const auto& lane = lanes[ch][(size_t) q / 4];
                section.state[0] = lane.s0[q % 4];
                section.state[1] = lane.s1[q % 4];
            }
        }
    }

private:
    struct Lanes
    {
        Float4 b0, b1, b2, a1, a2, s0, s1, y;
    };

    // Step i with every lane of the run active: lane q filters sample i - q.
    void fullStep (int i) noexcept
    {
        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = channels[ch];
            auto& v = lanes[ch];
            Float4 x[numVectors];
            const Float4 input { samples[i], 0.0f, 0.0f, 0.0f };
            x[0] = __builtin_shufflevector (v[0].y, input, 4, 0, 1, 2);

            for (size_t g = 1; g < numVectors; ++g)
                x[g] = __builtin_shufflevector (v[g].y, v[g - 1].y, 7, 0, 1, 2);

            for (size_t g = 0; g < numVectors; ++g)
            {
                const auto y = (v[g].b0 * x[g]) + v[g].s0;
                v[g].s0 = (v[g].b1 * x[g]) - (v[g].a1 * y) + v[g].s1;
                v[g].s1 = (v[g].b2 * x[g]) - (v[g].a2 * y);
                v[g].y = y;
            }

            const auto last = length - 1;
            samples[i - last] = v[(size_t) last / 4].y[last % 4];
        }
    }

    // Steps near the ends of the block, lane by lane: a lane whose sample lies outside the block
    // leaves its state alone. The lanes go from the last to the first, so each reads its
    // predecessor's output of the previous step.
    void partialSteps (int from, int to, int numSamples) noexcept
    {
        for (int i = from; i < to; ++i)
        {
            for (size_t ch = 0; ch < numChannels; ++ch)
            {
                auto* samples = channels[ch];
                auto& v = lanes[ch];

                for (int q = length - 1; q >= 0; --q)
                {
                    if (i - q < 0 || i - q >= numSamples)
                        continue;

                    auto& lane = v[(size_t) q / 4];
                    const auto e = q % 4;
                    const auto x = q == 0 ? samples[i] : v[(size_t) (q - 1) / 4].y[(q - 1) % 4];
                    const auto y = (lane.b0[e] * x) + lane.s0[e];
                    lane.s0[e] = (lane.b1[e] * x) - (lane.a1[e] * y) + lane.s1[e];
                    lane.s1[e] = (lane.b2[e] * x) - (lane.a2[e] * y);
                    lane.y[e] = y;

                    if (q == length - 1)
                        samples[i - q] = y;
                }
            }
        }
    }

    IirSection<float>* const* sections;   // channel-major: channel ch's run from ch * length
    int length;
    float* channels[numChannels] {};
    Lanes lanes[numChannels][numVectors];
};

template <size_t numChannels>
void runSecondOrderRun (IirSection<float>* const* sections, int length, float* const* channels, int numSamples) noexcept
{
    if (length > 4)
        SectionPipeline<numChannels, 2> (sections, length, channels).run (numSamples);
    else
        SectionPipeline<numChannels, 1> (sections, length, channels).run (numSamples);
}
#endif

// Runs numChannels cascades of the same section orders over their channels, section by section:
// runs of second-order sections through a pipeline where the compiler offers vectors, any other
// section on its own.
template <size_t numChannels>
void runCascades (FilterCascade* const* cascades, float* const* channels, int numSamples) noexcept
{
    constexpr int maxRun = 8;
    const auto numSections = cascades[0]->numSections;
    int k = 0;

    while (k < numSections)
    {
        int run = 0;

        while (ORVAMO_HAS_FLOAT4 && run < maxRun && k + run < numSections
               && cascades[0]->filters.getUnchecked (k + run)->getOrder() == 2)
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

        runSecondOrderRun<numChannels> (sections, run, channels, numSamples);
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
