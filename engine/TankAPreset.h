#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One tuning record of a TankA unit. A default-constructed record holds neutral values; the unit
// fills its table from TankAPresets.
struct TankAPreset
{
    float sizeMs = 300.0f;                                              // base loop size
    std::vector<float> delayRatios { 0.092f, 0.105f, 0.09f, 0.085f, 0.628f }; // of the size, per loop
    std::vector<size_t> thiranLoops { 0, 2, 4 };                        // loop served by Thiran line j
    std::vector<size_t> linearLoops { 1, 3 };                           // loop served by linear line j
    float auxiliaryFeedbackBase = 0.1f;                                 // at decays of 4 s and more
    size_t auxiliaryStageCount = 100;
    float auxiliaryAllpassGain = 0.5f;                                  // before limiting
    int32_t auxiliaryLowPassOrder = 1;
    float auxiliaryLowPassHz = 200.0f;
    int32_t auxiliaryHighPassOrder = 1;
    float auxiliaryHighPassHz = 30.0f;
    float auxiliaryLevelBase = 3.0f;                                    // above 0 switches the loop on
    float auxiliaryMixMid = 0.0f, auxiliaryMixHigh = 1.0f;              // at blend 0.5 and 1
    int32_t parallelLowPassOrder = 1;
    float parallelLowPassHz = 200.0f;
    int32_t parallelHighPassOrder = 1;
    float parallelHighPassHz = 30.0f;
    float parallelLevelBase = 3.0f;                                     // above 0 switches the path on
    float parallelMixMid = 0.0f, parallelMixHigh = 1.0f;
    std::vector<int32_t> stageCounts { 100, 100, 100, 100, 100 };       // per chain, at 14700 Hz
    std::vector<int32_t> stageLengths { 6, 6, 6, 6, 6 };                // per chain, samples at 24000 Hz
    std::vector<float> allpassGains { 0.5f, 0.5f, -0.5f, -0.5f, -0.5f }; // per chain, at blend 0.5
    float outputLevelBase = 3.0f;                                       // chain level at 4 s
    float loopShelfHz = 1750.0f, loopShelfQ = 0.25f, loopShelfDb = -1.0f;
    float inputShelfHz = 5500.0f, inputShelfQ = 0.707f, inputShelfDb = -12.0f;
    int32_t inputHighPassOrder = 1;
    float inputHighPassHz = 120.0f;
    std::vector<float> panWeights { 0.0f, 1.0f, 0.0f, 1.0f, 0.5f };     // share of chain k to the right
    size_t diffuserStageCount = 8;
    float diffuserMixMid = 0.0f, diffuserMixHigh = 0.0f;
};
