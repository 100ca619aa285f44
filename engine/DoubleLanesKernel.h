/*
 * Filters one or two channels through a chain of recursive sections by holding the lanes in
 * vectors and handing each section's output to the next one between steps. A pipeline object loads
 * coefficients and states from the caller's lanes, steps through the block while overwriting the
 * audio in place, then writes the states back. A scalar loop does the same arithmetic without
 * vector types.
 */
#pragma once

// The pipeline behind runDoubleLanes, included by each file that compiles it for one instruction
// set. Everything here has internal linkage and calls nothing outside itself, so code built for
// wider vectors never stands in for the baseline's.

#include "engine/DoubleLanes.h"

#include <cstddef>
#include <cstring>

#if defined(__GNUC__) || defined(__clang__)
 #define ORVAMO_HAS_DOUBLE_VECTORS 1
#else
 #define ORVAMO_HAS_DOUBLE_VECTORS 0
#endif

namespace
{
#if ORVAMO_HAS_DOUBLE_VECTORS
template <int width> struct DoubleVector;

template <> struct DoubleVector<2>
{
    using Values = double __attribute__ ((vector_size (16)));
    using Bits = long long __attribute__ ((vector_size (16)));
};

template <> struct DoubleVector<4>
{
    using Values = double __attribute__ ((vector_size (32)));
    using Bits = long long __attribute__ ((vector_size (32)));
};

template <int width, int numChannels>
class DoubleLanesPipeline
{
public:
    using Values = typename DoubleVector<width>::Values;
    using Bits = typename DoubleVector<width>::Bits;
    static constexpr size_t maxVectors = (size_t) (DoubleLanes::maxLanes / width);

    // numVectors rounds up, so a partly filled last vector is taken whole: three sections on two
    // channels are 6 lanes, which at width 4 gives (6 + 3) / 4 = 2 vectors, with lanes 6 and 7 as
    // padding.
    DoubleLanesPipeline (DoubleLanes& lanesToRun, float* const* channelsToRun) noexcept
        : lanes (lanesToRun),
          numSections (lanesToRun.numSections),
          numVectors ((lanesToRun.numSections * numChannels + width - 1) / width)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch] = channelsToRun[ch];

        for (int g = 0; g < numVectors; ++g)
        {
            b0[g] = load (lanes.b0, g);
            b1[g] = load (lanes.b1, g);
            b2[g] = load (lanes.b2, g);
            a1[g] = load (lanes.a1, g);
            a2[g] = load (lanes.a2, g);
            s0[g] = load (lanes.s0, g);
            s1[g] = load (lanes.s1, g);
            std::memcpy (&firstOrder[g], lanes.firstOrder + g * width, sizeof (Bits));
            // Outputs start at zero and are not saved, because run drains the pipeline: by its end
            // each section has taken every sample, and only s0 and s1 carry over.
            y[g] = Values {};
            hasFirstOrder[g] = false;

            for (int e = 0; e < width; ++e)
                hasFirstOrder[g] = hasFirstOrder[g] || lanes.firstOrder[g * width + e] != 0;

            // At width 4 with two channels, vector 1 holds lanes 4 to 7, so sections 2, 2, 3, 3.
            // They are doubles so that comparing them gives masks as wide as the values.
            for (int e = 0; e < width; ++e)
                section[g][e] = (double) ((g * width + e) / numChannels);
        }
    }

    void run (int numSamples) noexcept
    {
        const auto lastLag = numSections - 1;

        // Step i gives section q sample i - q: the first lastLag steps and the last lastLag find
        // some sections without a sample, which keep their state.
        for (int i = 0; i < lastLag; ++i)
            step<true> (i, numSamples);

        for (int i = lastLag; i < numSamples; ++i)
            step<false> (i, numSamples);

        // Starting at the larger bound keeps steps from running twice when the block is shorter
        // than the chain: with 5 sections and 2 samples, the first loop does steps 0 to 3, the
        // second none and this one 4 and 5.
        for (int i = numSamples > lastLag ? numSamples : lastLag; i < numSamples + lastLag; ++i)
            step<true> (i, numSamples);

        for (int g = 0; g < numVectors; ++g)
        {
            std::memcpy (lanes.s0 + g * width, &s0[g], sizeof (Values));
            std::memcpy (lanes.s1 + g * width, &s1[g], sizeof (Values));
        }
    }

