#pragma once

#include "engine/DoubleLanes.h"
#include "engine/Float4.h"
#include "engine/IirSection.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <type_traits>
#include <vector>

#if ORVAMO_HAS_FLOAT4
// A run of up to 8 first- or second-order sections per channel as a pipeline: lane q of a channel (vector q / 4,
// element q % 4) is section q of the run and works one sample behind lane q - 1, taking the output
// that lane q - 1 produced in the previous step. One step thus advances every section of the run
// on every channel at once, and the recursions overlap instead of waiting on each other; each
// section still takes its samples in order, with the arithmetic of IirSection::processSample.
// Lanes past the run have zero coefficients, and their results are never used. With
// withFirstOrder, first-order lanes take the first-order update of the state in place of the
// second-order one (both are computed, one is kept).
template <size_t numChannels, size_t numVectors, bool withFirstOrder>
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
                const auto firstOrder = section != nullptr && section->getOrder() == 1;
                jassert (section == nullptr || firstOrder || section->getOrder() == 2);
                jassert (withFirstOrder || ! firstOrder);
                lane.firstOrder[e] = firstOrder ? -1 : 0;
                lane.b0[e] = section != nullptr ? section->c[0] : 0.0f;
                lane.b1[e] = section != nullptr ? section->c[1] : 0.0f;
                lane.b2[e] = section != nullptr && ! firstOrder ? section->c[2] : 0.0f;
                lane.a1[e] = section != nullptr ? section->c[firstOrder ? 2 : 3] : 0.0f;
                lane.a2[e] = section != nullptr && ! firstOrder ? section->c[4] : 0.0f;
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
        Int4 firstOrder;   // all bits set in first-order lanes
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
                const auto firstOrderState = (v[g].b1 * x[g]) - (v[g].a1 * y);
                const auto secondOrderState = firstOrderState + v[g].s1;

                if constexpr (withFirstOrder)
                    v[g].s0 = (Float4) (((Int4) firstOrderState & v[g].firstOrder) | ((Int4) secondOrderState & ~v[g].firstOrder));
                else
                    v[g].s0 = secondOrderState;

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
                    const auto firstOrderState = (lane.b1[e] * x) - (lane.a1[e] * y);
                    lane.s0[e] = lane.firstOrder[e] != 0 ? firstOrderState : firstOrderState + lane.s1[e];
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

// Runs a run of first- and second-order sections (channel-major, the same orders on every channel)
// through the pipeline that fits it.
template <size_t numChannels>
void runSectionPipeline (IirSection<float>* const* sections, int length, float* const* channels, int numSamples) noexcept
{
    bool withFirstOrder = false;

    for (int q = 0; q < length; ++q)
        withFirstOrder = withFirstOrder || sections[q]->getOrder() == 1;

    if (withFirstOrder)
    {
        if (length > 4)
            SectionPipeline<numChannels, 2, true> (sections, length, channels).run (numSamples);
        else
            SectionPipeline<numChannels, 1, true> (sections, length, channels).run (numSamples);
    }
    else
    {
        if (length > 4)
            SectionPipeline<numChannels, 2, false> (sections, length, channels).run (numSamples);
        else
            SectionPipeline<numChannels, 1, false> (sections, length, channels).run (numSamples);
    }
}
#endif


// Runs a run of sections in double precision over float channels in place, the sections of channel
// ch from sections[ch * numSections] on (the same orders on every channel): the samples go in and
// come out as float, and nothing in between is rounded to float. Runs of first- and second-order
// sections that fit go through the lanes' pipeline, any other one sample at a time, with the same
// arithmetic; path chooses the vector width, for tests (every path gives the same bits). No allocation.
inline void runSectionsInDouble (IirSection<double>* const* sections, int numSections, float* const* channels,
                                 int numChannels, int numSamples,
                                 DoubleLanesPath path = DoubleLanesPath::automatic) noexcept
{
    if (numSamples <= 0 || numSections <= 0 || numChannels <= 0)
        return;

    bool fits = numSections <= DoubleLanes::maxSections && numChannels <= DoubleLanes::maxChannels;

    for (int k = 0; fits && k < numSections * numChannels; ++k)
        fits = sections[k]->getOrder() == 1 || sections[k]->getOrder() == 2;

    if (! fits)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = channels[ch];

            for (int i = 0; i < numSamples; ++i)
            {
                auto x = (double) samples[i];

                for (int q = 0; q < numSections; ++q)
                    x = sections[ch * numSections + q]->processSample (x);

                samples[i] = (float) x;
            }
        }

        return;
    }

    DoubleLanes lanes;
    lanes.numSections = numSections;
    lanes.numChannels = numChannels;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (int q = 0; q < numSections; ++q)
        {
            const auto& section = *sections[ch * numSections + q];
            const auto lane = q * numChannels + ch;
            const auto firstOrder = section.getOrder() == 1;
            lanes.firstOrder[lane] = firstOrder ? -1 : 0;
            lanes.b0[lane] = section.c[0];
            lanes.b1[lane] = section.c[1];
            lanes.b2[lane] = firstOrder ? 0.0 : section.c[2];
            lanes.a1[lane] = section.c[firstOrder ? 2 : 3];
            lanes.a2[lane] = firstOrder ? 0.0 : section.c[4];
            lanes.s0[lane] = section.state[0];
            lanes.s1[lane] = firstOrder ? 0.0 : section.state[1];
        }
    }

    runDoubleLanes (lanes, channels, numSamples, path);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        for (int q = 0; q < numSections; ++q)
        {
            auto& section = *sections[ch * numSections + q];
            const auto lane = q * numChannels + ch;
            section.state[0] = lanes.s0[lane];

            if (section.getOrder() == 2)
                section.state[1] = lanes.s1[lane];
        }
    }
}

