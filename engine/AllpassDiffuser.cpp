/*
 * Diffuses a signal through allpass stages whose delays lie back to back in one block of memory.
 * The constructor lays out one-sample slots, prepare replaces them with slots scaled to the rate
 * and must run before active stages process audio, and processBlock then passes samples from stage
 * to stage in runs. Each record's start and writeIndex locate its delay in the block, so the block
 * and the starts must change together.
 */
#include "engine/AllpassDiffuser.h"

#include "engine/AllpassStage.h"

#include <algorithm>
#include <limits>

AllpassDiffuser::AllpassDiffuser()
{
    const float limited = juce::jlimit (-1.0f, 1.0f, gain);

    // Allocates the records and one sample of memory per stage.
    stages.resize (baseLengths.size());
    memory.assign (stages.size(), 0.0f);

    for (size_t k = 0; k < stages.size(); ++k)
    {
        stages[k].gain = limited;
        // One sample per stage puts slot k at k, so the first prepare already has a valid sample
        // to copy from each.
        stages[k].start = k;
    }
}

std::vector<float> AllpassDiffuser::bufferOf (size_t k) const
{
    const auto& stage = stages[k];
    const auto first = memory.begin() + (std::ptrdiff_t) stage.start;
    return { first, first + (std::ptrdiff_t) stage.length + 1 };
}

void AllpassDiffuser::prepare (float newSampleRate)
{
    sampleRate = newSampleRate;
    // Allocates only the first time.
    scaledLengths.resize (stages.size());

    constexpr float maxLength = (float) std::numeric_limits<uint16_t>::max();
    std::vector<uint16_t> lengths (stages.size());
    size_t total = 0;

    for (size_t k = 0; k < stages.size(); ++k)
    {
        // At 44100 Hz a base length of 126 gives 173.64, cut to 173, so the slot takes 174
        // samples.
        scaledLengths[k] = (float) baseLengths[k] * sampleRate / 32000.0f;

        // Truncated toward zero; out-of-range rates are pinned so the conversion stays defined.
        const float scaled = scaledLengths[k];
        lengths[k] = scaled >= maxLength ? std::numeric_limits<uint16_t>::max()
                                         : (scaled > 0.0f ? static_cast<uint16_t> (scaled) : uint16_t {});
        total += (size_t) lengths[k] + 1;
    }

    // Each stage keeps the samples its new length leaves, new ones are 0. Allocates the new block.
    std::vector<float> newMemory (total, 0.0f);
    size_t start = 0;

    for (size_t k = 0; k < stages.size(); ++k)
    {
        auto& stage = stages[k];
        // Both slots hold their length plus one, so the shorter one bounds the copy.
        const auto kept = (size_t) std::min (stage.length, lengths[k]) + 1;
        const auto from = memory.begin() + (std::ptrdiff_t) stage.start;
        std::copy (from, from + (std::ptrdiff_t) kept, newMemory.begin() + (std::ptrdiff_t) start);

        stage.length = lengths[k];
        stage.start = start;
        start += (size_t) lengths[k] + 1;

        if (stage.writeIndex >= stage.length)
            stage.writeIndex = stage.length > 0 ? static_cast<uint16_t> (stage.writeIndex % stage.length) : uint16_t {};
    }

    memory = std::move (newMemory);
}


void AllpassDiffuser::processBlock (float* samples, size_t n) noexcept
{
    if (numStages == 0)
        return;

    size_t shortest = stages[0].length;

    for (size_t k = 1; k < numStages; ++k)
        shortest = std::min (shortest, (size_t) stages[k].length);

    jassert (shortest > 0);

    for (size_t start = 0; start < n;)
    {
        // With a shortest stage of 126, 512 samples go as four runs of 126 and one of 8.
        const size_t run = std::min (n - start, shortest);

        for (size_t k = 0; k < numStages; ++k)
        {
            auto& stage = stages[k];
            float* const m = memory.data() + stage.start;
            const size_t i = stage.writeIndex, length = stage.length;
            // The run is split where the delay wraps: length 126, index 100 and run 126 give 26
            // samples from index 100, then 100 from the slot's start.
            const size_t first = std::min (run, length - i);

            runAllpassSegment (samples + start, m + i, stage.gain, first);
            runAllpassSegment (samples + start + first, m, stage.gain, run - first);

            // The sum stays below twice the length, so one subtraction wraps it.
            const size_t next = i + run;
            stage.writeIndex = (uint16_t) (next >= length ? next - length : next);
        }

        start += run;
    }
}

void AllpassDiffuser::setNumStages (size_t count) noexcept
{
    // Stages beyond the count keep their memory and index untouched until they are active again.
    numStages = std::min (count, stages.size());
}

void AllpassDiffuser::clear() noexcept
{
    std::fill (memory.begin(), memory.end(), 0.0f);
}
