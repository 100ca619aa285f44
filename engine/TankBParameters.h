#pragma once

#include <cstdint>

// A TankB unit's settings, written by the parameter mapping as one record. Laid out like TankA's
// block so that one engine-level record feeds both unit types.
struct TankBParameters
{
    uint64_t presetIndex = 0;      // row 0 to 4 of the preset table
    uint64_t variant = 0;          // column 0 or 1
    float decaySeconds = 4.0f;
    bool unitPerChannel = false;   // true: every line feeds both outputs alike; false: lines are panned
    float diffusion = 0.5f;        // 0 to 1, 0.5 neutral
    float tone = 0.5f;             // 0 to 1, 0.5 neutral
    float size = 0.5f;             // 0 to 1, 0.5 neutral; changes glide
    bool modulationActive[6] = { false, false, false, false, false, false }; // TankB reads entry 1 only
};
