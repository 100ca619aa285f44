#include "AllocationCounter.h"

#include "processor/Processor.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// The parameter mapping runs on the audio thread in the block in which a value arrives: under
// automation that is every block, so it must never call the heap, whatever the value.
namespace
{
constexpr int decayIndex = 0, preDelayIndex = 1, mixIndex = 2, inputIndex = 3, characterIndex = 4,
              modulationIndex = 5, onIndex = 6;

juce::AudioProcessor::BusesLayout stereoLayout()
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return layout;
}

// The normalised value of a parameter at block b: switches flip on every block, the continuous
// ones sweep their whole range, both ends included, up and down again every 40 blocks.
float valueAtBlock (int index, int b)
{
    if (index == inputIndex || index == modulationIndex || index == onIndex)
        return (float) (b % 2);

    return std::abs ((float) (b % 40) / 20.0f - 1.0f);
}

struct HeapCalls
{
    size_t allocations = 0, releases = 0;
    int blocks = 0;

    size_t total() const noexcept { return allocations + releases; }
};

// What processBlock itself does on the heap, block by block: the host's writes of the values
// happen before each call, outside the count.
HeapCalls processCounting (Processor& p, const std::vector<int>& moved, int numBlocks, int blockSize,
                           int firstBlock = 0)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    HeapCalls calls;

    for (int b = firstBlock; b < firstBlock + numBlocks; ++b)
    {
        for (auto index : moved)
            p.parameters.getParameter (p.paramIDs[index])->setValueNotifyingHost (valueAtBlock (index, b));

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, b % 50 < 10 ? dist (rng) : 0.0f);

        ScopedAllocationCounter counter;
        p.processBlock (buffer, midi);
        calls.allocations += counter.allocations();
        calls.releases += counter.releases();
        ++calls.blocks;
    }

    return calls;
}

int blocksPerSecond (double rate, int blockSize)
{
    return (int) std::ceil (rate / blockSize);
}

std::unique_ptr<Processor> preparedProcessor (double rate, int blockSize)
{
    auto p = std::make_unique<Processor>();
    p->setBusesLayout (stereoLayout());
    p->prepareToPlay (rate, blockSize);
    return p;
}

TEST (MappingHeapCalls, NoneWhenOneValueMovesOnEveryBlock)
{
    struct Case { const char* name; int index; };
    const Case cases[] {
        { "DECAY", decayIndex }, { "PREDELAYMS", preDelayIndex }, { "MIX", mixIndex }, { "IN", inputIndex },
        { "CHARACTER", characterIndex }, { "USEMODULATION", modulationIndex }, { "ON", onIndex },
    };

    for (const auto& c : cases)
    {
        // Modulation on, so the slots' oscillators are the ones the units hear.
        auto p = preparedProcessor (48000.0, 64);
        p->parameters.getParameter (p->paramIDs[modulationIndex])->setValueNotifyingHost (1.0f);

        // From the first block on: the mapping that prepare asks for counts as well.
        const auto calls = processCounting (*p, { c.index }, blocksPerSecond (48000.0, 64), 64);

        EXPECT_EQ (calls.total(), 0u) << c.name << " moved on each of " << calls.blocks << " blocks: "
                                      << calls.allocations << " allocations, " << calls.releases << " releases";
    }
}

TEST (MappingHeapCalls, NoneWhenEveryValueMovesOnEveryBlockAtEveryRate)
{
    const std::vector<int> all { decayIndex, preDelayIndex, mixIndex, inputIndex, characterIndex, modulationIndex, onIndex };

    struct Case { double rate; int blockSize; };
    // 88 kHz runs the slower section at its highest rate (29.3 kHz); 8 kHz at its lowest rate
    // with both sections at the host rate; 768 kHz is the highest factor.
    const Case cases[] {
        { 44100.0, 64 }, { 44100.0, 512 }, { 48000.0, 64 }, { 48000.0, 512 }, { 88000.0, 128 },
        { 96000.0, 64 }, { 96000.0, 512 }, { 192000.0, 256 }, { 8000.0, 64 }, { 768000.0, 1024 },
    };

    for (const auto& c : cases)
    {
        auto p = preparedProcessor (c.rate, c.blockSize);
        const auto calls = processCounting (*p, all, blocksPerSecond (c.rate, c.blockSize), c.blockSize);

        EXPECT_EQ (calls.total(), 0u) << c.rate << " Hz, blocks of " << c.blockSize << ": " << calls.allocations
                                      << " allocations, " << calls.releases << " releases in " << calls.blocks << " blocks";
    }
}

TEST (MappingHeapCalls, NoneInTheBlocksAfterAStateLoadOrAReset)
{
    auto p = preparedProcessor (48000.0, 128);
    const std::vector<int> all { decayIndex, preDelayIndex, mixIndex, inputIndex, characterIndex, modulationIndex, onIndex };
    processCounting (*p, all, 100, 128);

    // A state far from the current one: every value and every unit setting changes at once.
    Processor source;
    const std::pair<int, float> stored[] { { decayIndex, 1.0f }, { preDelayIndex, 1.0f }, { mixIndex, 0.3f },
                                           { inputIndex, 1.0f }, { characterIndex, 0.0f },
                                           { modulationIndex, 1.0f }, { onIndex, 1.0f } };

    for (const auto& [index, value] : stored)
        source.parameters.getParameter (source.paramIDs[index])->setValueNotifyingHost (value);

    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    p->setStateInformation (blob.getData(), (int) blob.getSize());
    ASSERT_TRUE (p->parametersChanged.load());
    const auto afterLoad = processCounting (*p, {}, blocksPerSecond (48000.0, 128), 128);
    EXPECT_EQ (afterLoad.total(), 0u) << afterLoad.allocations << " allocations, " << afterLoad.releases << " releases";

    // The units glided to the loaded state; a reset maps everything again from there.
    p->reset();
    const auto afterReset = processCounting (*p, {}, 50, 128);
    EXPECT_EQ (afterReset.total(), 0u) << afterReset.allocations << " allocations, " << afterReset.releases << " releases";
}

TEST (MappingHeapCalls, TheCounterSeesAllocationsAndReleases)
{
    ScopedAllocationCounter counter;
    int* volatile p = new int (3);
    delete p;
    EXPECT_EQ (counter.allocations(), 1u);
    EXPECT_EQ (counter.releases(), 1u);

    // JUCE's heap blocks go to the C allocator directly.
    if (ScopedAllocationCounter::countsCAllocator())
    {
        {
            juce::HeapBlock<float> block (64);
            float* volatile escape = block.get();
            escape[0] = 1.0f;
        }

        EXPECT_EQ (counter.allocations(), 2u);
        EXPECT_EQ (counter.releases(), 2u);
    }
}
} // namespace