private:
    static Values load (const double* values, int g) noexcept
    {
        Values v;
        std::memcpy (&v, values + g * width, sizeof (Values));
        return v;
    }

    // The inputs of one vector's lanes: the output that the previous lane (one section earlier on
    // the same channel) produced in the previous step; before the first vector come the new samples.
    static Values shiftIn (Values current, Values before) noexcept
    {
        // Shuffle indices below the width pick from current, the rest from before: 7, 0, 1, 2 puts
        // the last lane of before ahead of the first three of current. Two channels shift by two
        // lanes, which keeps left and right apart.
        if constexpr (width == 2 && numChannels == 2)
            return before;
        else if constexpr (width == 2)
            return __builtin_shufflevector (current, before, 3, 0);
        else if constexpr (numChannels == 2)
            return __builtin_shufflevector (current, before, 6, 7, 0, 1);
        else
            return __builtin_shufflevector (current, before, 7, 0, 1, 2);
    }

    static Values select (Bits mask, Values whereSet, Values elsewhere) noexcept
    {
        return (Values) (((Bits) whereSet & mask) | ((Bits) elsewhere & ~mask));
    }

    template <bool someWithoutSample>
    void step (int i, int numSamples) noexcept
    {
        // New samples go in the top lanes, where shiftIn takes them from. Past the end of the
        // block the zeros stay and channels is not read.
        Values incoming {};

        if (i < numSamples)
            for (int ch = 0; ch < numChannels; ++ch)
                incoming[width - numChannels + ch] = (double) channels[ch][i];

        const auto newest = (double) i;
        // With 4 samples, step 5 gives oldest = 1: sections 0 and 1 have finished, and section 2
        // takes sample 3.
        const auto oldest = (double) (i - numSamples);

        // All inputs are gathered before any y is overwritten; otherwise a later vector would see
        // this step's outputs and lose the one-sample lag.
        Values xs[maxVectors];
        xs[0] = shiftIn (y[0], incoming);

        for (int g = 1; g < numVectors; ++g)
            xs[g] = shiftIn (y[g], y[g - 1]);

        for (int g = 0; g < numVectors; ++g)
        {
            const auto x = xs[g];
            const auto out = (b0[g] * x) + s0[g];
            const auto firstOrderState = (b1[g] * x) - (a1[g] * out);
            const auto secondOrderState = firstOrderState + s1[g];
            // First-order lanes leave s1 out of the sum; a vector without such lanes skips the
            // masking.
            const auto nextS0 = hasFirstOrder[g] ? select (firstOrder[g], firstOrderState, secondOrderState) : secondOrderState;
            const auto nextS1 = (b2[g] * x) - (a2[g] * out);

            if constexpr (someWithoutSample)
            {
                // Section q has a sample when 0 <= i - q < numSamples.
                const auto hasSample = (Bits) (section[g] <= newest) & (Bits) (section[g] > oldest);
                s0[g] = select (hasSample, nextS0, s0[g]);
                s1[g] = select (hasSample, nextS1, s1[g]);
                y[g] = select (hasSample, out, y[g]);
            }
            else
            {
                s0[g] = nextS0;
                s1[g] = nextS1;
                y[g] = out;
            }
        }

        // The last section's output for a sample appears numSections - 1 steps after that sample
        // enters. Writing in place loses no input, since done never exceeds i, which this step has
        // already read.
        if (const auto done = i - (numSections - 1); done >= 0)
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto lane = (numSections - 1) * numChannels + ch;
                channels[ch][done] = (float) y[lane / width][lane % width];
            }
        }
    }

    DoubleLanes& lanes;
    const int numSections;
    const int numVectors;
    float* channels[(size_t) numChannels] {};
    Values b0[maxVectors], b1[maxVectors], b2[maxVectors], a1[maxVectors], a2[maxVectors];
    Values s0[maxVectors], s1[maxVectors], y[maxVectors];
    Bits firstOrder[maxVectors];
    bool hasFirstOrder[maxVectors];
    Values section[maxVectors];   // the section index of each lane
};

template <int width>
void runDoubleLanesWith (DoubleLanes& lanes, float* const* channels, int numSamples) noexcept
{
    if (lanes.numChannels == 2)
        DoubleLanesPipeline<width, 2> (lanes, channels).run (numSamples);
    else
        DoubleLanesPipeline<width, 1> (lanes, channels).run (numSamples);
}
#endif

// One sample at a time, section after section: the arithmetic every path gives.
[[maybe_unused]] void runDoubleLanesOneByOne (DoubleLanes& lanes, float* const* channels, int numSamples) noexcept
{
    const auto numChannels = lanes.numChannels;

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto x = (double) channels[ch][i];

            for (int q = 0; q < lanes.numSections; ++q)
            {
                const auto k = q * numChannels + ch;
                const auto out = (lanes.b0[k] * x) + lanes.s0[k];
                const auto firstOrderState = (lanes.b1[k] * x) - (lanes.a1[k] * out);
                // s0 needs the old s1, so s1 is replaced only afterwards.
                lanes.s0[k] = lanes.firstOrder[k] != 0 ? firstOrderState : firstOrderState + lanes.s1[k];
                lanes.s1[k] = (lanes.b2[k] * x) - (lanes.a2[k] * out);
                x = out;
            }

            channels[ch][i] = (float) x;
        }
    }
}
} // namespace
