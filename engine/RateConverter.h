#pragma once

#include "engine/FilterCascade.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <limits>
#include <memory>

// One allpass section (c + z^-2) / (1 + c z^-2) of a polyphase half-band filter.
struct HalfbandAllpass
{
    explicit HalfbandAllpass (float c) noexcept : coefficient (c) {}

    float processSample (float u) noexcept
    {
        x2 = x1;
        x1 = x0;
        x0 = u;
        y2 = y1;
        y1 = y0;
        const auto out = (u - y2) * coefficient + x2;
        y0 = out;
        return out;
    }

    void reset() noexcept { x0 = x1 = x2 = y0 = y1 = y2 = 0.0f; }

    float coefficient;
    float x0 = 0.0f, x1 = 0.0f, x2 = 0.0f; // last three inputs, newest first
    float y0 = 0.0f, y1 = 0.0f, y2 = 0.0f; // last three outputs, newest first
};

// Half-band low-pass 1/2 (A(z) + z^-1 B(z)) from two chains of four allpass sections: flat to
// 0.23 of the rate, 3 dB down at a quarter of it, at least 106 dB down from 0.275 up.
class HalfbandStage
{
public:
    // Allocates the two chains.
    HalfbandStage();

    // Filters the samples in place; nothing happens for numSamples below 1. No allocation.
    void process (float* samples, int numSamples) noexcept;

    void reset() noexcept;

    std::unique_ptr<juce::OwnedArray<HalfbandAllpass>> chainA;
    std::unique_ptr<juce::OwnedArray<HalfbandAllpass>> chainB;
    float previousB = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE (HalfbandStage)
};

// One channel of a converter low-pass designed and run in double precision. The Chebyshev and
// elliptic designs have sections whose poles sit close to the unit circle near the cut-off, and
// at large factors close to z = 1 as well; their states grow far above the signal, and rounded to
// float they come out as broadband noise (a 7 kHz tone through a factor-3 round trip at 48 kHz:
// everything else only 19.5 dB below it; in double more than 140 dB below).
class PreciseLowpass
{
public:
    // Designs the Chebyshev type I or elliptic low-pass that the cascade settings describe, for the
    // rate; allocates. The state of the sections that remain is kept.
    void design (const FilterCascadeSpec& spec, double sampleRate);

    void reset() noexcept;

    // Filters the samples in place; no allocation.
    void process (float* samples, int numSamples) noexcept;

    // The same for two channels of the same design, their samples side by side.
    static void process (PreciseLowpass& left, PreciseLowpass& right, float* leftSamples, float* rightSamples,
                         int numSamples) noexcept;

    juce::OwnedArray<IirSection<double>> sections;
};

// Runs a reverb section at the host rate divided by an integer factor: decimate filters the host
// block and keeps every factor-th sample in buffer, interpolate zero-stuffs buffer back over the
// host block and filters it. A running phase keeps the reduced grid continuous across blocks.
class RateConverter
{
public:
    // Allocates the filter pairs and the half-band stages.
    explicit RateConverter (bool useHalfband);

    // Stores the factor (at least 1) and redesigns both filters; allocates.
    void setFactor (int newFactor);

    // Writes both filter specs from sampleRate and factor and designs the filters; allocates.
    void updateFilters();

    // Sizes buffer and designs and prepares the filters for the host rate; allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Clears every filter and half-band state, the buffer and the phase.
    void reset() noexcept;

    // Filters the host-rate block in place and keeps its reduced-rate samples, times the factor, in
    // buffer from index 0; returns how many. No allocation.
    int decimate (juce::dsp::AudioBlock<float> block) noexcept;

    // Overwrites the host-rate block with the filtered, zero-stuffed buffer and advances the phase.
    // No allocation.
    void interpolate (juce::dsp::AudioBlock<float> block) noexcept;

    float sampleRate = 44100.0f;
    int32_t factor = 1;
    bool useHalfband;
    int32_t phase = 0;

    // The largest factor at which the filters' transition band spans 0.015 of the host rate. Above
    // it the band keeps the share of the reduced rate that it has at this factor, so the section
    // hears the same band at every larger factor. The core sets each converter's factor at 192 kHz;
    // a converter on its own keeps the host-rate width.
    int32_t fullWidthFactor = std::numeric_limits<int32_t>::max();
    juce::AudioBuffer<float> buffer;
    FilterCascadePair decimationFilters;
    FilterCascadePair interpolationFilters;
    std::unique_ptr<juce::OwnedArray<HalfbandStage>> decimationHalfbands;
    std::unique_ptr<juce::OwnedArray<HalfbandStage>> interpolationHalfbands;
    PreciseLowpass preciseDecimation[2];
    PreciseLowpass preciseInterpolation[2];

    // Every factor that filters with the designed low-passes runs them in double precision; the
    // float cascade pairs carry their settings and designs.
    bool usesPreciseFilters() const noexcept { return factor >= 2 && ! usesHalfbands(); }

    // Above fullWidthFactor the transition band keeps its share of the reduced rate.
    bool narrowsTransition() const noexcept { return factor > fullWidthFactor; }

private:
    int firstKeptIndex() const noexcept;
    bool usesHalfbands() const noexcept { return factor == 2 && useHalfband; }
    void designPreciseFilters();
    void filter (juce::dsp::AudioBlock<float>& block, juce::OwnedArray<HalfbandStage>& stages,
                 PreciseLowpass (&precise)[2]) noexcept;

    JUCE_DECLARE_NON_COPYABLE (RateConverter)
};
