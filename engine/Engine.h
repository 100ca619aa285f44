#pragma once

#include "engine/DelayLine.h"
#include "engine/EngineParameters.h"
#include "engine/IirSectionPipeline.h"
#include "engine/ReverbCore.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>

// The reverb signal chain around the core: dry copy, pre-delay, mono mix-down, the two output
// shelves and the wet/dry mix. Only the processor calls it; the parameter mapping writes its members.
class Engine
{
public:
    // The shelves' corners are a small fraction of the host rate, where float states would add
    // rounding noise that grows with the rate: they run in double precision.
    using Shelf = IirChannelSections<double>;
    using PreDelayLine = DelayLine<juce::dsp::DelayLineInterpolationTypes::Linear>;

    Engine();
    ~Engine();

    // Sizes every buffer and line for the host rate and block size and derives the rate factors; allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears all signal state; settings, sizes and coefficients stay.
    void reset();

    // One host block in place; audio thread, allocates nothing.
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

    // The largest input magnitude the wet path takes: 2^30, about 187 dB above full scale. The
    // engine overflows from about 1e32 on, so this leaves a margin of more than 400 dB, and no
    // signal a host or an upstream plug-in means to send comes anywhere near it.
    static constexpr float largestInputMagnitude = 1073741824.0f;

    // Replaces in place with 0 every NaN, every infinity and every sample beyond
    // largestInputMagnitude; every other sample keeps its bits.
    static void silenceUnusable (float* samples, int numSamples) noexcept;

    // Replaces every sample in place with a zero of its own sign: x * 0 for finite x, and a zero
    // for NaN and infinity, where the product would be NaN.
    static void zeroKeepingSign (float* samples, int numSamples) noexcept;

    float sampleRate = 44100.0f;
    bool preDelayActive = false;
    juce::AudioBuffer<float> workBuffer;
    juce::AudioBuffer<float> dryBuffer;
    std::unique_ptr<PreDelayLine> preDelay;
    Shelf highFilter;
    Shelf lowFilter;
    std::unique_ptr<ReverbCore> core;
    EngineParameters parameters;

    // Whether flush-to-zero and denormals-are-zero were on during the last process call: the caller
    // owns that mode, and this lets a test see that it really sets it (one register read per block).
    bool denormalsWereDisabled = false;

private:
    JUCE_DECLARE_NON_COPYABLE (Engine)
};
