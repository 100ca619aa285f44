/*
 * Picks how a run of filter lanes is processed: four doubles at a time, two, or one by one where
 * the compiler offers no vector types. Compile-time checks decide which paths exist; a processor
 * check at run time decides whether the widest is taken.
 */
#include "engine/DoubleLanes.h"
#include "engine/DoubleLanesKernel.h"

#if defined(__x86_64__) && ORVAMO_HAS_DOUBLE_VECTORS && ORVAMO_HAS_DOUBLE_LANES_VECTOR4
// Built with AVX2 in a file of its own (DoubleLanesVector4.cpp); called only where the processor has it.
void runDoubleLanesVector4 (DoubleLanes& lanes, float* const* channels, int numSamples) noexcept;

bool doubleLanesHaveVector4() noexcept
{
    static const bool available = __builtin_cpu_supports ("avx2");
    return available;
}
#else
bool doubleLanesHaveVector4() noexcept
{
    return false;
}
#endif

void runDoubleLanes (DoubleLanes& lanes, float* const* channels, int numSamples, DoubleLanesPath path) noexcept
{
    if (numSamples <= 0 || lanes.numSections <= 0)
        return;

   #if ORVAMO_HAS_DOUBLE_VECTORS
    #if defined(__x86_64__) && ORVAMO_HAS_DOUBLE_LANES_VECTOR4
    // A request for vector4 without AVX2 falls through to two-wide vectors, as automatic does.
    if (path != DoubleLanesPath::vector2 && doubleLanesHaveVector4())
    {
        runDoubleLanesVector4 (lanes, channels, numSamples);
        return;
    }
    #endif

    (void) path;
    runDoubleLanesWith<2> (lanes, channels, numSamples);
   #else
    (void) path;
    runDoubleLanesOneByOne (lanes, channels, numSamples);
   #endif
}
