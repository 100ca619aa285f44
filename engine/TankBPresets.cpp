/*
 * Holds the ten TankB tunings as constant records and copies them into a table of five rows and
 * two columns. TankB loads the table once, in its constructor, and from then on reads it by
 * presetIndex and variant. Two neighbouring records form one row, so their order decides which
 * setting selects which tuning.
 */
#include "engine/TankBPresets.h"

#include <array>

namespace
{
// The table below is filled by position, so the field order here and the value order there have to
// change together.
struct Record
{
    uint64_t lineCount;
    float sizeMs;
    // Factors on the decay setting at 4, 20 and 40 s, with TankB interpolating between them. A
    // factor of 0.05 at 20 s turns that setting into 1 s.
    float decayScaleAt4s, decayScaleAt20s, decayScaleAt40s;
    float shelfFrequency, shelfQ, shelfGainDb;
    int32_t highpassOrder;
    float highpassFrequency;
    float lowpassFrequency, lowpassQ;
    uint64_t diffuserStages;
    float diffuserMix, inputGain;
    // A ratio times the current size is a line's delay: 1.44449 * 17.4863 ms gives 25.26 ms, about
    // 1114 samples at 44100 Hz. The four-entry arrays stay full in the three-line record, where
    // TankB's per-line loops skip the last entry.
    std::array<float, 4> delayRatios;
    // Counts refer to 44100 Hz and the lengths below to 48000 Hz; TankB scales both to the running
    // rate.
    std::array<int32_t, 4> stageCounts;
    std::array<int32_t, 4> stageLengths;
    // Gains may be negative; TankB's diffusion scaling keeps the sign and limits the size to 0.8.
    std::array<float, 4> allpassGains;
};

// A shelf gain of -0.0f is kept as written: it acts as 0 dB.
const Record records[10] = {
    { 4, 17.4863f, 0.637696f, 0.2f, 0.2f, 6800.0f, 0.444088f, -1.06069f, 1, 1150.0f, 3760.0f, 1.8916f, 8, 1.0f, 0.691204f,
      { 1.44449f, 1.85161f, 0.337695f, 0.28073f }, { 17, 25, 31, 26 }, { 9, 31, 22, 36 },
      { 0.306411f, 0.175237f, 0.109785f, 0.0578045f } },
    { 4, 23.5135f, 0.249679f, 0.1f, 0.1f, 9100.0f, 0.645863f, -0.0f, 1, 2110.0f, 3830.0f, 2.52281f, 8, 1.0f, 0.388313f,
      { 0.179663f, 0.435299f, 0.244462f, 0.490998f }, { 22, 21, 18, 17 }, { 11, 14, 16, 15 },
      { 0.191631f, 0.250618f, 0.359791f, 0.386369f } },
    { 4, 10.4439f, 0.260033f, 0.2f, 0.2f, 10600.0f, 0.203788f, -0.0f, 2, 1580.0f, 6520.0f, 2.71619f, 8, 0.0f, 0.267066f,
      { 0.224742f, 0.38915f, 0.604515f, 0.39403f }, { 19, 17, 14, 9 }, { 22, 12, 8, 6 },
      { 0.305826f, -0.30959f, -0.221929f, -0.275422f } },
    { 4, 13.3708f, 0.190057f, 0.05f, 0.05f, 4100.0f, 0.548501f, -0.0f, 1, 550.0f, 8030.0f, 3.45774f, 8, 0.0f, 0.396184f,
      { 0.463673f, 0.743254f, 2.62168f, 0.2850915f }, { 55, 6, 7, 15 }, { 12, 16, 6, 15 },
      { 0.538015f, -0.476846f, 0.55593f, 0.495325f } },
    { 4, 8.17167f, 1.03636f, 0.2f, 0.2f, 1600.0f, 0.203788f, -0.439084f, 3, 1480.0f, 5350.0f, 1.38798f, 8, 0.0f, 0.418274f,
      { 2.64308f, 1.63278f, 3.70152f, 0.28073f }, { 9, 14, 5, 28 }, { 30, 45, 22, 48 },
      { -0.288598f, 0.324823f, -0.0908953f, -0.209241f } },
    { 4, 9.67444f, 0.493605f, 0.08f, 0.08f, 8200.0f, 0.253033f, -0.0f, 2, 1240.0f, 5330.0f, 1.96067f, 8, 0.360856f, 0.69526f,
      { 3.58292f, 3.35189f, 3.08101f, 1.37322f }, { 9, 14, 18, 28 }, { 43, 31, 25, 36 },
      { 0.320111f, -0.24723f, 0.352676f, 0.158885f } },
    { 4, 6.49477f, 0.5f, 0.5f, 0.5f, 3600.0f, 0.301478f, 0.0f, 2, 1050.0f, 5470.0f, 1.75f, 8, 0.0f, 0.2f,
      { 1.03823f, 1.16021f, 0.412349f, 1.35467f }, { 5, 9, 7, 8 }, { 9, 15, 21, 22 },
      { 0.399456f, 0.401549f, -0.6f, -0.6f } },
    { 4, 22.6211f, 0.502181f, 0.2f, 0.2f, 3600.0f, 0.301478f, 0.0f, 2, 1100.0f, 4710.0f, 1.99471f, 8, 0.480385f, 0.372802f,
      { 0.19664f, 0.0354843f, 0.114414f, 0.828507f }, { 30, 5, 5, 2 }, { 9, 15, 19, 7 },
      { 0.399456f, 0.401549f, -0.6f, -0.6f } },
    { 4, 12.9659f, 0.461225f, 0.08f, 0.08f, 10100.0f, 0.197031f, -0.0f, 4, 1070.0f, 7160.0f, 1.0f, 8, 0.51583f, 1.02174f,
      { 0.975489f, 2.53096f, 5.28997f, 5.26205f }, { 7, 19, 15, 10 }, { 10, 6, 7, 30 },
      { 0.521813f, -0.418991f, 0.58954f, -0.502633f } },
    { 3, 7.68616f, 0.533595f, 0.108f, 0.108f, 10100.0f, 0.192078f, -0.0f, 3, 5000.0f, 5970.0f, 0.769955f, 8, 0.65466f, 1.86251f,
      { 3.54735f, 3.51011f, 1.53882f, 0.814652f }, { 32, 31, 42, 40 }, { 31, 27, 13, 12 },
      { -0.205301f, 0.163867f, -0.210022f, 0.29415f } },
};
} // namespace

