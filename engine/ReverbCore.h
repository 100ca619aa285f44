#pragma once

#include "engine/EngineParameters.h"
#include "engine/RateConverter.h"
#include "engine/ReverbSection.h"
#include "engine/TankA.h"
#include "engine/TankB.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

// The wet path: section B (TankB units) at the host rate divided by F and section A (TankA units)
// at the host rate divided by 3F, F = floor(rate / 44100) and each factor at least 1.
class ReverbCore
{
public:
    ReverbCore();
    ~ReverbCore();

    // Sets the rate factors and sizes converters, sections and output buffers; allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset();

    // Replaces the block with the sum of both sections' wet signals; audio thread, allocates nothing.
    void process (juce::dsp::AudioBlock<float>& block) noexcept;

    int32_t baseFactorB = 1;
    int32_t baseFactorA = 3;
    int32_t factorB = 1;
    int32_t factorA = 2;
    juce::AudioBuffer<float> outputB;
    juce::AudioBuffer<float> outputA;
    std::unique_ptr<RateConverter> converterB;
    std::unique_ptr<RateConverter> converterA;
    std::unique_ptr<ReverbSection<TankB>> sectionB;
    std::unique_ptr<ReverbSection<TankA>> sectionA;
    EngineParameters parameters;

private:
    JUCE_DECLARE_NON_COPYABLE (ReverbCore)
};
