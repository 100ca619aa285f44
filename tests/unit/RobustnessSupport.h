#pragma once

#include "processor/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

// Shared by the robustness tests: layouts, parameter setting, test signals and checks.
namespace RobustnessSupport
{
inline juce::AudioProcessor::BusesLayout layout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

inline void setPlain (Processor& p, const juce::String& id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    p.parametersChanged = true;
}

// Noise bursts with silences between them: 'burst' samples of noise, then 'gap' of silence.
inline juce::AudioBuffer<float> noiseBursts (int channels, int samples, unsigned seed, float level = 0.5f,
                                             int burst = 4000, int gap = 8000)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int i = 0; i < samples; ++i)
    {
        const bool on = i % (burst + gap) < burst;

        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, on ? dist (rng) : 0.0f);
    }

    return buffer;
}

// Runs the processor over the buffer in place, in blocks of the given size.
inline void run (Processor& p, juce::AudioBuffer<float>& buffer, int blockSize, int start = 0, int end = -1)
{
    juce::MidiBuffer midi;
    end = end < 0 ? buffer.getNumSamples() : end;

    for (int pos = start; pos < end; pos += blockSize)
    {
        const auto length = juce::jmin (blockSize, end - pos);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), pos, length);
        p.processBlock (view, midi);
    }
}

inline float peak (const juce::AudioBuffer<float>& b, int start = 0, int end = -1)
{
    end = end < 0 ? b.getNumSamples() : end;
    float m = 0.0f;

    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start; i < end; ++i)
            m = std::fmax (m, std::abs (b.getSample (ch, i)));

    return m;
}

inline double energy (const juce::AudioBuffer<float>& b, int start = 0, int end = -1)
{
    end = end < 0 ? b.getNumSamples() : end;
    double sum = 0.0;

    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = start; i < end; ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);

    return sum;
}

// Index of the first sample that is NaN or infinite, or -1.
inline int firstNonFinite (const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            if (! std::isfinite (b.getSample (ch, i)))
                return i;

    return -1;
}

// A count for the fuzz loops: short in CI, longer by hand through the environment.
inline int iterationsFromEnvironment (const char* name, int fallback)
{
    if (const auto* text = std::getenv (name))
        if (const auto n = std::atoi (text); n > 0)
            return n;

    return fallback;
}

inline unsigned seedFromEnvironment (unsigned fallback)
{
    if (const auto* text = std::getenv ("ORVAMO_FUZZ_SEED"))
        return (unsigned) std::strtoul (text, nullptr, 10);

    return fallback;
}
} // namespace RobustnessSupport
