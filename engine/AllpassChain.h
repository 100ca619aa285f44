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
    friend class AllpassChainGroup;

    float* stageMemory (size_t k) noexcept { return memory.data() + k * stride; }
    const float* stageMemory (size_t k) const noexcept { return memory.data() + k * stride; }
    void advance() noexcept { position = (uint8_t) (position + 1) == stageLength ? uint8_t {} : (uint8_t) (position + 1); }

    std::vector<float> memory;
    size_t stride = 1;
    uint8_t position = 0;
};

// Several independent chains, each with its own value, run one sample at a time: the chains advance
// together stage by stage, so their multiply-add chains overlap, and each value gets exactly what
// its chain's processSample would give. The order in which the chains are interleaved is kept from
// one sample to the next while the same chains with the same stage counts are added.
class AllpassChainGroup
{
public:
    static constexpr size_t maxChains = 12;

    // Starts a new set of chains for the next sample.
    void clear() noexcept { count = 0; }

    // At most maxChains per sample; value is read and overwritten by process.
    void add (AllpassChain& chain, float& value) noexcept
    {
        jassert (count < maxChains);
        chains[count] = &chain;
        values[count] = &value;
        ++count;
    }

    // Every value through its chain.
    void process() noexcept;

    // A run of runLength samples of the same chains instead: after the values of sample r are added,
    // keep them with keepRunSample (r); processRun runs each chain over its samples, the chains
    // again advancing together stage by stage, each stage taking all samples of the run before the
    // next stage (side by side where the stage is no shorter than the run, in their order where a
    // later sample reads what an earlier one wrote); restoreRunSample (r) then puts sample r's
    // results back into the values of the last add.
    static constexpr size_t runLength = 4;
    void keepRunSample (size_t r) noexcept;
    void processRun() noexcept;
    void restoreRunSample (size_t r) noexcept;

private:
    void sortByStageCount() noexcept;
    void keepOrderCurrent() noexcept;

    // Stage s runs on the leading chains of the order that have more than s stages: calls
    // run (width, from, to) for each span of stages with the same number of chains.
    template <typename Run>
    void forEachStageSpan (Run&& run) const noexcept
    {
        size_t done = 0;

        for (size_t width = orderLength; width > 0; --width)
        {
            const size_t to = countsFor[order[width - 1]];

            if (to > done)
                run (width, done, to);

            done = to;
        }
    }

    AllpassChain* chains[maxChains] {};
    float* values[maxChains] {};
    size_t count = 0;

    // Non-empty chains in order of falling stage count, for the chains and counts they were made for.
    AllpassChain* sortedFor[maxChains] {};
    size_t countsFor[maxChains] {};
    size_t sortedForCount = maxChains + 1;
    uint8_t order[maxChains] {};
    size_t orderLength = 0;

    alignas (16) float runs[maxChains][runLength] {};
};
