#include "engine/AllpassChain.h"

#include <algorithm>
#include <array>
#include <utility>

void AllpassChain::resize (size_t count)
{
    const size_t previous = stages.size();

    if (count == previous)
        return;

    // A chain that had no stages starts its position afresh; new stages hold index 0 anyway.
    if (previous == 0)
        position = 0;

    // Allocates when the chain grows.
    stages.resize (count);
    memory.resize (count * stride);

    for (size_t k = previous; k < count; ++k)
        std::fill (stageMemory (k), stageMemory (k) + stride, 0.0f);
}

uint8_t AllpassChain::writeIndexOf (size_t k) const noexcept
{
    const auto length = stages[k].length;

    if (length == 0)
        return 0;

    const auto index = (unsigned) position + stages[k].offset;
    return (uint8_t) (index >= length ? index - length : index);
}

std::vector<float> AllpassChain::bufferOf (size_t k) const
{
    const auto& stage = stages[k];
    const unsigned length = stage.length;
    const float* slot = stageMemory (k);

    // Allocates the copy.
    std::vector<float> buffer (length + 1, 0.0f);

    for (unsigned j = 0; j < length; ++j)
    {
        // Buffer element j sits offset places before it in the rotated slot.
        const unsigned rotated = j >= stage.offset ? j - stage.offset : j + length - stage.offset;
        buffer[j] = slot[rotated];
    }

    buffer[length] = slot[length];
    return buffer;
}

void AllpassChain::setStageLength (uint8_t length)
{
    stageLength = length;

    if (std::all_of (stages.begin(), stages.end(), [length] (const Stage& s) { return s.length == length; }))
    {
        if (stages.empty())
            position = 0;

        return;
    }

    // Every stage as a lone stage would hold it, resized and its index wrapped, then stored rotated
    // to the index of stage 0, which becomes the chain's position. Allocates.
    const size_t newStride = (size_t) length + 1;
    std::vector<float> newMemory (stages.size() * newStride, 0.0f);
    std::vector<uint8_t> newIndices (stages.size());

    for (size_t k = 0; k < stages.size(); ++k)
    {
        auto buffer = bufferOf (k);
        auto index = writeIndexOf (k);
        buffer.resize (newStride, 0.0f);

        if (index >= length)
            index = length > 0 ? (uint8_t) (index % length) : uint8_t {};

        newIndices[k] = index;
        std::copy (buffer.begin(), buffer.end(), newMemory.begin() + (std::ptrdiff_t) (k * newStride));
    }

    position = stages.empty() ? uint8_t {} : newIndices[0];

    for (size_t k = 0; k < stages.size(); ++k)
    {
        auto& stage = stages[k];
        stage.length = length;
        stage.offset = length > 0 ? (uint8_t) ((newIndices[k] + length - position) % length) : uint8_t {};

        // Rotate the first length elements so that buffer element j lands offset places earlier.
        float* slot = newMemory.data() + k * newStride;
        std::rotate (slot, slot + stage.offset, slot + length);
    }

    memory = std::move (newMemory);
    stride = newStride;
}

void AllpassChain::setGain (float newGain) noexcept
{
    gain = newGain;
    const float limited = juce::jlimit (-1.0f, 1.0f, newGain);

    for (auto& stage : stages)
        stage.gain = limited;
}

float AllpassChain::processSample (float input) noexcept
{
    if (stages.empty())
        return input;

    jassert (position < stageLength);
    float x = input;
    float* m = memory.data() + position;

    for (const auto& stage : stages)
    {
        jassert (stage.length == stageLength);
        const float g = stage.gain;
        const float y = x * g + *m;
        *m = x - g * y;
        x = y;
        m += stride;
    }

    advance();
    return x;
}

void AllpassChain::clear() noexcept
{
    std::fill (memory.begin(), memory.end(), 0.0f);
}

namespace
{
// Stages [from, to) of the first Width chains, the chains interleaved stage by stage.
template <size_t Width>
void runStages (float** slots, const size_t* strides, const AllpassChain::Stage* const* records,
                float* values, size_t from, size_t to) noexcept
{
    float x[Width];
    float* m[Width];

    for (size_t c = 0; c < Width; ++c)
    {
        x[c] = values[c];
        m[c] = slots[c];
    }

    for (size_t s = from; s < to; ++s)
    {
        for (size_t c = 0; c < Width; ++c)
        {
            const float g = records[c][s].gain;
            const float y = x[c] * g + *m[c];
            *m[c] = x[c] - g * y;
            x[c] = y;
            m[c] += strides[c];
        }
    }

    for (size_t c = 0; c < Width; ++c)
    {
        values[c] = x[c];
        slots[c] = m[c];
    }
}

using StageRunner = void (*) (float**, const size_t*, const AllpassChain::Stage* const*, float*, size_t, size_t) noexcept;

template <size_t... Widths>
constexpr std::array<StageRunner, sizeof...(Widths)> makeRunners (std::index_sequence<Widths...>)
{
    return { &runStages<Widths + 1>... };
}

constexpr auto runners = makeRunners (std::make_index_sequence<AllpassChain::maxTogether>());
} // namespace

void AllpassChain::processSamples (AllpassChain* const* chains, float* values, size_t count) noexcept
{
    jassert (count <= maxTogether);

    // The chains in order of falling stage count, so that stage s runs on a leading group of them.
    size_t order[maxTogether];
    size_t n = 0;

    for (size_t c = 0; c < count; ++c)
        if (! chains[c]->stages.empty())
            order[n++] = c;

    std::sort (order, order + n, [chains] (size_t a, size_t b) { return chains[a]->stages.size() > chains[b]->stages.size(); });

    float x[maxTogether];
    float* slots[maxTogether];
    size_t strides[maxTogether];
    const Stage* records[maxTogether];

    for (size_t i = 0; i < n; ++i)
    {
        auto& chain = *chains[order[i]];
        jassert (chain.position < chain.stageLength);
        x[i] = values[order[i]];
        slots[i] = chain.memory.data() + chain.position;
        strides[i] = chain.stride;
        records[i] = chain.stages.data();
    }

    size_t done = 0;

    for (size_t width = n; width > 0; --width)
    {
        const size_t to = chains[order[width - 1]]->stages.size();

        if (to > done)
            runners[width - 1] (slots, strides, records, x, done, to);

        done = to;
    }

    for (size_t i = 0; i < n; ++i)
    {
        values[order[i]] = x[i];
        chains[order[i]]->advance();
    }
}
