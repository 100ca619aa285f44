#pragma once

#include "engine/AllpassStage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A series of equal-length 8-bit allpass stages sharing one gain; the tank units' loop diffusion.
class AllpassChain
{
public:
    AllpassChain() = default;
    ~AllpassChain();

    AllpassChain (const AllpassChain&) = delete;
    AllpassChain& operator= (const AllpassChain&) = delete;

    // Holds exactly count stages: surplus ones are deleted from the end, new ones appended unsized
    // (length 0, gain 0.5), so set the stage length before processing. Allocates.
    void resize (size_t count);

    // Gives every stage this length and a buffer of length + 1 samples (kept samples stay, new ones are 0);
    // an index beyond the new length is wrapped into it. May allocate.
    void setStageLength (uint8_t length);

    // Stores the gain and gives every stage the gain limited to [-1, 1].
    void setGain (float newGain) noexcept;

    // The input through every stage in order, each with its own gain.
    float processSample (float input) noexcept;

    // Zeroes every stage's memory; lengths, gains and indices stay.
    void clear() noexcept;

    uint8_t stageLength = 4;
    float gain = 0.0f;
    std::vector<std::unique_ptr<AllpassStage<uint8_t>>> stages;
};
