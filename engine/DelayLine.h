#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

// A delay line for the engine's per-sample paths, read without interpolation, linearly or through a
// first-order Thiran allpass (the tag types of juce::dsp::DelayLineInterpolationTypes). It keeps
// juce::dsp::DelayLine's interface and does its float arithmetic step for step, so it delays exactly
// as that class does, but inline: its indices wrap by comparison instead of a modulo, and a delay
// equal to the last one set, bit for bit, skips the recomputation of the fraction and coefficient.
template <typename InterpolationType>
class DelayLine
{
    static_assert (std::is_same_v<InterpolationType, juce::dsp::DelayLineInterpolationTypes::None> || std::is_same_v<InterpolationType, juce::dsp::DelayLineInterpolationTypes::Linear>
                       || std::is_same_v<InterpolationType, juce::dsp::DelayLineInterpolationTypes::Thiran>,
                   "the engine's delay lines read plainly, linearly or through a Thiran allpass");

public:
    // Holds no channel until prepare. Allocates nothing.
    explicit DelayLine (int maximumDelayInSamples = 0) { setMaximumDelayInSamples (maximumDelayInSamples); }

    // One buffer per channel the ProcessSpec announces, cleared. Allocates.
    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        jassert (spec.numChannels > 0);
        numChannels = (size_t) spec.numChannels;
        positions.resize (numChannels);
        v.resize (numChannels);
        resizeBuffer();
        reset();
    }

    // Room for a delay of maxDelayInSamples (at least 3); clears the line. Allocates when the line
    // never held (or reserved) that much, so never call it from the audio thread unless reserve made room.
    void setMaximumDelayInSamples (int maxDelayInSamples)
    {
        jassert (maxDelayInSamples >= 0);
        totalSize = std::max (4, maxDelayInSamples + 1);
        // The limit changed, so the next delay is worked out afresh.
        delayIsSet = false;
        resizeBuffer();
        reset();
    }

    // Keeps room for every channel to take a maximum delay of up to maxDelayInSamples later without
    // allocating; the maximum delay itself and the samples stay. Call it after prepare; allocates.
    void reserve (int maxDelayInSamples)
    {
        buffer.reserve (numChannels * (size_t) std::max (4, maxDelayInSamples + 1));
    }

    int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }

    // Clears the samples, the positions and the allpass state; the delay stays.
    void reset() noexcept
    {
        std::fill (positions.begin(), positions.end(), Positions {});
        std::fill (v.begin(), v.end(), 0.0f);
        std::fill (buffer.begin(), buffer.end(), 0.0f);
    }

    void setDelay (float newDelayInSamples) noexcept
    {
        if (delayIsSet && sameBits (newDelayInSamples, lastRequested))
            return;

        lastRequested = newDelayInSamples;
        delayIsSet = true;

        const auto upperLimit = (float) getMaximumDelayInSamples();
        jassert (juce::isPositiveAndNotGreaterThan (newDelayInSamples, upperLimit));

        delay = juce::jlimit (0.0f, upperLimit, newDelayInSamples);
        delayInt = static_cast<int> (std::floor (delay));
        delayFrac = delay - (float) delayInt;

        if constexpr (std::is_same_v<InterpolationType, juce::dsp::DelayLineInterpolationTypes::Thiran>)
        {
            if (delayFrac < (float) 0.618 && delayInt >= 1)
            {
                delayFrac++;
                delayInt--;
            }

            alpha = (1 - delayFrac) / (1 + delayFrac);
        }
    }

    float getDelay() const noexcept { return delay; }

    void pushSample (int channel, float sample) noexcept
    {
        auto& p = positions[(size_t) channel];
        buffer[(size_t) channel * (size_t) totalSize + (size_t) p.write] = sample;
        p.write = p.write == 0 ? totalSize - 1 : p.write - 1;
    }

    // Writes numSamples samples as that many pushSample calls would and moves the read position on
    // with them, as popping each would, but reads nothing: the line then holds and reads on from
    // what it would had it been read all along. In bulk, so a line that nobody listens to costs
    // a copy. Not for the Thiran type, whose allpass state would miss the reads.
    void pushBlockWithoutReading (int channel, const float* samples, int numSamples) noexcept
    {
        static_assert (! std::is_same_v<InterpolationType, juce::dsp::DelayLineInterpolationTypes::Thiran>,
                       "a Thiran read depends on every read before it");

        auto& p = positions[(size_t) channel];
        float* line = buffer.data() + (size_t) channel * (size_t) totalSize;

        // The write position runs downwards, so each stretch down to index 0 takes the samples in
        // reverse order; a block longer than the line wraps round it again.
        for (int remaining = numSamples; remaining > 0;)
        {
            const auto stretch = std::min (remaining, p.write + 1);
            std::reverse_copy (samples, samples + stretch, line + (p.write + 1 - stretch));
            samples += stretch;
            remaining -= stretch;
            p.write = p.write >= stretch ? p.write - stretch : totalSize - 1;
        }

        p.read -= numSamples % totalSize;

        if (p.read < 0)
            p.read += totalSize;
    }

    // With a delay of 0 or more, sets it first; -1 keeps the delay set before.
    float popSample (int channel, float delayInSamples = -1, bool updateReadPointer = true) noexcept
    {
        if (delayInSamples >= 0)
            setDelay (delayInSamples);

        const auto result = interpolateSample (channel);

        if (updateReadPointer)
        {
            auto& p = positions[(size_t) channel];
            p.read = p.read == 0 ? totalSize - 1 : p.read - 1;
        }

        return result;
    }

private:
    struct Positions
    {
        int write = 0, read = 0;
    };

    static bool sameBits (float a, float b) noexcept
    {
        uint32_t x, y;
        std::memcpy (&x, &a, sizeof (x));
        std::memcpy (&y, &b, sizeof (y));
        return x == y;
    }

    // The read position and the delay are each below totalSize, so one subtraction wraps their sum.
    int wrap (int index) const noexcept { return index >= totalSize ? index - totalSize : index; }

    float interpolateSample (int channel) noexcept
    {
        const float* samples = buffer.data() + (size_t) channel * (size_t) totalSize;
        const int index1 = positions[(size_t) channel].read + delayInt;

        if constexpr (std::is_same_v<InterpolationType, juce::dsp::DelayLineInterpolationTypes::None>)
        {
            return samples[wrap (index1)];
        }
        else
        {
            const int index2 = index1 + 1;
            const float value1 = samples[index2 >= totalSize ? wrap (index1) : index1];
            const float value2 = samples[index2 >= totalSize ? index2 - totalSize : index2];

            if constexpr (std::is_same_v<InterpolationType, juce::dsp::DelayLineInterpolationTypes::Linear>)
            {
                return value1 + delayFrac * (value2 - value1);
            }
            else
            {
                auto& state = v[(size_t) channel];
                const float output = delayFrac == 0 ? value1 : value2 + alpha * (value1 - state);
                state = output;
                return output;
            }
        }
    }

    void resizeBuffer()
    {
        // Grows the allocation only when the new size needs more room.
        buffer.resize (numChannels * (size_t) totalSize);
    }

    std::vector<float> buffer;
    std::vector<Positions> positions;
    std::vector<float> v;
    size_t numChannels = 0;
    float delay = 0.0f, delayFrac = 0.0f;
    int delayInt = 0, totalSize = 4;
    float alpha = 0.0f;
    float lastRequested = 0.0f;
    bool delayIsSet = false;
};
