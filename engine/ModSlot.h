#pragma once

#include "Lfo.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

// Settings of one modulation slot, copied whole from the owners' parameter blocks.
struct ModSlotSettings
{
    int32_t source = 1;        // 0 = envelope follower on the slot's input, anything else = LFO
    float attackMs = 0.0f;
    float releaseMs = 0.0f;
    int32_t lfoShape = 0;      // 1 to 5: triangle, ramp down, ramp up, atan sine, random table; else sine
    float rate = 0.0f;         // LFO rate in Hz
    float depth = 1.0f;        // carried along; the owners apply their own slot gains
};

static_assert (sizeof (ModSlotSettings) == 24 && std::is_standard_layout<ModSlotSettings>::value,
               "ModSlotSettings is a plain record of six 32-bit fields");

// One-pole level follower whose coefficient switches between attack and release by the direction
// of the change. Mode 1 smooths the square and returns its root (an RMS-style level).
class EnvelopeFollower
{
public:
    // Takes the rate, recomputes both coefficients and sizes the level to one value per channel; allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    void reset() noexcept;

    // Recomputes both coefficients from attackMs, releaseMs and timeScale.
    void updateCoefficients() noexcept;

    // One step on level element 0; the level must have been sized by prepare.
    float processSample (float input) noexcept;

    // exp (timeScale / timeMs) in double precision, or 0 for times below 0.001 ms.
    static float coefficientFor (double timeScale, float timeMs) noexcept;

    std::vector<float> state;
    double sampleRate = 44100.0;
    double timeScale = -0.142;
    float attackMs = 1.0f;
    float releaseMs = 100.0f;
    float attackCoefficient = 0.867621256f;      // exp (-0.142)
    float releaseCoefficient = 0.998581008f;    // exp (-0.00142)
    int32_t mode = 1;
};

// Holds a slot's envelope follower and the times last applied to it.
struct EnvelopeSource
{
    float attackMs = 1.0f;
    float releaseMs = 1.0f;
    std::unique_ptr<EnvelopeFollower> follower = std::make_unique<EnvelopeFollower>();
};

// Produces one block of control values for one modulation destination, from an LFO or from the
// envelope of its input.
class ModSlot
{
public:
    // Builds the LFO (with its lookup tables) and the follower; allocates.
    ModSlot();

    // Applies `settings` after the owner copied a new record into it, on the audio thread when the
    // parameter mapping runs; allocates nothing.
    void applySettings() noexcept;

    // Takes the section's rate, block size and channel count; allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears the follower level and restarts the LFO; allocates nothing.
    void reset();

    // Writes (or, with accumulate, adds) numSamples control values into output from its first element.
    // input is read only in envelope-follower mode. Allocates nothing.
    void render (std::vector<float>& output, const float* input, size_t numSamples, bool accumulate) noexcept;

    // The LFO waveform that a settings shape selects.
    static int32_t waveformForShape (int32_t lfoShape) noexcept;

    // In this order, so destruction releases the follower's holder first and the LFO second.
    std::unique_ptr<Velmarind::Lfo<float>> lfo;
    std::unique_ptr<EnvelopeSource> envelope;
    ModSlotSettings settings;

private:
    JUCE_DECLARE_NON_COPYABLE (ModSlot)
};
