#include "ModSlot.h"

#include <algorithm>
#include <cmath>

//==============================================================================
float EnvelopeFollower::coefficientFor (double timeScale, float timeMs) noexcept
{
    // A near-zero time would blow the exponent up; it means "no smoothing" instead.
    if (! (static_cast<double> (timeMs) >= 0.001))
        return 0.0f;

    return static_cast<float> (std::exp (timeScale / static_cast<double> (timeMs)));
}

void EnvelopeFollower::updateCoefficients() noexcept
{
    attackCoefficient = coefficientFor (timeScale, attackMs);
    releaseCoefficient = coefficientFor (timeScale, releaseMs);
}

void EnvelopeFollower::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    timeScale = -6283.185307179586 / spec.sampleRate;
    updateCoefficients();

    // One level per channel.
    state.assign (spec.numChannels, 0.0f);
}

void EnvelopeFollower::reset() noexcept
{
    std::fill (state.begin(), state.end(), 0.0f);
}

float EnvelopeFollower::processSample (float input) noexcept
{
    auto& level = state[0];
    const float x = mode == 1 ? input * input : std::abs (input);
    // Equality counts as falling; the result is the same either way.
    const float coefficient = x > level ? attackCoefficient : releaseCoefficient;
    level = (level - x) * coefficient + x;
    return mode == 1 ? std::sqrt (level) : level;
}

//==============================================================================
// Allocates the LFO with its lookup tables, the follower and its holder.
ModSlot::ModSlot()
    : lfo (std::make_unique<Velmarind::Lfo<float>>()),
      envelope (std::make_unique<EnvelopeSource>())
{
}

int32_t ModSlot::waveformForShape (int32_t lfoShape) noexcept
{
    static constexpr int32_t waveforms[] = { 1, 2, 3, 6, 9 };
    // Unsigned, so shapes of 0 and below fall through to the sine without overflowing.
    const auto index = static_cast<uint32_t> (lfoShape) - 1u;
    return index < 5u ? waveforms[index] : 0;
}

void ModSlot::applySettings() noexcept
{
    envelope->attackMs = settings.attackMs;
    envelope->releaseMs = settings.releaseMs;

    auto& follower = *envelope->follower;
    follower.attackMs = settings.attackMs;
    follower.releaseMs = settings.releaseMs;
    follower.updateCoefficients();

    auto parameters = lfo->parameters;
    parameters.rate = settings.rate;
    parameters.waveform = waveformForShape (settings.lfoShape);
    parameters.shape = 1.0f;

    // Samples the LFO's tables again only when the waveform's settings changed.
    lfo->setParameters (parameters);
}

void ModSlot::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Sizes the follower level per channel and the oscillators' ramp buffers.
    envelope->follower->prepare (spec);
    lfo->prepare (spec);
}

void ModSlot::reset()
{
    envelope->follower->reset();
    lfo->reset();
}

void ModSlot::render (std::vector<float>& output, const float* input, size_t numSamples, bool accumulate) noexcept
{
    // The owners size their buffers for the largest block; never write past one that is shorter.
    jassert (numSamples <= output.size());
    numSamples = std::min (numSamples, output.size());

    float* out = output.data();

    if (settings.source != 0)
    {
        auto& oscillator = *lfo;

        // One LFO step per sample: a table lookup or a one-pole filter step.
        if (accumulate)
            for (size_t i = 0; i < numSamples; ++i)
                out[i] += oscillator.processSample();
        else
            for (size_t i = 0; i < numSamples; ++i)
                out[i] = oscillator.processSample();

        return;
    }

    auto& follower = *envelope->follower;

    // A follower that was never prepared has no level to track; it contributes nothing.
    jassert (! follower.state.empty());

    if (follower.state.empty())
    {
        if (! accumulate)
            std::fill (out, out + numSamples, 0.0f);

        return;
    }

    // One follower step per sample.
    if (accumulate)
        for (size_t i = 0; i < numSamples; ++i)
            out[i] += follower.processSample (input[i]);
    else
        for (size_t i = 0; i < numSamples; ++i)
            out[i] = follower.processSample (input[i]);
}
