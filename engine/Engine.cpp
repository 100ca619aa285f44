#include "engine/Engine.h"

Engine::Engine() = default;
Engine::~Engine() = default;

void Engine::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;
}

void Engine::reset() {}

// Until the reverb core is in place the block passes through unchanged.
void Engine::process (const juce::dsp::AudioBlock<float>&) noexcept {}
