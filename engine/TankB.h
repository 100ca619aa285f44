#pragma once

#include "engine/Allpass.h"
#include "engine/DelayLine.h"
#include "engine/FilterCascade.h"
#include "engine/TankBParameters.h"
#include "engine/TankBPresets.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// A feedback delay network of three or four lines. The mono input passes a resonant low-pass, an
// input gain, a Butterworth high-pass and a blend with an allpass diffuser, and is injected into
// every line; each line runs a delay, an allpass chain, a high shelf and a decay gain, and a
// Householder matrix mixes the lines back into the delays. The two outputs tap the chains.
class TankB
{
public:
    // Builds the lines, filters, chains and the ten preset records; allocates.
    TankB();
    ~TankB();

    TankB (const TankB&) = delete;
    TankB& operator= (const TankB&) = delete;

    // Sizes the unit for its section's rate and block length, then applies the whole parameter block
    // (rebuilding the unit when the selected record changed). Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Applies the whole parameter block; with true, a change of record first clears the unit.
    // Allocates (filter designs, line and chain sizes).
    void update (bool reinitialiseOnPresetChange);

    // Clears every signal memory, restarts the size glide and applies the whole block. Allocates
    // only through update.
    void reinitialise();

    // Recomputes what changed in the parameter block since the previous call; runs on the audio
    // thread and allocates only for the filters and sizes whose inputs changed.
    void applyParameterChanges();

    // Room of each delay line for the largest size of the record; resizing clears a line.
    void resizeDelayLines();
    // One glide step, then the lines' nominal, shortest and longest delays. No allocation.
    void updateDelayTimes() noexcept;
    // Feedback matrix, effective decay and per-line decay gains. No allocation while the line
    // count stays.
    void updateDecayGains();
    // One shared high-shelf coefficient object for all lines; allocates it.
    void updateShelfFilters (float decaySeconds);
    // Redesigns the input high-pass and low-pass; allocates their coefficients.
    void updateInputFilters();
    // Line allpass gains from diffusion and rate. No allocation.
    void updateAllpassGains() noexcept;

    // Processes one sample at the unit's rate and returns outputs[channel]; both outputs stay in
    // outputs. No allocation.
    float processSample (float input, size_t sampleIndex, int channel) noexcept;

    // processSample in three parts, so that a run of samples, or two units, can share the work:
    // the input path (low-pass, gain, high-pass, diffuser blend) of n samples into loopInputs, which
    // the loops never feed back into; then per sample i of those, the control tick and the line
    // reads, with the line chains added to the group; and, once the group has run, the rest of the
    // loop (i only keeps the call the same as TankA's). No allocation; n is at most the prepared block size.
    void processInputPath (const float* input, size_t n) noexcept;
    void beginLoopSample (size_t i, size_t sampleIndex, AllpassChainGroup& group) noexcept;
    void endLoopSample (size_t i) noexcept;
    // After beginLoopSample: how many samples, that one first, may take their line reads before
    // any of them is written back and no control tick falls inside (the chains bound it further).
    size_t loopRunLimit() const noexcept;

    // Second-order low-pass whose magnitude matches the analog prototype 1 / (s^2 + s / q + 1)
    // scaled to cutoffHz, also near the Nyquist frequency. Returns { b0, b1, b2, a0, a1, a2 }.
    static std::array<double, 6> designAnalogMatchedLowpass (double cutoffHz, double q, double sampleRate) noexcept;

    // The values of the last applyParameterChanges; the initial ones match no real block.
    struct LastParameters
    {
        uint64_t presetIndex = 99;
        uint64_t variant = 99;
        float decaySeconds = -1.0f;
        float diffusion = -1.0f;
        float tone = -1.0f;
        float size = -1.0f;
        int32_t unitPerChannel = -1;
    };

    using ThiranLine = DelayLine<juce::dsp::DelayLineInterpolationTypes::Thiran>;
    using LinearLine = DelayLine<juce::dsp::DelayLineInterpolationTypes::Linear>;

    float sampleRate = 44100.0f;
    uint64_t currentPresetIndex = 10;   // 10: no record applied yet
    uint64_t currentVariant = 10;
    uint64_t lineCount = 4;
    float inverseLineCount = 0.25f;
    std::vector<float> lineAllpassGains;
    std::vector<float> lineDecayGains;
    std::vector<float> leftGains;
    std::vector<float> rightGains;
    std::vector<float> outputs;
    float lineReturns[4] = {};
    float lineInputs[4] = {};
    float lineTaps[4] = {};
    float diffuserMix = 0.0f;
    float inputGain = 0.5f;
    float effectiveDecaySeconds = 1.0f;
    juce::SmoothedValue<float> sizeSmoother;
    int32_t controlCounter = 0;
    int32_t controlPeriod = 5;
    float shrinkDivisors[2][5] = { { 5.0f, 4.0f, 5.0f, 5.0f, 5.0f }, { 9.0f, 4.0f, 5.0f, 5.0f, 6.0f } };
    float growFactors[2][5] = { { 3.0f, 2.0f, 2.0f, 5.0f, 2.0f }, { 9.0f, 2.0f, 2.0f, 5.0f, 2.0f } };
    std::vector<float> linePans { 0.0f, 0.6f, 1.0f, 0.3f };
    float samplesPerMs = 44.1f;
    std::vector<float> delaySamples;
    std::vector<float> delayMinSamples;
    std::vector<float> delayMaxSamples;
    std::vector<float> loopSamples;
    std::vector<float> modulationBuffers[6];
    std::vector<float> loopInputs;                  // the input path's output, one per sample of a block
    std::vector<float> diffusedInputs;              // the diffuser's share of it
    std::vector<std::unique_ptr<AllpassChain>> chains;
    std::vector<std::unique_ptr<ThiranLine>> thiranLines;
    std::vector<std::unique_ptr<LinearLine>> linearLines;
    std::vector<std::unique_ptr<IirSection<float>>> shelfFilters;
    std::unique_ptr<IirSection<float>> lowpass;
    std::unique_ptr<FilterCascadePair> highpass;
    std::vector<std::vector<float>> feedbackMatrix;
    std::unique_ptr<AllpassDiffuser> diffuser;
    TankBParameters parameters;
    LastParameters lastParameters;
    TankBPreset presets[5][2];

private:
    // The record and size-table cells selected by parameters (row and variant kept in range).
    const TankBPreset& selectedPreset() const noexcept;
    float shrinkDivisor() const noexcept;
    float growFactor() const noexcept;

    // Steps of update shared with applyParameterChanges.
    void updateLineCount() noexcept;
    void resizeChains();
    void glideToSize();
    void updateDiffuser() noexcept;
    void updateStageLengths();
    void updateInputGain() noexcept;
    void updateOutputWeights() noexcept;
};
