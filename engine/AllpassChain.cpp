#include "engine/AllpassChain.h"

#include "engine/Float4.h"

#include <algorithm>
#include <array>
#include <cstring>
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

constexpr auto runners = makeRunners (std::make_index_sequence<AllpassChainGroup::maxChains>());
} // namespace

void AllpassChainGroup::sortByStageCount() noexcept
{
    orderLength = 0;

    for (size_t c = 0; c < count; ++c)
    {
        sortedFor[c] = chains[c];
        countsFor[c] = chains[c]->stages.size();

        if (countsFor[c] > 0)
            order[orderLength++] = (uint8_t) c;
    }

    sortedForCount = count;
    std::sort (order, order + orderLength, [this] (uint8_t a, uint8_t b) { return countsFor[a] > countsFor[b]; });
}

void AllpassChainGroup::keepOrderCurrent() noexcept
{
    bool same = sortedForCount == count;

    for (size_t c = 0; same && c < count; ++c)
        same = sortedFor[c] == chains[c] && countsFor[c] == chains[c]->stages.size();

    if (! same)
        sortByStageCount();
}

void AllpassChainGroup::process() noexcept
{
    keepOrderCurrent();

    float x[maxChains];
    float* slots[maxChains];
    size_t strides[maxChains];
    const AllpassChain::Stage* records[maxChains];

    for (size_t i = 0; i < orderLength; ++i)
    {
        auto& chain = *chains[order[i]];
        jassert (chain.position < chain.stageLength);
        x[i] = *values[order[i]];
        slots[i] = chain.memory.data() + chain.position;
        strides[i] = chain.stride;
        records[i] = chain.stages.data();
    }

    forEachStageSpan ([&] (size_t width, size_t from, size_t to) { runners[width - 1] (slots, strides, records, x, from, to); });

    for (size_t i = 0; i < orderLength; ++i)
    {
        *values[order[i]] = x[i];
        chains[order[i]]->advance();
    }
}

void AllpassChainGroup::keepRunSample (size_t r) noexcept
{
    for (size_t c = 0; c < count; ++c)
        runs[c][r] = *values[c];
}

void AllpassChainGroup::restoreRunSample (size_t r) noexcept
{
    for (size_t c = 0; c < count; ++c)
        *values[c] = runs[c][r];
}

