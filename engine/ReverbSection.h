#pragma once

#include "engine/AllpassChain.h"
#include "engine/EngineParameters.h"
#include "engine/ModSlot.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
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

        // The units' input paths take at most a prepared block at a time.
        runLength = std::max<size_t> (1, sectionSpec.maximumBlockSize);
        crossFedLeft.resize (runLength, 0.0f);
        crossFedRight.resize (runLength, 0.0f);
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

        if (! (channels == 2 && crossFeedInputs))
        {
            // One unit; with two channels its right output goes to the right.
            for (size_t start = 0; start < n; start += runLength)
            {
                const size_t count = std::min (runLength, n - start);
                unit0.processInputPath (left + start, count);

                runLoops (std::array<Unit*, 1> { &unit0 }, start, count, [&] (size_t i)
                {
                    left[i] = unit0.outputs[0];

                    if (channels == 2)
                        right[i] = unit0.outputs[1];
                });
            }

            return;
        }

        // Two units on cross-fed inputs, side by side.
        for (size_t start = 0; start < n; start += runLength)
        {
            const size_t count = std::min (runLength, n - start);

            for (size_t j = 0; j < count; ++j)
            {
                const auto xL = left[start + j];
                const auto xR = right[start + j];
                crossFedLeft[j] = xL - crossFeed * xR;
                crossFedRight[j] = xR - crossFeed * xL;
            }

            unit0.processInputPath (crossFedLeft.data(), count);
            unit1.processInputPath (crossFedRight.data(), count);

            runLoops (std::array<Unit*, 2> { &unit0, &unit1 }, start, count, [&] (size_t i)
            {
                left[i] = unit0.outputs[0];
                right[i] = unit1.outputs[1];
            });
        }

        juce::FloatVectorOperations::multiply (left, crossFeedGain, (int) n);
        juce::FloatVectorOperations::multiply (right, crossFeedGain, (int) n);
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
    // Samples start to start + count - 1 through the loops of the units, whose input paths have
    // run; emit (i) takes the outputs of sample i. The units' chains advance together. Where no
    // line's read waits for a write of the same stretch and no control tick falls inside it, a
    // stretch of samples takes its line reads first, then every chain runs the stretch stage by
    // stage, then the samples finish one by one; each gets what one sample at a time would give.
    template <size_t N, typename Emit>
    void runLoops (const std::array<Unit*, N>& active, size_t start, size_t count, Emit&& emit) noexcept
    {
        for (size_t j = 0; j < count;)
        {
            group.clear();

            for (auto* unit : active)
                unit->beginLoopSample (j, start + j, group);

            size_t limit = count - j;

            for (auto* unit : active)
                limit = std::min (limit, unit->loopRunLimit());

            constexpr size_t run = AllpassChainGroup::runLength;

            if (limit < run)
            {
                group.process();

                for (auto* unit : active)
                    unit->endLoopSample (j);

                emit (start + j);
                ++j;
                continue;
            }

            group.keepRunSample (0);

            for (size_t r = 1; r < run; ++r)
            {
                group.clear();

                for (auto* unit : active)
                    unit->beginLoopSample (j + r, start + j + r, group);

                group.keepRunSample (r);
            }

            group.processRun();

            for (size_t r = 0; r < run; ++r)
            {
                group.restoreRunSample (r);

                for (auto* unit : active)
                    unit->endLoopSample (j + r);

                emit (start + j + r);
            }

            j += run;
        }
    }

    size_t runLength = 1;
    std::vector<float> crossFedLeft, crossFedRight;
    AllpassChainGroup group;

    JUCE_DECLARE_NON_COPYABLE (ReverbSection)
};
