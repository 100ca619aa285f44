#pragma once

#include "engine/ModSlot.h"

#include <array>
#include <cstdint>

// The settings every tank unit takes, laid out like each unit type's own parameter block.
struct UnitParameters
{
    uint64_t presetIndex = 0;
    uint64_t variant = 0;
    float decaySeconds = 4.0f;
    bool unitPerChannel = false;
    float firstCharacterValue = 0.5f;   // TankA blend, TankB diffusion
    float secondCharacterValue = 0.5f;  // TankA shelf mix, TankB tone
    float size = 0.5f;
    std::array<bool, 6> modulationActive {};
};

// What the parameter mapping hands to the engine and, through the core, to the sections.
struct EngineParameters
{
    int32_t routingMode = 0;
    float preDelayMs = 0.0f;
    UnitParameters unitParameters;
    std::array<int32_t, 3> slotRouting {};
    std::array<float, 3> slotGain {};
    std::array<ModSlotSettings, 3> slotSettings {};
    float lowGainDb = 0.0f;
    float highGainDb = 0.0f;
    float mix = 1.0f;
    bool stereoInput = false;
};
