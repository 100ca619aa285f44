/*
 * Holds the ten tuning records as constant tables and assembles one of them on request. Scalar
 * settings are stored by field, one array per setting with a slot for each record, while settings
 * that hold a list per record sit together in one struct per record. A row and a variant are
 * folded into a single index, and that index reads the same slot of every table, so all tables
 * must keep the same record order. The result is a self-contained value that refers to none of the
 * tables, and no state is kept between calls.
 */
#include "engine/TankAPresets.h"

namespace
{
// Sizes every table below. An initialiser with too many entries fails to compile, but one with too
// few is silently filled with zeros, so a new row needs a value added to each table.
constexpr size_t recordCount = TankAPresets::rowCount * TankAPresets::variantCount;

// The list-valued settings of one record in fixed-size arrays, which lets the table be constexpr.
// The records are initialised by position, so member order matters: delayRatios and allpassGains
// have the same type and size, as do stageCounts and stageLengths, and swapping either pair would
// still compile.
struct VectorFields
{
    // Fractions of the record's sizeMs. In record 0/0 the first loop gets 0.267149 of 258.877 ms,
    // about 69.2 ms.
    float delayRatios[5];
    float allpassGains[5];
    int32_t stageCounts[5];
    // Counted at 24000 Hz, so a stored 15 stands for 0.625 ms and not for 15 samples at the
    // running rate.
    int32_t stageLengths[5];
    // Together with linearLoops this names each loop from 0 to 4 exactly once in every record. An
    // edit must keep that split, or one loop would be listed twice and another left without a
    // line.
    size_t thiranLoops[3];
    size_t linearLoops[2];
    // In every record two of the first four chains go fully right and two fully left, while the
    // fifth sits near the centre at 0.4 or 0.6.
    float panWeights[5];
};

// Every table below runs over the records in the order 0/0, 0/1, 1/0, 1/1, ..., 4/1 (row, variant).
constexpr float sizeMs[recordCount] { 258.877f, 264.109f, 296.726f, 297.784f, 181.629f, 213.939f, 364.953f, 410.0f, 135.678f, 256.641f };
// Record 4/0 stores 0 here although its auxiliary level of 1 leaves the loop switched on.
constexpr float auxiliaryFeedbackBase[recordCount] { 0.389653f, 0.472618f, 0.1f, 0.390425f, 0.597822f, 0.135547f, 0.333f, 0.247965f, 0.0f, 0.384036f };
constexpr size_t auxiliaryStageCount[recordCount] { 50, 50, 7, 51, 29, 47, 117, 98, 52, 97 };
constexpr float auxiliaryAllpassGain[recordCount] { 0.444797f, 0.591226f, 0.1379f, 0.115877f, 0.0182638f, 0.105899f, 0.5f, -0.612957f, -0.483101f, 0.237594f };
constexpr int32_t auxiliaryLowPassOrder[recordCount] { 1, 1, 1, 2, 2, 2, 2, 2, 2, 2 };
constexpr float auxiliaryLowPassHz[recordCount] { 540.0f, 310.0f, 1370.0f, 700.0f, 600.0f, 1020.0f, 500.0f, 720.0f, 330.0f, 650.0f };
constexpr int32_t auxiliaryHighPassOrder[recordCount] { 1, 1, 2, 2, 3, 2, 1, 1, 1, 2 };
constexpr float auxiliaryHighPassHz[recordCount] { 140.0f, 95.0f, 73.0f, 82.0f, 116.0f, 43.0f, 101.0f, 20.0f, 76.0f, 44.0f };
// Zero in the last slot switches the auxiliary loop off for record 4/1; its other auxiliary
// settings are still filled in.
constexpr float auxiliaryLevelBase[recordCount] { 1.82131f, 1.33196f, 1.0f, 1.0f, 1.5f, 0.8f, 1.5f, 0.5f, 1.0f, 0.0f };
constexpr float auxiliaryMixMid[recordCount] { 0.338084f, 0.650688f, 0.0f, 0.0f, 0.0f, 0.386475f, 0.0f, 0.0f, 0.477709f, 0.136811f };
constexpr float auxiliaryMixHigh[recordCount] { 1.0f, 0.75f, 0.65f, 0.8f, 0.75f, 0.6f, 0.6f, 0.6f, 0.7f, 0.7f };
constexpr int32_t parallelLowPassOrder[recordCount] { 1, 2, 1, 2, 2, 2, 4, 4, 2, 2 };
constexpr float parallelLowPassHz[recordCount] { 200.0f, 200.0f, 200.0f, 1070.0f, 4220.0f, 220.0f, 320.0f, 120.0f, 6160.0f, 200.0f };
// In each record this corner lies below the parallel low-pass corner, which leaves a band open
// between them; record 4/0 passes roughly 3731 to 6160 Hz.
constexpr int32_t parallelHighPassOrder[recordCount] { 1, 2, 2, 2, 2, 4, 1, 3, 3, 2 };
constexpr float parallelHighPassHz[recordCount] { 30.0f, 58.0f, 30.0f, 97.0f, 1196.0f, 60.0f, 44.0f, 44.0f, 3731.0f, 30.0f };
// Five records, 0/0, 1/0, 2/1, 4/0 and 4/1, store 0 and so run without the parallel path.
constexpr float parallelLevelBase[recordCount] { 0.0f, 1.4142f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f };
constexpr float parallelMixMid[recordCount] { 0.1f, 0.1f, 0.1f, 0.1f, 0.513965f, 0.1f, 0.35f, 0.346167f, 0.337215f, 0.1f };
constexpr float parallelMixHigh[recordCount] { 1.0f, 0.75f, 1.0f, 0.7f, 0.65f, 1.0f, 0.6f, 0.6f, 0.6f, 0.6f };
constexpr float outputLevelBase[recordCount] { 6.0f, 6.0f, 9.0f, 6.0f, 3.0f, 5.0f, 3.0f, 3.0f, 8.0f, 11.0f };
constexpr float loopShelfHz[recordCount] { 1920.0f, 2020.0f, 900.0f, 470.0f, 3160.0f, 3960.0f, 3840.0f, 2160.0f, 410.0f, 5940.0f };
constexpr float loopShelfQ[recordCount] { 0.3f, 0.461639f, 0.210347f, 0.441288f, 0.276713f, 0.536729f, 0.4f, 0.39385f, 0.112521f, 0.242824f };
// All values are cuts. The shelf sits inside the feedback loops, so its effect builds up with each
// pass, and a positive value would add gain there.
constexpr float loopShelfDb[recordCount] { -1.10217f, -0.8f, -1.0f, -1.23639f, -1.0f, -0.548687f, -1.0f, -1.0f, -0.322266f, -1.0f };
constexpr float inputShelfHz[recordCount] { 2950.0f, 4410.0f, 490.0f, 710.0f, 5960.0f, 491.0f, 4560.0f, 4490.0f, 1920.0f, 850.0f };
constexpr float inputShelfQ[recordCount] { 0.366235f, 0.343798f, 0.44468f, 0.576362f, 0.476416f, 0.283359f, 0.83f, 0.673372f, 0.34418f, 0.4f };
constexpr float inputShelfDb[recordCount] { -27.578f, -25.9281f, -20.3471f, -16.0851f, -19.3403f, -18.0049f, -19.0f, -16.2375f, -21.2768f, -12.3099f };
constexpr int32_t inputHighPassOrder[recordCount] { 1, 1, 2, 2, 3, 1, 1, 1, 1, 1 };
constexpr float inputHighPassHz[recordCount] { 239.0f, 438.0f, 236.0f, 289.0f, 46.0f, 220.0f, 94.0f, 141.0f, 479.0f, 415.0f };
constexpr size_t diffuserStageCount[recordCount] { 8, 8, 8, 8, 8, 8, 8, 8, 8, 8 };
constexpr float diffuserMixMid[recordCount] { 0.5f, 0.38f, 0.65628f, 0.57149f, 0.370631f, 0.464259f, 0.0f, 0.574778f, 0.5f, 0.588474f };
constexpr float diffuserMixHigh[recordCount] { 0.6f, 0.75f, 0.65f, 0.6f, 0.65f, 0.65f, 0.6f, 0.75f, 0.75f, 0.75f };

constexpr VectorFields vectorFields[recordCount] {
    { { 0.267149f, 0.362041f, 0.338876f, 0.36713f, 0.180274f },
      { -0.220391f, 0.359431f, 0.194612f, 0.255209f, 0.255209f },
      { 19, 43, 32, 22, 22 }, { 15, 12, 15, 15, 6 }, { 0, 3, 4 }, { 1, 2 },
      { 0.0f, 0.0f, 1.0f, 1.0f, 0.4f } }, // 0/0
    { { 0.0889674f, 0.121434f, 0.270177f, 0.250827f, 0.231046f },
      { 0.233352f, -0.371266f, -0.631329f, -0.300925f, 0.167682f },
      { 36, 42, 46, 51, 50 }, { 12, 20, 7, 6, 6 }, { 0, 1, 4 }, { 2, 3 },
      { 0.0f, 1.0f, 1.0f, 0.0f, 0.6f } }, // 0/1
    { { 0.14163f, 0.232603f, 0.300895f, 0.327644f, 0.234473f },
      { -0.589295f, -0.388418f, 0.423039f, -0.326617f, 0.1379f },
      { 48, 53, 38, 42, 39 }, { 12, 14, 14, 9, 6 }, { 0, 3, 4 }, { 1, 2 },
      { 0.0f, 1.0f, 0.0f, 1.0f, 0.6f } }, // 1/0
    { { 0.240955f, 0.338397f, 0.22547f, 0.0977895f, 0.178436f },
      { 0.279705f, 0.4253f, -0.290438f, 0.171738f, 0.115877f },
      { 35, 77, 21, 28, 51 }, { 12, 12, 14, 14, 6 }, { 0, 1, 4 }, { 2, 3 },
      { 0.0f, 1.0f, 0.0f, 1.0f, 0.4f } }, // 1/1
    { { 0.336432f, 0.319996f, 0.0920033f, 0.3141f, 0.322585f },
      { -0.311592f, 0.312971f, -0.403298f, 0.111546f, 0.505002f },
      { 45, 42, 38, 51, 29 }, { 12, 11, 12, 17, 11 }, { 0, 3, 4 }, { 1, 2 },
      { 1.0f, 1.0f, 0.0f, 0.0f, 0.6f } }, // 2/0
    { { 0.0647327f, 0.236404f, 0.155308f, 0.229351f, 0.253114f },
      { -0.517776f, -0.231974f, 0.264169f, -0.232012f, -0.479724f },
      { 40, 47, 46, 49, 47 }, { 11, 14, 16, 10, 12 }, { 0, 3, 4 }, { 1, 2 },
      { 1.0f, 1.0f, 0.0f, 0.0f, 0.4f } }, // 2/1
    { { 0.01837f, 0.0152056f, 0.0976514f, 0.0377118f, 0.314f },
      { 0.5f, 0.5f, -0.5f, -0.5f, -0.5f },
      { 104, 142, 107, 136, 131 }, { 6, 6, 7, 7, 9 }, { 0, 1, 4 }, { 2, 3 },
      { 0.0f, 1.0f, 0.0f, 1.0f, 0.4f } }, // 3/0
    { { 0.092f, 0.105f, 0.09f, 0.085f, 0.426586f },
      { 0.48021f, 0.55099f, -0.273179f, -0.488298f, -0.6f },
      { 93, 102, 96, 98, 98 }, { 8, 9, 12, 6, 11 }, { 0, 3, 4 }, { 1, 2 },
      { 0.0f, 1.0f, 0.0f, 1.0f, 0.4f } }, // 3/1
    { { 0.111123f, 0.145173f, 0.285919f, 0.229622f, 0.531033f },
      { 0.0903817f, -0.370269f, -0.626361f, -0.5f, -0.5f },
      { 35, 56, 57, 47, 52 }, { 9, 8, 7, 9, 7 }, { 0, 2, 4 }, { 1, 3 },
      { 1.0f, 1.0f, 0.0f, 0.0f, 0.6f } }, // 4/0
    { { 0.29012f, 0.117585f, 0.0899966f, 0.154746f, 0.463538f },
      { 0.52f, -0.52f, -0.521f, 0.521f, -0.111f },
      { 82, 73, 83, 54, 97 }, { 8, 7, 5, 5, 9 }, { 0, 3, 4 }, { 1, 2 },
      { 0.0f, 1.0f, 0.0f, 1.0f, 0.4f } }, // 4/1
};

// Taking the array by reference lets the compiler deduce n, so the three-entry and two-entry loop
// lists come out at their own lengths.
template <typename T, size_t n>
std::vector<T> toVector (const T (&values)[n])
{
    return std::vector<T> (values, values + n);
}
} // namespace