// One coefficient set over every channel of a block, each channel with its own section: what
// juce::dsp::ProcessorDuplicator of IIR filters does, including the snap to zero after each block.
template <typename SampleType>
class IirChannelSections
{
public:
    using Coefficients = typename IirSection<SampleType>::Coefficients;

    // JUCE's default coefficients (all zero, second order: silence) and no channels yet; allocates.
    IirChannelSections() : coefficients (new Coefficients()) {}

    // One section per channel, every state cleared; allocates.
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        sections.resize (spec.numChannels, IirSection<SampleType> (coefficients));

        for (auto& section : sections)
        {
            section.setCoefficients (coefficients);
            section.reset();
        }
    }

    void reset() noexcept
    {
        for (auto& section : sections)
            section.reset();
    }

    // Copies the values into the shared coefficient object and into every section; allocates (the
    // copy of a JUCE coefficient object goes through a new array).
    void setCoefficients (const Coefficients& newCoefficients)
    {
        *coefficients = newCoefficients;

        for (auto& section : sections)
            section.refreshCoefficients();
    }

    // Writes a design given as plain values (as juce::dsp::IIR::ArrayCoefficients makes them) into
    // the shared coefficient object in place and into every section; allocates nothing.
    template <size_t numValues>
    void setCoefficients (const std::array<SampleType, numValues>& values) noexcept
    {
        *coefficients = values;

        for (auto& section : sections)
            section.refreshCoefficients();
    }

    const Coefficients& getCoefficients() const noexcept { return *coefficients; }

    // Filters every channel that has a section, in place.
    void process (const juce::dsp::AudioBlock<SampleType>& block) noexcept
    {
        const auto numChannels = std::min (block.getNumChannels(), sections.size());
        const auto n = (int) block.getNumSamples();

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            sections[ch].process (block.getChannelPointer (ch), n);
            sections[ch].snapToZero();
        }
    }

    // Runs first, then second over the block in place, as first.process then second.process do; with
    // two channels of second-order sections, all four run side by side.
    static void processInSeries (IirChannelSections& first, IirChannelSections& second,
                                 const juce::dsp::AudioBlock<SampleType>& block) noexcept
    {
       #if ORVAMO_HAS_FLOAT4
        if constexpr (std::is_same_v<SampleType, float>)
        {
            if (block.getNumChannels() == 2 && first.sections.size() == 2 && second.sections.size() == 2
                && first.sections[0].getOrder() == 2 && second.sections[0].getOrder() == 2)
            {
                IirSection<float>* const sections[] { &first.sections[0], &second.sections[0],
                                                      &first.sections[1], &second.sections[1] };
                float* const channels[] { block.getChannelPointer (0), block.getChannelPointer (1) };
                runSectionPipeline<2> (sections, 2, channels, (int) block.getNumSamples());

                for (auto* section : sections)
                    section->snapToZero();

                return;
            }
        }
       #endif

        first.process (block);
        second.process (block);
    }

    // Runs first, then second over a float block in place, the two in series in double precision
    // (the block's samples are rounded to float only when they leave the second): what first.process
    // then second.process do on a double block.
    template <typename T = SampleType, std::enable_if_t<std::is_same_v<T, double>, int> = 0>
    static void processInSeries (IirChannelSections& first, IirChannelSections& second,
                                 const juce::dsp::AudioBlock<float>& block) noexcept
    {
        const auto numChannels = (int) std::min ({ block.getNumChannels(), first.sections.size(), second.sections.size(),
                                                   (size_t) DoubleLanes::maxChannels });
        IirSection<double>* sections[2 * DoubleLanes::maxChannels] {};
        float* channels[DoubleLanes::maxChannels] {};

        for (int ch = 0; ch < numChannels; ++ch)
        {
            sections[2 * ch] = &first.sections[(size_t) ch];
            sections[2 * ch + 1] = &second.sections[(size_t) ch];
            channels[ch] = block.getChannelPointer ((size_t) ch);
        }

        runSectionsInDouble (sections, 2, channels, numChannels, (int) block.getNumSamples());

        for (int k = 0; k < 2 * numChannels; ++k)
            sections[k]->snapToZero();
    }

    std::vector<IirSection<SampleType>> sections;

private:
    typename Coefficients::Ptr coefficients;
};
