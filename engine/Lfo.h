#pragma once

#include "engine/IirSection.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace Velmarind
{

// Settings of one LFO. `waveform` 0 to 8 picks a generator function, 9 the random table.
template <typename SampleType>
struct LfoParameters
{
    SampleType rate = SampleType (1);      // Hz; also sets the random-table step length
    int32_t waveform = 0;
    SampleType stereo = SampleType (0);    // channel 1's phase offset in units of pi, or the table blend
    SampleType shape = SampleType (0);     // steepness of waveforms 6 and 7
    SampleType width = SampleType (0.5);   // high fraction of the period for waveform 5
};

// Low-frequency oscillator with two channels and output range 0 to 1. processSample returns channel 0.
// Either a JUCE oscillator reading a lookup table of one of nine waveforms, or a fixed table of
// random values stepped at the rate and smoothed by a 10 Hz one-pole low-pass.
template <typename SampleType>
class Lfo
{
public:
    static constexpr int32_t randomWaveform = 9;
    static constexpr int randomTableSize = 128;
    static constexpr int32_t randomTableCycle = 127;

    // Builds the oscillators (with the default waveform's tables), filters and random tables; allocates.
    Lfo();

    // Takes new parameters; samples waveforms 0 to 8 into the lookup tables again when what a table
    // depends on changed, and recomputes the smoothing coefficients. Allocates nothing.
    void setParameters (const LfoParameters<SampleType>& newParameters) noexcept;

    // Sizes the oscillators' ramp buffers for the block size; allocates.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Restarts the oscillators and the random sequence; allocates nothing.
    void reset();

    // Next value of channel 0: one table lookup, or one step of the smoothing filter.
    SampleType processSample() noexcept;

    // Recomputes the 10 Hz low-pass coefficients for the current rate in place; allocates nothing.
    void updateSmoothingFilters() noexcept;

    // The generator function of a waveform at phase x in [-pi, pi] with a channel offset o.
    static SampleType evaluateWaveform (int32_t waveform, SampleType x, SampleType offset,
                                        SampleType shape, SampleType width) noexcept;

    // Number of lookup-table points for a generator waveform.
    static size_t lookupTablePoints (int32_t waveform) noexcept  { return waveform == 8 ? 64 : 128; }

    // A generator waveform sampled over one period from -pi to pi and read with linear
    // interpolation: the points, the index arithmetic and the interpolation of the table that
    // juce::dsp::Oscillator builds with juce::dsp::LookupTableTransform, in storage of a fixed size,
    // so sampling it again makes no heap call.
    struct GeneratorTable
    {
        static constexpr size_t maxPoints = 128;

        // Samples the waveform at numPoints points (at most maxPoints) unless the same settings
        // were sampled last: the table would come out the same.
        void fill (int32_t waveform, SampleType offset, SampleType shape, SampleType width, size_t numPoints) noexcept;

        SampleType operator() (SampleType x) const noexcept;

        std::array<SampleType, maxPoints + 1> points {};  // the samples and a guard copy of the last
        size_t numPoints = 0;
        SampleType scaler = SampleType (0), offset = SampleType (0);

    private:
        struct Key
        {
            int32_t waveform;
            SampleType offset, shape, width;
            size_t numPoints;
        };

        bool filledWith (const Key& key) const noexcept;

        Key filled {};
        bool isFilled = false;
    };

    LfoParameters<SampleType> parameters;
    juce::OwnedArray<juce::dsp::Oscillator<SampleType>> oscillators;
    SampleType heldValue = SampleType (0);
    SampleType sampleRate = SampleType (44100);
    bool randomMode = false;
    int32_t stepLength = 44100;
    int32_t stepCounter = 0;
    int32_t tableIndex = 0;
    juce::OwnedArray<IirSection<SampleType>> smoothingFilters;
    // The oscillators read these; channel c's oscillator reads table c.
    std::array<GeneratorTable, 2> generatorTables;
    std::array<std::array<SampleType, randomTableSize>, 2> randomTables {};

private:
    void buildGenerators() noexcept;

    JUCE_DECLARE_NON_COPYABLE (Lfo)
};

} // namespace Velmarind
