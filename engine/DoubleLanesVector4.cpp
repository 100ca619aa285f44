// Compiled with AVX2 (and without FMA, so every product and sum rounds as on the other paths).
#include "engine/DoubleLanesKernel.h"

#if defined(__AVX2__) && ORVAMO_HAS_DOUBLE_VECTORS
void runDoubleLanesVector4 (DoubleLanes& lanes, float* const* channels, int numSamples) noexcept;

void runDoubleLanesVector4 (DoubleLanes& lanes, float* const* channels, int numSamples) noexcept
{
    runDoubleLanesWith<4> (lanes, channels, numSamples);
}
#endif
