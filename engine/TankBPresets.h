#pragma once

#include <cstdint>
#include <vector>

// One setting of a TankB network. The defaults are those of a blank record; every record of the
// table overwrites all of them. The four vectors always hold four entries, one per line; a
// three-line record never reads its fourth entries.
struct TankBPreset
{
    uint64_t lineCount = 4;
    float sizeMs = 30.0f;                                       // nominal size; line delay = ratio x size
    std::vector<float> delayRatios { 0.092f, 0.105f, 0.09f, 0.085f };
    float decayScaleAt4s = 0.5f;                                // decay-time multiplier at 4 s (1 at 0.2 s)
    float decayScaleAt20s = 0.25f;
    float decayScaleAt40s = 0.125f;
    std::vector<int32_t> stageCounts { 20, 20, 20, 20 };        // allpass stages per line, at 44100 Hz
    std::vector<int32_t> stageLengths { 12, 12, 12, 12 };       // samples per stage, at 48000 Hz
    std::vector<float> allpassGains { 0.5f, -0.5f, 0.5f, -0.5f };
    float shelfFrequency = 10000.0f;                            // per-line high shelf
    float shelfQ = 0.7f;
    float shelfGainDb = -2.5f;
    int32_t highpassOrder = 2;                                  // input Butterworth high-pass
    float highpassFrequency = 2000.0f;
    float lowpassFrequency = 6400.0f;                           // input resonant low-pass, base values
    float lowpassQ = 1.0f;
    uint64_t diffuserStages = 8;
    float diffuserMix = 0.0f;                                   // base wet share of the input diffuser
    float inputGain = 1.0f;
};

// Overwrites the ten records, five rows of two variants: record r goes to [r / 2][r % 2].
// Allocates (the records' vectors).
void loadTankBPresets (TankBPreset (&presets)[5][2]);
