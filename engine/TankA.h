#pragma once

#include <juce_dsp/juce_dsp.h>

#include "engine/Allpass.h"
#include "engine/DelayLine.h"
#include "engine/FilterCascade.h"
#include "engine/TankAParameters.h"
#include "engine/TankAPreset.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// The reverb unit of the slower reverb section: one mono input, a left and a right output. An
// input diffuser and filter feed a five-loop feedback delay network whose loops each run a delay
// line, a long allpass chain, a damping shelf and a decay gain, mixed by a Householder matrix and a
// fixed orthogonal matrix. An auxiliary loop and a parallel band-limited path add to the outputs.
// All tuning comes from a table of ten preset records and the parameter block.
class TankA
{
public:
    using ThiranDelay = DelayLine<juce::dsp::DelayLineInterpolationTypes::Thiran>;
    using LinearDelay = DelayLine<juce::dsp::DelayLineInterpolationTypes::Linear>;
    using PlainDelay = DelayLine<juce::dsp::DelayLineInterpolationTypes::None>;

    static constexpr size_t numLoops = 5;
    static constexpr size_t numModulationBuffers = 6;

    // Builds every block and the preset table; allocates. No rate is applied until prepare.
    TankA();
    ~TankA();

    // Sizes the unit for its own rate and recomputes everything; allocates.
    void prepare (float newSampleRate, const juce::dsp::ProcessSpec& spec, size_t modulationBufferLength);

    // Clears all signal state, restarts the size glide and recomputes everything; may allocate.
    void reinitialise();

    // Full recomputation from the parameter block; may allocate.
    void update (bool reinitialiseOnPresetChange);

    // Recomputes what the parameter block changed since the last call, on the audio thread between
    // blocks. Allocates nothing unless the preset record changes.
    void applyParameterChanges();

    // One input sample through the unit; returns outputs[channel]. Allocates nothing: a line that a
    // size glide's control tick grows stays within the room prepare reserved.
    float processSample (float input, size_t sampleIndex, int channel) noexcept;

    // processSample in three parts, so that a run of samples, or two units, can share the work:
    // the input path of n samples (diffuser, blends, input filters and the whole parallel path),
    // which the loops never feed back into; then per sample i of those, the control tick and the
    // line reads, with the loop chains and the auxiliary chain added to the group; and, once the
    // group has run, the rest of the loops and the outputs. No allocation beyond processSample's;
    // n is at most the prepared modulation buffer length.
    void processInputPath (const float* input, size_t n) noexcept;
    void beginLoopSample (size_t i, size_t sampleIndex, AllpassChainGroup& group) noexcept;
    void endLoopSample (size_t i) noexcept;
    // After beginLoopSample: how many samples, that one first, may take their line reads before
    // any of them is written back and no control tick falls inside (the chains bound it further).
    size_t loopRunLimit() const noexcept;

    // Sub-updaters, each reading the parameter block and the selected record.
    void resizeDelayLines();
    void reserveDelayRoom();
    void resizeAllpassChains();
    void updateDelayLengths();
    void updateDecayGains (float decaySeconds);
    void updateAuxiliaryLoop();
    void updateLoopFilters (float decaySeconds);
    void updateInputFilters();
    void updateAllpassLengths();
    void updateAllpassGains();
    void updateParallelPath();
    void updateChainOutputGains (bool unitPerChannel, const std::vector<float>& panWeights);

    // The record that parameters.presetIndex and parameters.variant select.
    const TankAPreset& selectedPreset() const noexcept;

    // Three-point curve over blend: 0 at 0, mid at 0.5, high at 1.
    static float blendCurve (float mid, float high, float blend) noexcept;
    // 0 at 0.2 s, 1 at 4 s and above.
    static float shortDecayFactorFor (float decaySeconds) noexcept;
    // The allpass gain limit: 0.1 at the shortest decays, 0.75 at 4 s and above.
    static float allpassGainLimit (float shortDecay) noexcept;

    float sampleRate = 44100.0f;
    size_t appliedPresetIndex = 10, appliedVariant = 10;   // 10: not yet built for any record
    float outputScale = 0.2f;
    std::vector<float> loopGains;
    std::vector<float> chainGains;
    std::vector<float> delayLengths;
    std::vector<float> delayLengthsLow, delayLengthsHigh;  // sweep range of the linear lines
    std::vector<float> loopLengths;                        // chain plus delay, for the decay gains
    std::array<std::vector<float>, numModulationBuffers> modulationBuffers;
    std::vector<float> outputGainsLeft, outputGainsRight;
    float diffuserMix = 0.0f, auxiliaryMix = 0.0f, parallelMix = 0.0f;
    bool auxiliaryActive = true;
    bool parallelActive = false;
    float chainOutputs[numLoops] {}, filterOutputs[numLoops] {}, householderOutputs[numLoops] {}, mixOutputs[numLoops] {};
    std::vector<float> outputs;
    // Per sample of a block: the loops' input, the auxiliary loop's input and the parallel path's output.
    std::vector<float> loopInputs, auxiliaryInputs, parallelInputs;
    float auxiliaryChainValue = 0.0f;
    float samplesPerMs = 44.1f;
    std::vector<std::unique_ptr<AllpassChain>> chains;
    std::vector<std::unique_ptr<ThiranDelay>> thiranDelays;
    std::vector<std::unique_ptr<LinearDelay>> linearDelays;
    std::vector<std::unique_ptr<IirSection<float>>> loopFilters;
    std::unique_ptr<FilterCascadePair> inputHighPass;
    std::unique_ptr<IirSection<float>> decayShelf, strongShelf;
    std::vector<std::vector<float>> householder;
    std::vector<std::vector<float>> mixMatrix;
    std::unique_ptr<AllpassChain> auxiliaryChain;
    std::unique_ptr<PlainDelay> auxiliaryDelay;
    std::unique_ptr<FilterCascadePair> auxiliaryHighPass, auxiliaryLowPass;
    float auxiliaryFeedback = 0.0f, auxiliaryLevel = 0.0f, parallelLevel = 0.0f;
    float outputLevel = 1.0f;
    std::unique_ptr<FilterCascadePair> parallelHighPass, parallelLowPass;
    bool auxiliaryInverted = false;                        // second auxiliary topology (rows 3 and 4)
    float shortDecayFactor = 0.0f;
    juce::SmoothedValue<float> sizeGlide;                  // linear glide of size, one step per call
    int32_t controlCounter = 0;
    int32_t controlPeriod = 5;                             // ticks every controlPeriod + 1 samples
    float sizeScaleLong[2][5] { { 4.0f, 1.5f, 2.0f, 3.0f, 2.0f }, { 2.0f, 1.5f, 2.5f, 3.0f, 3.0f } };
    float sizeScaleShort[2][5] { { 1.0f / 9.0f, 1.0f / 7.0f, 1.0f / 6.0f, 1.0f / 9.0f, 1.0f / 6.0f },
                                 { 1.0f / 9.0f, 1.0f / 7.0f, 1.0f / 6.0f, 1.0f / 7.0f, 1.0f / 5.0f } };
    std::unique_ptr<AllpassDiffuser> diffuser;
    TankAParameters parameters;
    TankAPreviousParameters previousParameters;
    TankAPreset presets[5][2];

private:
    void retargetSizeGlide() noexcept;
    void updateInputMixes();
    void updateOutputLevel (float decaySeconds) noexcept;
    void updateAuxiliaryLoopIfUsed();
    void runControlTick();

    JUCE_DECLARE_NON_COPYABLE (TankA)
};
