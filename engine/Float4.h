#pragma once

// Four floats in one SIMD register (SSE on x86-64, NEON on ARM) where the compiler offers vector
// types. Element-wise operations round exactly as the scalar ones, so code that runs independent
// recursions side by side in the elements gives the same bits as one recursion at a time.
#if defined(__GNUC__) || defined(__clang__)
 #define ORVAMO_HAS_FLOAT4 1
using Float4 = float __attribute__ ((vector_size (16)));
using Int4 = int __attribute__ ((vector_size (16)));   // a cast between the two keeps the bits
#else
 #define ORVAMO_HAS_FLOAT4 0
#endif

// Drives a pipeline over a block of numSamples samples, its last element lastLag samples behind
// its first: step i gives element q sample i - q. fullStep (i) runs the steps where every element
// has a sample of the block; partialSteps (from, to) the steps near the ends, where some have none.
template <typename FullStep, typename PartialSteps>
void runPipelineSteps (int numSamples, int lastLag, FullStep&& fullStep, PartialSteps&& partialSteps) noexcept
{
    const auto numSteps = numSamples + lastLag;

    if (numSamples <= lastLag)
    {
        partialSteps (0, numSteps);
        return;
    }

    partialSteps (0, lastLag);

    for (int i = lastLag; i < numSamples; ++i)
        fullStep (i);

    partialSteps (numSamples, numSteps);
}
