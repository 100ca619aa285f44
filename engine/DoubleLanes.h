#pragma once

#include <cstdint>

// A run of first- and second-order IIR sections in double precision over one or two float
// channels, laid out as flat lanes: lane q * numChannels + ch is section q of channel ch. Filters
// whose poles crowd the unit circle keep states far above the signal; in double their rounding
// stays far below it, where in float it comes out as broadband noise near the signal's level.
//
// runDoubleLanes runs the sections as a pipeline, section q one sample behind section q - 1, so
// that every section of both channels advances in one vector step and the recursions overlap.
// Each section still takes its samples in order with the arithmetic of IirSection<double>::
// processSample, and no value is rounded to float between sections: the output is that of the
// sections run one after the other on each sample in double, bit for bit, on every vector width.
struct DoubleLanes
{
    static constexpr int maxSections = 16;
    static constexpr int maxChannels = 2;
    static constexpr int maxLanes = maxSections * maxChannels;

    // b0, b1, b2, a1, a2 divided by a0 (b2 and a2 zero in first-order lanes), the two state
    // values and the last output of every lane; lanes past the run stay zero.
    alignas (32) double b0[maxLanes] {};
    alignas (32) double b1[maxLanes] {};
    alignas (32) double b2[maxLanes] {};
    alignas (32) double a1[maxLanes] {};
    alignas (32) double a2[maxLanes] {};
    alignas (32) double s0[maxLanes] {};
    alignas (32) double s1[maxLanes] {};
    alignas (32) std::int64_t firstOrder[maxLanes] {};   // all bits set in first-order lanes

    int numSections = 0;
    int numChannels = 1;
};

enum class DoubleLanesPath
{
    automatic,   // the widest vectors this processor has
    vector2,     // two doubles a vector (SSE2 on x86-64, NEON on ARM)
    vector4      // four doubles a vector (AVX2 on x86-64), where the processor has them
};

// Whether the four-wide path can run on this processor.
bool doubleLanesHaveVector4() noexcept;

// Runs the lanes' sections over the first numChannels channels in place and keeps their states in
// the lanes. No allocation.
void runDoubleLanes (DoubleLanes& lanes, float* const* channels, int numSamples,
                     DoubleLanesPath path = DoubleLanesPath::automatic) noexcept;
