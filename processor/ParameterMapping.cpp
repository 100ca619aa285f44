#include "processor/Parameters.h"
#include "processor/Processor.h"

#include <algorithm>
#include <cmath>

namespace
{
void copyUnitParameters (const UnitParameters& from, TankBParameters& to)
{
    to.presetIndex = from.presetIndex;
    to.variant = from.variant;
    to.decaySeconds = from.decaySeconds;
    to.unitPerChannel = from.unitPerChannel;
    to.diffusion = from.firstCharacterValue;
    to.tone = from.secondCharacterValue;
    to.size = from.size;

    for (size_t k = 0; k < from.modulationActive.size(); ++k)
        to.modulationActive[k] = from.modulationActive[k];
}

void copyUnitParameters (const UnitParameters& from, TankAParameters& to)
{
    to.presetIndex = from.presetIndex;
    to.variant = from.variant;
    to.decaySeconds = from.decaySeconds;
    to.unitPerChannel = from.unitPerChannel;
    to.blend = from.firstCharacterValue;
    to.shelfMix = from.secondCharacterValue;
    to.size = from.size;

    for (size_t k = 0; k < from.modulationActive.size(); ++k)
        to.modulationActive[k] = from.modulationActive[k];
}

// Routing codes 2 to 6 address the section's modulation destinations 1 to 5; anything else none.
int32_t destinationForRouting (int32_t code) noexcept
{
    return code >= 2 && code <= 6 ? code - 1 : 0;
}

// Applies the slot and unit settings in place; no heap call.
template <typename Unit>
void mapSection (ReverbSection<Unit>& section, const EngineParameters& settings)
{
    section.routingMode = settings.routingMode;
    section.crossFeedInputs = settings.stereoInput;
    copyUnitParameters (settings.unitParameters, section.unitParameters);

    for (size_t k = 0; k < 3; ++k)
    {
        section.slotDestination[k] = destinationForRouting (settings.slotRouting[k]);
        section.slotGain[k] = settings.slotGain[k];
        section.slotSettings[k] = settings.slotSettings[k];
    }

    for (int k = 0; k < 3; ++k)
    {
        auto& slot = *section.modSlots[k];
        slot.settings = section.slotSettings[(size_t) k];
        slot.applySettings();
    }

    for (size_t k = 0; k < section.modBuffers.size(); ++k)
    {
        std::fill (section.modBuffers[k].begin(), section.modBuffers[k].end(), 0.0f);
        section.modBufferUsed[k] = std::find (section.slotDestination.begin(), section.slotDestination.end(), (int32_t) k)
                                   != section.slotDestination.end();
    }

    for (auto* unit : section.units)
    {
        unit->parameters = section.unitParameters;
        unit->parameters.variant = 0;
        unit->parameters.unitPerChannel = false;

        for (size_t k = 0; k < section.modBufferUsed.size(); ++k)
            unit->parameters.modulationActive[k] = section.modBufferUsed[k];

        unit->applyParameterChanges();
    }
}
} // namespace

// Audio thread, only when a raw value moved or parametersChanged is set. Makes no heap call: every design
// is written into storage that prepare sized (a unit rebuilt for another preset record would allocate, and
// the mapping always selects the same one).
void Processor::updateEngineParameters()
{
    parametersChanged.exchange (false);

    // Each value is read once and remembered, so a change that lands after its read is seen by
    // the next block's comparison and mapped then. A non-finite value is never mapped: the last
    // finite one stands in for it.
    auto raw = [this] (int index)
    {
        const auto k = (size_t) index;
        const auto value = rawValues[k]->load();

        if (! std::isfinite (value))
            return mappedValues[k].load (std::memory_order_relaxed);

        mappedValues[k].store (value, std::memory_order_relaxed);
        return value;
    };

    bypassed = raw (6) < 0.5f;

    const auto p = raw (1);
    const auto h = raw (4);
    const auto m = raw (2);
    const auto i = raw (3);
    const auto d = raw (0);
    const auto u = raw (5);

    const auto decaySeconds = Parameters::decayValueToSeconds (d);
    const auto c = std::abs (h) * 0.1f;
    const auto mix = m * 0.01f;
    const auto* outputBus = getBus (false, 0);
    const bool stereo = i > 0.5f && outputBus != nullptr && outputBus->getNumberOfChannels() == 2;
    const bool modulationOn = u > 0.5f;
    const auto depth = modulationOn ? std::pow ((decaySeconds + (-0.5f)) / 19.5f + 0.0f, 0.25f) * -0.060000002f + 0.15f
                                    : 0.0f;

    float firstCharacter, secondCharacter, size, lowGainDb, highGainDb;

    if (h > 0.0f)
    {
        firstCharacter = 0.25f * c + 0.5f;
        secondCharacter = 0.3f * c + 0.5f;
        size = 0.19999999f * c + 0.5f;
        lowGainDb = 0.0f - c * 6.0f;
        highGainDb = c * 6.0f + 0.0f;
    }
    else
    {
        firstCharacter = c * 0.5f + 0.5f;
        secondCharacter = -0.4f * c + 0.5f;
        size = -0.099999994f * c + 0.5f;
        lowGainDb = 8.0f * c + 0.0f;
        highGainDb = c * -12.0f + 0.0f;
    }

    auto& settings = engine->parameters;
    settings.routingMode = 0;
    settings.preDelayMs = p;
    settings.unitParameters.presetIndex = 0;
    settings.unitParameters.decaySeconds = decaySeconds;
    settings.unitParameters.firstCharacterValue = firstCharacter;
    settings.unitParameters.secondCharacterValue = secondCharacter;
    settings.unitParameters.size = size;
    settings.slotRouting[0] = modulationOn ? 2 : 0;
    settings.slotGain[0] = depth;
    settings.slotSettings[0].source = 1;
    settings.slotSettings[0].lfoShape = 0;
    settings.slotSettings[0].rate = 0.75f;
    settings.slotSettings[0].depth = depth;
    settings.lowGainDb = lowGainDb;
    settings.highGainDb = highGainDb;
    settings.mix = mix;
    settings.stereoInput = stereo;

    engine->preDelayActive = p > 0.01f;
    const auto delay = p * engine->sampleRate * 0.001f;

    // Only a guard: the two-second line that prepare sets up holds the whole range.
    if (1.3f * delay > (float) engine->preDelay->getMaximumDelayInSamples())
        engine->preDelay->setMaximumDelayInSamples ((int) std::ceil (1.3f * delay));

    engine->preDelay->setDelay (delay);

    // Designed as plain values and written into the shelves' own coefficient objects: no heap call.
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<double>;
    engine->lowFilter.setCoefficients (Coefficients::makeLowShelf (engine->sampleRate, 300.0, 0.25,
                                                                   juce::Decibels::decibelsToGain ((double) lowGainDb)));
    // At an 8 kHz host the 4 kHz corner would be the Nyquist frequency, where the design puts both
    // poles on the unit circle and the output rings or grows for ever; like the tank shelves, the
    // corner stays below 0.48 of the rate. From 8334 Hz up the corner is 4 kHz as it stands.
    const auto highCorner = (double) std::min (4000.0f, 0.48f * engine->sampleRate);
    engine->highFilter.setCoefficients (Coefficients::makeHighShelf (engine->sampleRate, highCorner, 0.25,
                                                                     juce::Decibels::decibelsToGain ((double) highGainDb)));

    auto& core = *engine->core;
    core.parameters = settings;

    mapSection (*core.sectionB, core.parameters);
    mapSection (*core.sectionA, core.parameters);
}
