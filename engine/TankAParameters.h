#pragma once

#include <cstddef>
#include <cstdint>

// The settings block of one TankA unit. It has the layout of the engine's unit record so that the
// parameter mapping can copy that record into it whole.
struct TankAParameters
{
    size_t presetIndex = 0;         // preset row, 0 to 4
    size_t variant = 0;             // preset column, 0 or 1
    float decaySeconds = 4.0f;
    bool unitPerChannel = false;    // set: equal chain gains, full side-path levels; clear: panned, halved
    float blend = 0.5f;             // 0 to 1: input mixes and allpass gains
    float shelfMix = 0.5f;          // crossfade between the two input shelves
    float size = 0.5f;              // 0 longest, 0.5 the preset's lengths, 1 shortest; glided
    bool modulationActive[6] = {};  // one flag per modulation destination; TankA reads entry 1
};

// The values of the last applied block. The defaults lie outside every real setting so that the
// first application sees every field as changed.
struct TankAPreviousParameters
{
    size_t presetIndex = 99;
    size_t variant = 99;
    float decaySeconds = -1.0f;
    float blend = -1.0f;
    float shelfMix = -1.0f;
    float size = -1.0f;
    int32_t unitPerChannel = -1;
};
