#pragma once

#include "engine/AllpassStage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Eight 16-bit allpass stages of fixed lengths, defined at 32000 Hz and scaled to the running rate:
// the tank units' input diffusion.
class AllpassDiffuser
{
public:
    // Builds eight unsized stages with gain 0.625; usable after the first prepare. Allocates.
    AllpassDiffuser();
    ~AllpassDiffuser();

    AllpassDiffuser (const AllpassDiffuser&) = delete;
    AllpassDiffuser& operator= (const AllpassDiffuser&) = delete;

    // Scales the stage lengths to the rate and resizes the buffers (kept samples stay, new ones are 0);
    // an index beyond a new length is wrapped into it. May allocate.
    void prepare (float newSampleRate);

    // Runs stages 0 to count - 1 per sample, at most all of them.
    void setNumStages (size_t count) noexcept;

    // The input through the active stages in order, each with its own gain; the input itself with none.
    float processSample (float input) noexcept;

    // Zeroes every stage's memory; lengths and indices stay.
    void clear() noexcept;

    float sampleRate = 44100.0f;
    std::vector<int32_t> baseLengths { 126, 180, 269, 444, 151, 205, 245, 405 };
    std::vector<float> scaledLengths;
    size_t numStages = 8;
    float gain = 0.625f;
    std::vector<std::unique_ptr<AllpassStage<uint16_t>>> stages;
};