void loadTankBPresets (TankBPreset (&presets)[5][2])
{
    for (int r = 0; r < 10; ++r)
    {
        const Record& source = records[r];
        // Even r fills variant 0 and odd r variant 1, so r = 7 lands in presets[3][1].
        TankBPreset& p = presets[r / 2][r % 2];

        p.lineCount = source.lineCount;
        p.sizeMs = source.sizeMs;
        // assign replaces the old contents, so loading into a filled table does not append.
        p.delayRatios.assign (source.delayRatios.begin(), source.delayRatios.end());
        p.decayScaleAt4s = source.decayScaleAt4s;
        p.decayScaleAt20s = source.decayScaleAt20s;
        p.decayScaleAt40s = source.decayScaleAt40s;
        p.stageCounts.assign (source.stageCounts.begin(), source.stageCounts.end());
        p.stageLengths.assign (source.stageLengths.begin(), source.stageLengths.end());
        p.allpassGains.assign (source.allpassGains.begin(), source.allpassGains.end());
        p.shelfFrequency = source.shelfFrequency;
        p.shelfQ = source.shelfQ;
        p.shelfGainDb = source.shelfGainDb;
        p.highpassOrder = source.highpassOrder;
        p.highpassFrequency = source.highpassFrequency;
        p.lowpassFrequency = source.lowpassFrequency;
        p.lowpassQ = source.lowpassQ;
        p.diffuserStages = source.diffuserStages;
        p.diffuserMix = source.diffuserMix;
        p.inputGain = source.inputGain;
    }
}