// Requires presetIndex below rowCount and variant below variantCount; neither is checked. Each
// call allocates for the seven vectors of the record, so it belongs in setup and not in per-sample
// work.
TankAPreset TankAPresets::make (size_t presetIndex, size_t variant)
{
    // Variants of a row are neighbours: row 3, variant 1 gives 3 * 2 + 1 = 7, the eighth slot. A
    // variant of 2 would land on the next row's first record.
    const size_t i = presetIndex * variantCount + variant;
    const auto& v = vectorFields[i];

    // Starts from the neutral defaults, all of which are overwritten below. A field added to
    // TankAPreset but not assigned here would quietly keep its default in all ten records.
    TankAPreset r;
    r.sizeMs = sizeMs[i];
    r.delayRatios = toVector (v.delayRatios);
    r.thiranLoops = toVector (v.thiranLoops);
    r.linearLoops = toVector (v.linearLoops);
    r.auxiliaryFeedbackBase = auxiliaryFeedbackBase[i];
    r.auxiliaryStageCount = auxiliaryStageCount[i];
    r.auxiliaryAllpassGain = auxiliaryAllpassGain[i];
    r.auxiliaryLowPassOrder = auxiliaryLowPassOrder[i];
    r.auxiliaryLowPassHz = auxiliaryLowPassHz[i];
    r.auxiliaryHighPassOrder = auxiliaryHighPassOrder[i];
    r.auxiliaryHighPassHz = auxiliaryHighPassHz[i];
    r.auxiliaryLevelBase = auxiliaryLevelBase[i];
    r.auxiliaryMixMid = auxiliaryMixMid[i];
    r.auxiliaryMixHigh = auxiliaryMixHigh[i];
    r.parallelLowPassOrder = parallelLowPassOrder[i];
    r.parallelLowPassHz = parallelLowPassHz[i];
    r.parallelHighPassOrder = parallelHighPassOrder[i];
    r.parallelHighPassHz = parallelHighPassHz[i];
    r.parallelLevelBase = parallelLevelBase[i];
    r.parallelMixMid = parallelMixMid[i];
    r.parallelMixHigh = parallelMixHigh[i];
    r.stageCounts = toVector (v.stageCounts);
    r.stageLengths = toVector (v.stageLengths);
    r.allpassGains = toVector (v.allpassGains);
    r.outputLevelBase = outputLevelBase[i];
    r.loopShelfHz = loopShelfHz[i];
    r.loopShelfQ = loopShelfQ[i];
    r.loopShelfDb = loopShelfDb[i];
    r.inputShelfHz = inputShelfHz[i];
    r.inputShelfQ = inputShelfQ[i];
    r.inputShelfDb = inputShelfDb[i];
    r.inputHighPassOrder = inputHighPassOrder[i];
    r.inputHighPassHz = inputHighPassHz[i];
    r.panWeights = toVector (v.panWeights);
    r.diffuserStageCount = diffuserStageCount[i];
    r.diffuserMixMid = diffuserMixMid[i];
    r.diffuserMixHigh = diffuserMixHigh[i];
    return r;
}
