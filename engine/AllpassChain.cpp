#include "engine/AllpassChain.h"

AllpassChain::~AllpassChain()
{
    // Last stage first.
    while (! stages.empty())
        stages.pop_back();
}

void AllpassChain::resize (size_t count)
{
    while (stages.size() > count)
        stages.pop_back();

    // Reserving grows the pointer list at most once.
    stages.reserve (count);

    while (stages.size() < count)
        // Each new stage allocates its one-sample buffer.
        stages.push_back (std::make_unique<AllpassStage<uint8_t>>());
}

void AllpassChain::setStageLength (uint8_t length)
{
    stageLength = length;

    for (auto& stage : stages)
        // May reallocate the stage's buffer.
        stage->setLength (length);
}

void AllpassChain::setGain (float newGain) noexcept
{
    gain = newGain;
    const float limited = juce::jlimit (-1.0f, 1.0f, newGain);

    for (auto& stage : stages)
        stage->gain = limited;
}

float AllpassChain::processSample (float input) noexcept
{
    float x = input;

    for (auto& stage : stages)
        x = stage->processSample (x, stage->gain);

    return x;
}

void AllpassChain::clear() noexcept
{
    for (auto& stage : stages)
        stage->clear();
}
