#pragma once

#include "engine/DelayLine.h"
#include "engine/EngineParameters.h"
#include "engine/ReverbCore.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

// The reverb signal chain around the core: dry copy, pre-delay, mono mix-down, the two output
// shelves and the wet/dry mix. Only the processor calls it; the parameter mapping writes its members.
class Engine
{
public:
    using Shelf = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
    using PreDelayLine = DelayLine<juce::dsp::DelayLineInterpolationTypes::Linear>;

    Engine();
    ~Engine();

    // Sizes every buffer and line for the host rate and block size and derives the rate factors; allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears all signal state; settings, sizes and coefficients stay.
    void reset();

    // One host block in place; audio thread, allocates nothing.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    float sampleRate = 44100.0f;
    bool preDelayActive = false;
    juce::AudioBuffer<float> workBuffer;
    juce::AudioBuffer<float> dryBuffer;
    std::unique_ptr<PreDelayLine> preDelay;
    Shelf highFilter;
    Shelf lowFilter;
    std::unique_ptr<ReverbCore> core;
    EngineParameters parameters;

private:
    JUCE_DECLARE_NON_COPYABLE (Engine)
};
