#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

// One allpass stage's arithmetic over count consecutive samples (in place) and memory elements,
// sample j with memory[j]: what processSample does count times, when none of these elements is
// read after being written in the same call, i.e. count is at most the stage's length.
inline void runAllpassSegment (float* __restrict samples, float* __restrict memory, float g, size_t count) noexcept
{
    for (size_t j = 0; j < count; ++j)
    {
        const float x = samples[j];
        const float y = x * g + memory[j];
        memory[j] = x - g * y;
        samples[j] = y;
    }
}

// One Schroeder allpass: y[n] = g x[n] + w[n - L], w[n] = x[n] - g y[n], i.e. (g + z^-L) / (1 + g z^-L).
// The index type sets the widest delay: chain stages are 8-bit, diffuser stages 16-bit.
template <typename IndexType>
class AllpassStage
{
public:
    static_assert (std::is_same_v<IndexType, uint8_t> || std::is_same_v<IndexType, uint16_t>,
                   "allpass stages use 8-bit or 16-bit indices");

    // Sets the delay and resizes the buffer to newLength + 1 samples, keeping the samples that remain and
    // zeroing new ones. An index that the shorter length leaves behind is wrapped into it, so the next sample
    // stays in range. May allocate, so never call it from processSample.
    void setLength (IndexType newLength)
    {
        length = newLength;
        // Resizing may reallocate the delay memory.
        buffer.resize (static_cast<size_t> (newLength) + 1, 0.0f);

        if (writeIndex >= length)
            writeIndex = length > 0 ? static_cast<IndexType> (writeIndex % length) : IndexType {};
    }

    // Zeroes the delay memory; length, gain and index stay.
    void clear() noexcept { std::fill (buffer.begin(), buffer.end(), 0.0f); }

    // One sample with coefficient g: one multiply-add, one multiply-subtract, one write, one index step.
    float processSample (float input, float g) noexcept
    {
        jassert (length > 0 && writeIndex < length && buffer.size() >= length);

        const IndexType i = writeIndex;
        const float output = input * g + buffer[i];
        buffer[i] = input - g * output;

        // The index stays below length, so wrapping by comparison equals the modulo, without a division.
        const auto next = static_cast<IndexType> (i + 1);
        writeIndex = next == length ? IndexType {} : next;
        return output;
    }

    std::vector<float> buffer = std::vector<float> (1, 0.0f);
    IndexType length = 0;
    float gain = 0.5f;
    IndexType writeIndex = 0;
};
