#include "engine/AllpassDiffuser.h"

#include <limits>

AllpassDiffuser::AllpassDiffuser()
{
    const float limited = juce::jlimit (-1.0f, 1.0f, gain);
    // Allocates the pointer list once.
    stages.reserve (baseLengths.size());

    for (size_t k = 0; k < baseLengths.size(); ++k)
    {
        // Each stage allocates its one-sample buffer.
        auto stage = std::make_unique<AllpassStage<uint16_t>>();
        stage->gain = limited;
        stages.push_back (std::move (stage));
    }
}

AllpassDiffuser::~AllpassDiffuser()
{
    // Last stage first.
    while (! stages.empty())
        stages.pop_back();
}

void AllpassDiffuser::prepare (float newSampleRate)
{
    sampleRate = newSampleRate;
    // Allocates only the first time.
    scaledLengths.resize (stages.size());

    constexpr float maxLength = (float) std::numeric_limits<uint16_t>::max();

    for (size_t k = 0; k < stages.size(); ++k)
    {
        scaledLengths[k] = (float) baseLengths[k] * sampleRate / 32000.0f;

        // Truncated toward zero; out-of-range rates are pinned so the conversion stays defined.
        const float scaled = scaledLengths[k];
        const auto length = scaled >= maxLength ? std::numeric_limits<uint16_t>::max()
                                                : (scaled > 0.0f ? static_cast<uint16_t> (scaled) : uint16_t {});
        // May reallocate the stage's buffer.
        stages[k]->setLength (length);
    }
}

void AllpassDiffuser::setNumStages (size_t count) noexcept
{
    numStages = std::min (count, stages.size());
}

float AllpassDiffuser::processSample (float input) noexcept
{
    float x = input;

    for (size_t k = 0; k < numStages; ++k)
        x = stages[k]->processSample (x, stages[k]->gain);

    return x;
}

void AllpassDiffuser::clear() noexcept
{
    for (auto& stage : stages)
        stage->clear();
}
