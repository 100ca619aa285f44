#include "engine/Engine.h"

#include <cstring>

Engine::Engine()
    : preDelay (std::make_unique<PreDelayLine> (96000)),
      core (std::make_unique<ReverbCore>())
{
}

Engine::~Engine() = default;

void Engine::silenceUnusable (float* samples, int numSamples) noexcept
{
    // By the magnitude's bits, so no compiler setting can fold the test away: finite floats order
    // as their bit patterns do, and infinity and NaN lie above every finite one.
    juce::uint32 limit;
    std::memcpy (&limit, &largestInputMagnitude, sizeof (limit));

    for (int i = 0; i < numSamples; ++i)
    {
        juce::uint32 bits;
        std::memcpy (&bits, samples + i, sizeof (bits));

        if ((bits & 0x7fffffffu) > limit)
            samples[i] = 0.0f;
    }
}

void Engine::zeroKeepingSign (float* samples, int numSamples) noexcept
{
    // Only the sign bit stays: a finite sample gives the zero that multiplying it by 0 gives, so
    // wet + dry keeps every bit it had; NaN and infinity give a zero too.
    for (int i = 0; i < numSamples; ++i)
    {
        juce::uint32 bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        bits &= 0x80000000u;
        std::memcpy (samples + i, &bits, sizeof (bits));
    }
}

void Engine::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = (float) spec.sampleRate;

    workBuffer.setSize (1, (int) spec.maximumBlockSize);
    dryBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);

    // Two seconds at the host rate, whatever the line held before; clears it.
    preDelay->prepare (spec);
    preDelay->setMaximumDelayInSamples ((int) (sampleRate * 2.0f));

    core->prepare (spec);

    lowFilter.prepare (spec);
    highFilter.prepare (spec);
}

void Engine::reset()
{
    preDelay->reset();
    core->reset();
    lowFilter.reset();
    highFilter.reset();
    workBuffer.clear();
    dryBuffer.clear();
}

void Engine::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    denormalsWereDisabled = juce::FloatVectorOperations::areDenormalsDisabled();

    const auto n = (int) block.getNumSamples();
    const auto channels = (int) block.getNumChannels();

    for (int c = 0; c < juce::jmin (channels, dryBuffer.getNumChannels()); ++c)
        juce::FloatVectorOperations::copy (dryBuffer.getWritePointer (c), block.getChannelPointer ((size_t) c), n);

    // One NaN, infinity or absurdly large sample would stay in the feedback loops for good (a
    // huge one overflows there): the wet path gets 0 for it, as a broken host's garbage deserves;
    // the dry copy above keeps what the host delivered.
    for (int c = 0; c < channels; ++c)
        silenceUnusable (block.getChannelPointer ((size_t) c), n);

    if (preDelayActive)
    {
        for (int c = 0; c < channels; ++c)
        {
            auto* samples = block.getChannelPointer ((size_t) c);

            for (int i = 0; i < n; ++i)
            {
                preDelay->pushSample (c, samples[i]);
                samples[i] = preDelay->popSample (c);
            }
        }
    }
    else
    {
        // Off, the line is written but not read: switched on again it reads on as a line that was
        // on all along and only had its delay changed, never input from when it was last on.
        for (int c = 0; c < channels; ++c)
            preDelay->pushBlockWithoutReading (c, block.getChannelPointer ((size_t) c), n);
    }

    if (! parameters.stereoInput && n > 0)
    {
        if (channels == 2)
        {
            workBuffer.copyFrom (0, 0, block.getChannelPointer (0), n, 0.5f);
            workBuffer.addFrom (0, 0, block.getChannelPointer (1), n, 0.5f);
        }
        else
        {
            workBuffer.copyFrom (0, 0, block.getChannelPointer (0), n);
        }

        for (int c = 0; c < juce::jmin (channels, 2); ++c)
            juce::FloatVectorOperations::copy (block.getChannelPointer ((size_t) c), workBuffer.getReadPointer (0), n);
    }

    auto wet = block;
    core->process (wet);

    Shelf::processInSeries (lowFilter, highFilter, wet);

    const auto m = parameters.mix;
    const auto dryGain = 1.0f - m;

    for (int c = 0; c < channels; ++c)
    {
        // Fully wet, a NaN or infinity from the host must not survive as 0 x NaN.
        if (dryGain == 0.0f)
            zeroKeepingSign (dryBuffer.getWritePointer (c), n);
        else
            juce::FloatVectorOperations::multiply (dryBuffer.getWritePointer (c), dryGain, n);

        juce::FloatVectorOperations::multiply (block.getChannelPointer ((size_t) c), m, n);
    }

    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::add (block.getChannelPointer ((size_t) c), dryBuffer.getReadPointer (c), n);
}
