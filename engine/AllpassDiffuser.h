#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Eight 16-bit allpass stages of fixed lengths, defined at 32000 Hz and scaled to the running rate:
// the tank units' input diffusion. The stages' delay memories lie one after another in one block;
// each stage does the arithmetic of AllpassStage<uint16_t> with its own index.
class AllpassDiffuser
{
public:
    // One stage's settings and index; its length + 1 samples of delay memory start at start.
    struct Stage
    {
        float gain = 0.5f;
        uint16_t length = 0;
        uint16_t writeIndex = 0;
        size_t start = 0;
    };

    // Builds eight unsized stages with gain 0.625; usable after the first prepare. Allocates.
    AllpassDiffuser();

    AllpassDiffuser (const AllpassDiffuser&) = delete;
    AllpassDiffuser& operator= (const AllpassDiffuser&) = delete;

    // Scales the stage lengths to the rate and resizes the buffers (kept samples stay, new ones are 0);
    // an index beyond a new length is wrapped into it. May allocate.
    void prepare (float newSampleRate);

    // Runs stages 0 to count - 1 per sample, at most all of them.
    void setNumStages (size_t count) noexcept;

    // The input through the active stages in order, each with its own gain; the input itself with none.
    float processSample (float input) noexcept
    {
        float x = input;
        float* const base = memory.data();

        for (size_t k = 0; k < numStages; ++k)
        {
            auto& stage = stages[k];
            jassert (stage.length > 0 && stage.writeIndex < stage.length);
            float* const m = base + stage.start;
            const uint16_t i = stage.writeIndex;
            const float g = stage.gain;
            const float y = x * g + m[i];
            m[i] = x - g * y;
            const auto next = static_cast<uint16_t> (i + 1);
            stage.writeIndex = next == stage.length ? uint16_t {} : next;
            x = y;
        }

        return x;
    }

    // Samples 0 to n - 1 in place, each as processSample would give it. A stage runs over several
    // samples at a time: none of them reads memory written within the same run when the run is no
    // longer than the stage, so each stage in turn takes a run, up to the shortest active length.
    void processBlock (float* samples, size_t n) noexcept;
    // The same from input to output, which may be the same memory.
    void processBlock (const float* input, float* output, size_t n) noexcept
    {
        if (input != output)
            std::copy (input, input + n, output);

        processBlock (output, n);
    }

    // Zeroes every stage's memory; lengths and indices stay.
    void clear() noexcept;

    // Stage k's delay memory, length + 1 samples; allocates the copy.
    std::vector<float> bufferOf (size_t k) const;

    float sampleRate = 44100.0f;
    std::vector<int32_t> baseLengths { 126, 180, 269, 444, 151, 205, 245, 405 };
    std::vector<float> scaledLengths;
    size_t numStages = 8;
    float gain = 0.625f;
    std::vector<Stage> stages;

private:
    std::vector<float> memory;
};
