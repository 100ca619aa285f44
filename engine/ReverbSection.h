#pragma once

#include "engine/EngineParameters.h"
#include "engine/ModSlot.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

class TankA;
class TankB;

// The two unit types take their section's spec in different forms; allocates.
void prepareTankUnit (TankA& unit, const juce::dsp::ProcessSpec& sectionSpec);
void prepareTankUnit (TankB& unit, const juce::dsp::ProcessSpec& sectionSpec);

// Members are declared so that destruction releases the units, then the buffers, then the slots.
// One reverb section: two tank units of one type at the section's reduced rate, fed by three
// modulation slots. Section B runs TankB units, section A TankA units.
template <typename Unit>
class ReverbSection
{
public:
    using UnitParameterBlock = decltype (Unit::parameters);

    ReverbSection()
    {
        for (int i = 0; i < 2; ++i)
            units.add (new Unit());

        for (int k = 0; k < 3; ++k)
            modSlots.add (new ModSlot());
    }

    // Sizes the slots, the modulation buffers and the units for the section rate; allocates.
    void prepare (const juce::dsp::ProcessSpec& sectionSpec)
    {
        for (auto* slot : modSlots)
            slot->prepare (sectionSpec);

        for (auto& b : modBuffers)
            b.resize (sectionSpec.maximumBlockSize, 0.0f);

        for (auto* unit : units)
            prepareTankUnit (*unit, sectionSpec);
    }

    void reset()
    {
        for (auto* slot : modSlots)
            slot->reset();

        for (auto* unit : units)
            unit->reinitialise();

        for (auto& b : modBuffers)
            std::fill (b.begin(), b.end(), 0.0f);
    }

    // Runs the section in place on the decimated buffer: audio thread, allocates nothing.
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
    {
        const auto channels = buffer.getNumChannels();

        if (channels != 1 && channels != 2)
            return;

        auto* left = buffer.getWritePointer (0);
        auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
        const auto n = (size_t) juce::jmax (0, numSamples);

        std::array<bool, 6> written {};

        for (int k = 0; k < 3; ++k)
        {
            const auto d = slotDestination[(size_t) k];

            if (d <= 0 || d > 5)
                continue;

            auto& destination = modBuffers[(size_t) d];
            modSlots[k]->render (destination, left, n, written[(size_t) d]);
            juce::FloatVectorOperations::multiply (destination.data(), slotGain[(size_t) k], (int) n);
            written[(size_t) d] = true;
        }

        // Equal lengths since prepare, so the copy reuses the units' storage.
        for (size_t k = 0; k < modBuffers.size(); ++k)
            if (modBufferUsed[k])
                for (auto* unit : units)
                    unit->modulationBuffers[k] = modBuffers[k];

        auto& unit0 = *units.getUnchecked (0);
        auto& unit1 = *units.getUnchecked (1);

        if (channels == 1)
        {
            for (size_t i = 0; i < n; ++i)
                left[i] = unit0.processSample (left[i], i, 0);
        }
        else if (! crossFeedInputs)
        {
            for (size_t i = 0; i < n; ++i)
            {
                left[i] = unit0.processSample (left[i], i, 0);
                right[i] = unit0.outputs[1];
            }
        }
        else
        {
            for (size_t i = 0; i < n; ++i)
            {
                const auto xL = left[i];
                const auto xR = right[i];
                left[i] = unit0.processSample (xL - crossFeed * xR, i, 0);
                right[i] = unit1.processSample (xR - crossFeed * xL, i, 1);
            }

            juce::FloatVectorOperations::multiply (left, crossFeedGain, (int) n);
            juce::FloatVectorOperations::multiply (right, crossFeedGain, (int) n);
        }
    }

    float crossFeed = 0.5f;
    float crossFeedGain = 1.5f;
    juce::OwnedArray<ModSlot> modSlots;
    std::array<std::vector<float>, 6> modBuffers;
    std::array<bool, 6> modBufferUsed {};
    juce::OwnedArray<Unit> units;
    std::array<int32_t, 3> slotDestination {};
    std::array<float, 3> slotGain {};
    std::array<int32_t, 3> slotPlacement {};
    std::array<ModSlotSettings, 3> slotSettings {};
    int32_t routingMode = 0;
    bool crossFeedInputs = false;
    UnitParameterBlock unitParameters {};

private:
    JUCE_DECLARE_NON_COPYABLE (ReverbSection)
};