namespace
{
constexpr size_t runLength = AllpassChainGroup::runLength;

// Where sample r of a run meets a chain's stage memory: the position plus r, wrapped.
struct RunPlace
{
    float* slot;
    size_t stride;
    const AllpassChain::Stage* records;
    size_t index[runLength];
    bool contiguous;   // the run's elements lie in a row
    bool shared;       // shorter than the run: a later sample reads what an earlier one wrote
};

// One stage over the run's samples in their order, each reading its element after the earlier
// samples' writes: the order one sample at a time gives, for a stage of any length.
inline void runStageInOrder (const RunPlace& place, float g, float* xs) noexcept
{
    for (size_t r = 0; r < runLength; ++r)
    {
        float& m = place.slot[place.index[r]];
        const float y = xs[r] * g + m;
        m = xs[r] - g * y;
        xs[r] = y;
    }
}

// Stages [from, to) of the first Width chains over a run, the chains interleaved stage by stage
// and each stage taking the run's samples side by side (one vector register where the compiler
// offers vector types; the same multiplies, adds and subtractions lane by lane).
template <size_t Width>
void runStagesOverRunNarrow (RunPlace* places, float (*x)[runLength], size_t from, size_t to) noexcept
{
#if ORVAMO_HAS_FLOAT4
    static_assert (runLength == 4, "one vector of four floats per chain");
    Float4 v[Width];

    for (size_t c = 0; c < Width; ++c)
        std::memcpy (&v[c], x[c], sizeof (Float4));

    for (size_t s = from; s < to; ++s)
    {
        // Unrolled, so that each chain's samples stay in a register from stage to stage.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC unroll 16
#elif defined(__clang__)
 #pragma clang loop unroll(full)
#endif
        for (size_t c = 0; c < Width; ++c)
        {
            auto& place = places[c];

            if (place.shared)
            {
                float lanes[runLength];
                std::memcpy (lanes, &v[c], sizeof (lanes));
                runStageInOrder (place, place.records[s].gain, lanes);
                std::memcpy (&v[c], lanes, sizeof (lanes));
                place.slot += place.stride;
                continue;
            }

            const auto gain = place.records[s].gain;
            const Float4 g { gain, gain, gain, gain };
            float* const m = place.slot;
            Float4 old;

            if (place.contiguous)
                std::memcpy (&old, m + place.index[0], sizeof (old));
            else
                old = Float4 { m[place.index[0]], m[place.index[1]], m[place.index[2]], m[place.index[3]] };

            const Float4 y = v[c] * g + old;
            const Float4 w = v[c] - g * y;

            if (place.contiguous)
            {
                std::memcpy (m + place.index[0], &w, sizeof (w));
            }
            else
            {
                for (size_t r = 0; r < runLength; ++r)
                    m[place.index[r]] = w[r];
            }

            v[c] = y;
            place.slot += place.stride;
        }
    }

    for (size_t c = 0; c < Width; ++c)
        std::memcpy (x[c], &v[c], sizeof (Float4));
#else
    for (size_t s = from; s < to; ++s)
    {
        for (size_t c = 0; c < Width; ++c)
        {
            auto& place = places[c];
            runStageInOrder (place, place.records[s].gain, x[c]);
            place.slot += place.stride;
        }
    }
#endif
}

// A few chains keep the multiply-adds busy and their samples fit the registers: more are run in
// further passes over the same stages, as the chains are independent.
constexpr size_t chainsPerPass = 6;

template <size_t Width>
void runStagesOverRun (RunPlace* places, float (*x)[runLength], size_t from, size_t to) noexcept
{
    if constexpr (Width > chainsPerPass)
    {
        runStagesOverRunNarrow<chainsPerPass> (places, x, from, to);
        runStagesOverRun<Width - chainsPerPass> (places + chainsPerPass, x + chainsPerPass, from, to);
    }
    else
    {
        runStagesOverRunNarrow<Width> (places, x, from, to);
    }
}

using RunRunner = void (*) (RunPlace*, float (*)[runLength], size_t, size_t) noexcept;

template <size_t... Widths>
constexpr std::array<RunRunner, sizeof...(Widths)> makeRunRunners (std::index_sequence<Widths...>)
{
    return { &runStagesOverRun<Widths + 1>... };
}

constexpr auto runRunners = makeRunRunners (std::make_index_sequence<AllpassChainGroup::maxChains>());
} // namespace

void AllpassChainGroup::processRun() noexcept
{
    keepOrderCurrent();

    RunPlace places[maxChains];
    alignas (16) float x[maxChains][runLength];

    for (size_t i = 0; i < orderLength; ++i)
    {
        const size_t c = order[i];
        auto& chain = *chains[c];
        const size_t length = chain.stageLength;
        jassert (chain.position < length);
        auto& place = places[i];
        place.slot = chain.memory.data();
        place.stride = chain.stride;
        place.records = chain.stages.data();

        for (size_t r = 0; r < runLength; ++r)
        {
            place.index[r] = (chain.position + r) % length;
            x[i][r] = runs[c][r];
        }

        place.contiguous = place.index[runLength - 1] == place.index[0] + runLength - 1;
        place.shared = length < runLength;
    }

    forEachStageSpan ([&] (size_t width, size_t from, size_t to) { runRunners[width - 1] (places, x, from, to); });

    for (size_t i = 0; i < orderLength; ++i)
    {
        const size_t c = order[i];
        auto& chain = *chains[c];

        for (size_t r = 0; r < runLength; ++r)
            runs[c][r] = x[i][r];

        chain.position = (uint8_t) ((chain.position + runLength) % chain.stageLength);
    }
}
