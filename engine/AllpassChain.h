#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// A series of equal-length 8-bit allpass stages sharing one gain; the tank units' loop diffusion.
//
// All stages live in one block of memory, stage k at k * stride, with one read and write position
// for the whole chain. Every stage does the arithmetic of AllpassStage<uint8_t>; a stage's own index
// is the shared position plus its offset, and its delay memory is kept rotated by that offset so the
// shared position addresses it. The element past a stage's length, which processing never touches,
// sits at the end of its slot.
class AllpassChain
{
public:
    // One stage's settings; its delay memory is in the chain's block.
    struct Stage
    {
        float gain = 0.5f;
        uint8_t length = 0;
        uint8_t offset = 0;   // the stage's index minus the chain's position, modulo length
    };

    AllpassChain() = default;

    AllpassChain (const AllpassChain&) = delete;
    AllpassChain& operator= (const AllpassChain&) = delete;

    // Holds exactly count stages: surplus ones are dropped from the end, new ones appended unsized
    // (length 0, gain 0.5, index 0, memory 0), so set the stage length before processing. Allocates
    // when the chain grows.
    void resize (size_t count);

    // Gives every stage this length and a buffer of length + 1 samples (kept samples stay, new ones are 0);
    // an index beyond the new length is wrapped into it. Allocates unless every stage has this length already.
    void setStageLength (uint8_t length);

    // Stores the gain and gives every stage the gain limited to [-1, 1].
    void setGain (float newGain) noexcept;

    // The input through every stage in order, each with its own gain.
    float processSample (float input) noexcept;

    // One sample through each of several chains at once: values[c] through chains[c]. The chains are
    // independent, so they advance together stage by stage; each sees exactly its own processSample.
    // At most maxTogether chains.
    static void processSamples (AllpassChain* const* chains, float* values, size_t count) noexcept;
    static constexpr size_t maxTogether = 10;

    // Zeroes every stage's memory; lengths, gains and indices stay.
    void clear() noexcept;

    size_t numStages() const noexcept { return stages.size(); }

    // Stage k's index and delay memory (length + 1 samples) as a lone stage would hold them; allocates.
    uint8_t writeIndexOf (size_t k) const noexcept;
    std::vector<float> bufferOf (size_t k) const;

    uint8_t stageLength = 4;
    float gain = 0.0f;
    std::vector<Stage> stages;

private:
    float* stageMemory (size_t k) noexcept { return memory.data() + k * stride; }
    const float* stageMemory (size_t k) const noexcept { return memory.data() + k * stride; }
    void advance() noexcept { position = (uint8_t) (position + 1) == stageLength ? uint8_t {} : (uint8_t) (position + 1); }

    std::vector<float> memory;
    size_t stride = 1;
    uint8_t position = 0;
};
