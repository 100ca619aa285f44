#pragma once

#include <juce_dsp/juce_dsp.h>

// The reverb engine: prepared for the host rate and block size, then run once per block.
class Engine
{
public:
    Engine();
    ~Engine();

    // Sizes every buffer for the spec; allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    float sampleRate = 44100.0f;
};
