/*
 * Helpers that set up a Processor, feed it repeatable input and measure what comes out. A test
 * usually makes input with noise(), changes settings with setPlain(), passes the buffer through
 * run() and inspects the returned copy.
 */
#pragma once

#include "processor/Processor.h"

#include <random>

namespace EngineTestSupport
{
// The same seed and size give the same samples, so two processors can be fed identical input.
inline juce::AudioBuffer<float> noise (int channels, int samples, unsigned seed, float level = 0.5f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    juce::AudioBuffer<float> buffer (channels, samples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            buffer.setSample (ch, i, dist (rng));

    return buffer;
}

// Takes the value in the parameter's own units, such as 20 for 20 ms, and the id must exist. The
// flag is raised here directly as well.
inline void setPlain (Processor& p, const char* id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    p.parametersChanged = true;
}

inline juce::AudioProcessor::BusesLayout layout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    return l;
}

// Runs the processor over the input in blocks of the given size and returns the output.
inline juce::AudioBuffer<float> run (Processor& p, const juce::AudioBuffer<float>& input, int blockSize)
{
    auto output = input;
    juce::MidiBuffer midi;

    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        const auto length = juce::jmin (blockSize, input.getNumSamples() - start);
        // The view shares the output's memory, so each block is processed in place; 1000 samples
        // in blocks of 256 end with one of 232.
        juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
        p.processBlock (view, midi);
    }

    return output;
}

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;

    return true;
}

inline double energy (const juce::AudioBuffer<float>& b, int channel, int start = 0, int end = -1)
{
    double sum = 0.0;
    end = end < 0 ? b.getNumSamples() : end;

    for (int i = start; i < end; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);

    return sum;
}
} // namespace EngineTestSupport
