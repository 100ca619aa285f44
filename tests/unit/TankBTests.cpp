/*
 * Tests the TankB reverberator, delay lines with allpass chains, shelves and a feedback matrix, by
 * comparing its members with worked numbers. Control is followed from the stored records through
 * prepare, which computes a unit for its record, and applyParameterChanges, which reruns the
 * updaters that a changed parameter needs, to processSample. The first application runs every
 * updater, so tests that look for single updates apply once before they change a parameter.
 * Snapshots of the computed state, and marks left in filter coefficients, show which updaters ran.
 * The closing tests measure the decay of the impulse response and compare it with the computed
 * decay time.
 */
#include "engine/TankB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Row and variant are set before prepare, because the first prepare loads the record that the
// parameters name. The returned unit has not been through applyParameterChanges, so the next call
// to that is the first application. Records are numbered 2 * row + variant: makeUnit (44100.0, 4,
// 1) gives record 9.
std::unique_ptr<TankB> makeUnit (double rate = 44100.0, uint64_t row = 0, uint64_t variant = 0)
{
    auto unit = std::make_unique<TankB>();
    unit->parameters.presetIndex = row;
    unit->parameters.variant = variant;
    unit->prepare ({ rate, 512, 2 });
    return unit;
}

// Magnitude of a biquad with raw coefficients { b0, b1, b2, a0, a1, a2 } at w radians per sample.
double magnitude (const std::array<double, 6>& c, double w)
{
    // This is z to the power -1 on the unit circle. At w = 0 it is 1 and the result is (b0 + b1 +
    // b2) / (a0 + a1 + a2); at w = pi it is -1, so b1 and a1 change sign, which gives the gain at
    // the Nyquist frequency.
    const std::complex<double> z1 = std::polar (1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    return std::abs ((c[0] + c[1] * z1 + c[2] * z2) / (c[3] + c[4] * z1 + c[5] * z2));
}

// Magnitude of a JUCE second-order filter's normalised coefficients { b0, b1, b2, a1, a2 }.
double magnitude (const juce::dsp::IIR::Coefficients<float>& coefficients, double w)
{
    // JUCE divides by a0 and does not store it, so a 1 is put back in its place. The five slots
    // exist for second-order designs; a first-order section, such as record 0's high-pass, stores
    // three values and must not be passed here.
    const auto& c = coefficients.coefficients;
    const std::array<double, 6> raw { c[0], c[1], c[2], 1.0, c[3], c[4] };
    return magnitude (raw, w);
}

// The analog prototype 1 / ((s / wc)^2 + s / (q wc) + 1) at w.
double prototype (double w, double wc, double q)
{
    // At w = wc the first term vanishes and the result is q itself, so a Q of 1.8916 gives a gain
    // of 1.8916 at the cut-off. At w = 0 the result is 1. q must not be zero.
    const double r = w / wc;
    return 1.0 / std::sqrt ((1.0 - r * r) * (1.0 - r * r) + (r / q) * (r / q));
}

// Returns a copy, because a redesign overwrites the section's own array; a reference would show
// the new values on both sides of a before-and-after comparison.
std::vector<float> coefficientsOf (const IirSection<float>& section)
{
    const auto& c = section.getCoefficients()->coefficients;
    return { c.begin(), c.end() };
}

// A mark in a section's coefficients that only a new design overwrites: designs are written in place.
constexpr float coefficientMark = -1234.5f;

void markCoefficients (const IirSection<float>& section)
{
    // Slot 0 is b0, which a new design writes along with the rest. The section filters with a
    // wrong b0 until it is redesigned or the old value is put back.
    section.getCoefficients()->coefficients.set (0, coefficientMark);
}

bool redesigned (const IirSection<float>& section)
{
    // Relies on no real design having the mark as its b0. Unlike a comparison of values, this also
    // notices a redesign that arrives at the same coefficients as before.
    return section.getCoefficients()->coefficients[0] != coefficientMark;
}

// Everything the updaters write, to show which of them ran.
struct Snapshot
{
    // Copies settings and not signal: delay-line contents and filter memories are left out, so two
    // equal snapshots say nothing about the sound still circulating. The diffuser is represented
    // by its stage count and the high-pass by the sections of its first cascade.
    explicit Snapshot (const TankB& u)
        : lineCount (u.lineCount), inverseLineCount (u.inverseLineCount), allpassGains (u.lineAllpassGains),
          decayGains (u.lineDecayGains), leftGains (u.leftGains), rightGains (u.rightGains), delays (u.delaySamples),
          minDelays (u.delayMinSamples), maxDelays (u.delayMaxSamples), loops (u.loopSamples),
          diffuserMix (u.diffuserMix), inputGain (u.inputGain), effectiveDecay (u.effectiveDecaySeconds),
          matrix (u.feedbackMatrix), diffuserStages (u.diffuser->numStages), lowpass (coefficientsOf (*u.lowpass))
    {
        for (const auto& filter : u.shelfFilters)
            shelves.push_back (coefficientsOf (*filter));

        for (const auto* filter : u.highpass->cascades[0]->filters)
            highpassSections.push_back (coefficientsOf (*filter));

        for (const auto& chain : u.chains)
        {
            stageCounts.push_back (chain->stages.size());
            stageLengths.push_back (chain->stageLength);
            chainGains.push_back (chain->gain);
        }

        rooms = { u.thiranLines[0]->getMaximumDelayInSamples(), u.thiranLines[1]->getMaximumDelayInSamples(),
                  u.linearLines[0]->getMaximumDelayInSamples(), u.linearLines[1]->getMaximumDelayInSamples() };
    }

    bool operator== (const Snapshot& o) const
    {
        // Floats are compared exactly, so an updater that runs again on the same parameters must
        // reach equal values, not close ones. A field added to the struct has to be added here and
        // in the constructor too, or a change in it goes unseen.
        return lineCount == o.lineCount && inverseLineCount == o.inverseLineCount && allpassGains == o.allpassGains
               && decayGains == o.decayGains && leftGains == o.leftGains && rightGains == o.rightGains
               && delays == o.delays && minDelays == o.minDelays && maxDelays == o.maxDelays && loops == o.loops
               && diffuserMix == o.diffuserMix && inputGain == o.inputGain && effectiveDecay == o.effectiveDecay
               && matrix == o.matrix && diffuserStages == o.diffuserStages && lowpass == o.lowpass
               && shelves == o.shelves && highpassSections == o.highpassSections && stageCounts == o.stageCounts
               && stageLengths == o.stageLengths && chainGains == o.chainGains && rooms == o.rooms;
    }

    uint64_t lineCount;
    float inverseLineCount;
    std::vector<float> allpassGains, decayGains, leftGains, rightGains, delays, minDelays, maxDelays, loops;
    float diffuserMix, inputGain, effectiveDecay;
    std::vector<std::vector<float>> matrix;
    size_t diffuserStages;
    std::vector<float> lowpass;
    std::vector<std::vector<float>> shelves, highpassSections;
    std::vector<size_t> stageCounts;
    std::vector<int> stageLengths;
    std::vector<float> chainGains;
    std::vector<int> rooms;
};

//==============================================================================
TEST (TankBPresets, RecordsHoldTheTabledValues)
{
    TankB unit;

    // The first index is the row and the second the variant, so presets[0][0] is record 0 and
    // presets[2][1] is record 5. The comparisons are exact, so the table must hold literals that
    // round to the same floats as those here.
    const TankBPreset& r0 = unit.presets[0][0];
    EXPECT_EQ (r0.lineCount, 4u);
    EXPECT_EQ (r0.sizeMs, 17.4863f);
    EXPECT_EQ (r0.decayScaleAt4s, 0.637696f);
    EXPECT_EQ (r0.shelfFrequency, 6800.0f);
    EXPECT_EQ (r0.shelfGainDb, -1.06069f);
    EXPECT_EQ (r0.highpassOrder, 1);
    EXPECT_EQ (r0.lowpassQ, 1.8916f);
    EXPECT_EQ (r0.inputGain, 0.691204f);
    EXPECT_EQ (r0.delayRatios, (std::vector<float> { 1.44449f, 1.85161f, 0.337695f, 0.28073f }));
    EXPECT_EQ (r0.stageCounts, (std::vector<int32_t> { 17, 25, 31, 26 }));
    EXPECT_EQ (r0.stageLengths, (std::vector<int32_t> { 9, 31, 22, 36 }));
    EXPECT_EQ (r0.allpassGains, (std::vector<float> { 0.306411f, 0.175237f, 0.109785f, 0.0578045f }));

    const TankBPreset& r5 = unit.presets[2][1];
    EXPECT_EQ (r5.sizeMs, 9.67444f);
    EXPECT_EQ (r5.decayScaleAt20s, 0.08f);
    EXPECT_EQ (r5.diffuserMix, 0.360856f);
    EXPECT_EQ (r5.stageLengths, (std::vector<int32_t> { 43, 31, 25, 36 }));

    const TankBPreset& r9 = unit.presets[4][1];
    // Three lines are in use, yet the lists of this record still hold four entries, as the loop
    // below requires for all ten records.
    EXPECT_EQ (r9.lineCount, 3u);
    EXPECT_EQ (r9.highpassFrequency, 5000.0f);
    EXPECT_EQ (r9.lowpassQ, 0.769955f);
    EXPECT_EQ (r9.inputGain, 1.86251f);
    EXPECT_EQ (r9.allpassGains, (std::vector<float> { -0.205301f, 0.163867f, -0.210022f, 0.29415f }));

    EXPECT_EQ (unit.presets[1][1].delayRatios[3], 0.2850915f);

    // Negative zeros stay negative; records 6 and 7 hold a positive zero.
    const bool negativeZero[10] = { false, true, true, true, false, true, false, false, true, true };

    for (int r = 0; r < 10; ++r)
    {
        // Takes the record number apart again: r = 7 reads row 3, variant 1.
        const TankBPreset& p = unit.presets[r / 2][r % 2];
        EXPECT_EQ (p.delayRatios.size(), 4u);
        EXPECT_EQ (p.stageCounts.size(), 4u);
        EXPECT_EQ (p.stageLengths.size(), 4u);
        EXPECT_EQ (p.allpassGains.size(), 4u);
        EXPECT_EQ (p.diffuserStages, 8u);

        if (negativeZero[r] || r == 6 || r == 7)
        {
            // Positive and negative zero compare equal, so this line cannot tell them apart; the
            // sign bit on the next line does.
            EXPECT_EQ (p.shelfGainDb, 0.0f) << r;
            EXPECT_EQ (std::signbit (p.shelfGainDb), negativeZero[r]) << r;
        }
    }
}

TEST (TankBPresets, BlankRecordDefaults)
{
    // A default-constructed record is complete in itself: four lines, and four entries in each of
    // the lists checked here.
    const TankBPreset p;
    EXPECT_EQ (p.lineCount, 4u);
    EXPECT_EQ (p.sizeMs, 30.0f);
    EXPECT_EQ (p.delayRatios, (std::vector<float> { 0.092f, 0.105f, 0.09f, 0.085f }));
    EXPECT_EQ (p.stageCounts, (std::vector<int32_t> { 20, 20, 20, 20 }));
    EXPECT_EQ (p.allpassGains, (std::vector<float> { 0.5f, -0.5f, 0.5f, -0.5f }));
    EXPECT_EQ (p.shelfGainDb, -2.5f);
    EXPECT_EQ (p.highpassOrder, 2);
    EXPECT_EQ (p.lowpassFrequency, 6400.0f);
    EXPECT_EQ (p.diffuserStages, 8u);
    EXPECT_EQ (p.inputGain, 1.0f);
}

//==============================================================================
TEST (TankBStructure, NewUnitWaitsForItsFirstRecord)
{
    TankB unit;
    // The table has five rows of two variants, so 10 names no record. The first prepare therefore
    // finds a different record wanted and builds the unit, after which both indices are 0.
    EXPECT_EQ (unit.currentPresetIndex, 10u);
    EXPECT_EQ (unit.currentVariant, 10u);
    EXPECT_EQ (unit.outputs, (std::vector<float> { 0.0f, 0.0f }));
    // These values lie outside what a caller would set, so the first application finds its
    // parameters changed and runs each updater.
    EXPECT_EQ (unit.lastParameters.presetIndex, 99u);
    EXPECT_EQ (unit.lastParameters.decaySeconds, -1.0f);
    EXPECT_EQ (unit.lastParameters.unitPerChannel, -1);
    EXPECT_EQ (unit.linePans, (std::vector<float> { 0.0f, 0.6f, 1.0f, 0.3f }));
    EXPECT_EQ (unit.thiranLines.size(), 2u);
    EXPECT_EQ (unit.linearLines.size(), 2u);
    EXPECT_EQ (unit.chains.size(), 4u);
    EXPECT_EQ (unit.shelfFilters.size(), 4u);

    // Indexed by variant and then row, the other way round from the presets. The first table
    // limits how far size 0 shrinks a record's delays, the second how far size 1 lengthens them;
    // variant 1 of row 0 has 9 in both.
    const float shrink[2][5] = { { 5, 4, 5, 5, 5 }, { 9, 4, 5, 5, 6 } };
    const float grow[2][5] = { { 3, 2, 2, 5, 2 }, { 9, 2, 2, 5, 2 } };

    for (int v = 0; v < 2; ++v)
        for (int r = 0; r < 5; ++r)
        {
            EXPECT_EQ (unit.shrinkDivisors[v][r], shrink[v][r]);
            EXPECT_EQ (unit.growFactors[v][r], grow[v][r]);
        }

    unit.prepare ({ 44100.0, 256, 2 });
    EXPECT_EQ (unit.currentPresetIndex, 0u);
    EXPECT_EQ (unit.currentVariant, 0u);
    EXPECT_EQ (unit.outputs, (std::vector<float> { 0.0f, 0.0f }));

    // Each modulation buffer has one slot per sample of the block, since processSample is given
    // the index of the slot to read.
    for (const auto& buffer : unit.modulationBuffers)
        EXPECT_EQ (buffer.size(), 256u);
}

// Counts the glide steps from the current value to a new target.
int glideSteps (TankB& unit, float target)
{
    // SmoothedValue ignores a target equal to the one it has, and the count would then be 0, so
    // callers pass a target different from the last. Counting uses the glide up: afterwards the
    // smoother rests at the target.
    unit.sizeSmoother.setTargetValue (target);
    int steps = 0;

    while (unit.sizeSmoother.isSmoothing())
    {
        unit.sizeSmoother.getNextValue();
        ++steps;
    }

    return steps;
}

TEST (TankBStructure, GlideLengthAfterPrepareAndAfterReinitialisation)
{
    struct Case
    {
        double rate;
        float samplesPerMs;
        int afterReinitialise;
        int afterPrepare;
    };

    // Reinitialisation sets a glide of 20 ms and prepare one of 100 ms, both counted in samples:
    // 0.02 * 44100 = 882 and 0.1 * 44100 = 4410.
    const Case cases[] = { { 44100.0, 44.1f, 882, 4410 }, { 48000.0, 48.0f, 960, 4800 }, { 22050.0, 22.05f, 441, 2205 } };

    for (const auto& c : cases)
    {
        auto unit = makeUnit (c.rate);
        EXPECT_EQ (unit->samplesPerMs, c.samplesPerMs);

        // The first prepare rebuilds the unit, and the rebuild sets its own glide length.
        EXPECT_EQ (glideSteps (*unit, 0.9f), c.afterReinitialise) << c.rate;

        // A second prepare with the same record keeps the prepare's glide length.
        unit->prepare ({ c.rate, 512, 2 });
        EXPECT_EQ (glideSteps (*unit, 0.1f), c.afterPrepare) << c.rate;

        // Rebuilding by hand brings the short glide back, which shows that the length depends on
        // which of the two calls came last.
        unit->reinitialise();
        EXPECT_EQ (glideSteps (*unit, 0.3f), c.afterReinitialise) << c.rate;
    }
}

TEST (TankBStructure, ChainsAndLineRoomsScaleWithTheRate)
{
    struct Case
    {
        double rate;
        size_t counts[4];
        int lengths[4];
        int rooms[4];
    };

    // Stage counts are stored for 44100 Hz and stage lengths for 48000 Hz, and both are cut to
    // whole numbers. At 48000 Hz, 17 stages become 18.5 and so 18; at 44100 Hz, a length of 9
    // becomes 8.27 and so 8. A room is twice the delay at the full grow factor, rounded up:
    // 1.44449 * 17.4863 ms * 3 * 44.1 is 3341.7 samples, doubled 6683.5, so 6684.
    const Case cases[] = {
        { 44100.0, { 17, 25, 31, 26 }, { 8, 28, 20, 33 }, { 6684, 8568, 1563, 1299 } },
        { 48000.0, { 18, 27, 33, 28 }, { 9, 31, 22, 36 }, { 7275, 9325, 1701, 1414 } },
        { 22050.0, { 8, 12, 15, 13 }, { 4, 14, 10, 16 }, { 3342, 4284, 782, 650 } },
    };

    for (const auto& c : cases)
    {
        auto unit = makeUnit (c.rate);
        const int rooms[4] = { unit->thiranLines[0]->getMaximumDelayInSamples(), unit->thiranLines[1]->getMaximumDelayInSamples(),
                               unit->linearLines[0]->getMaximumDelayInSamples(), unit->linearLines[1]->getMaximumDelayInSamples() };

        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (unit->chains[(size_t) k]->stages.size(), c.counts[k]) << c.rate << " line " << k;
            EXPECT_EQ (unit->chains[(size_t) k]->stageLength, c.lengths[k]) << c.rate << " line " << k;
            EXPECT_EQ (rooms[k], c.rooms[k]) << c.rate << " line " << k;

            for (const auto& stage : unit->chains[(size_t) k]->stages)
                EXPECT_EQ (stage.length, c.lengths[k]);
        }

        // The diffuser's eight stages, unlike the stages of the line chains, do not scale with the
        // rate.
        EXPECT_EQ (unit->diffuser->numStages, 8u);
        EXPECT_EQ (unit->highpass->cascades[0]->numSections, 1); // record 0: first-order high-pass
        EXPECT_EQ (unit->highpass->cascades[0]->spec.type, 4);
        EXPECT_EQ (unit->highpass->cascades[0]->spec.frequency, 1150.0f);
    }
}

//==============================================================================
TEST (TankBUpdates, RecordZeroAtFourSecondsMatchesTheWorkedNumbers)
{
    auto unit = makeUnit();
    // The numbers below hold for a decay of 4 s, so a changed default must stop the test here and
    // not show up as a row of wrong gains.
    ASSERT_EQ (unit->parameters.decaySeconds, 4.0f);

    const double delays[4] = { 1113.91244, 1427.86133, 260.412091, 216.483769 };
    const double loops[4] = { 1266.91244, 2202.86133, 942.412091, 1152.48377 };
    const double gains[4] = { 0.92515082, 0.87347723, 0.94377112, 0.93167459 };

    // 4 s times the record's scale of 0.637696 at 4 s.
    EXPECT_NEAR (unit->effectiveDecaySeconds, 2.550784, 1.0e-5);

    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_NEAR (unit->delaySamples[k], delays[k], delays[k] * 2.0e-6) << k;
        // The minimum and maximum span 20 per cent either side of the delay; processSample moves
        // the linear lines within this range when modulation is active.
        EXPECT_NEAR (unit->delayMinSamples[k], 0.8 * delays[k], delays[k] * 2.0e-6) << k;
        EXPECT_NEAR (unit->delayMaxSamples[k], 1.2 * delays[k], delays[k] * 2.0e-6) << k;
        EXPECT_NEAR (unit->loopSamples[k], loops[k], loops[k] * 2.0e-6) << k;
        EXPECT_NEAR (unit->lineDecayGains[k], gains[k], 2.0e-6) << k;
    }

    ASSERT_EQ (unit->feedbackMatrix.size(), 4u);

    // The matrix is the identity minus 2 / N in every entry, here 1 - 2 / 4 on the diagonal and -2
    // / 4 elsewhere. Each row's squares add up to 1, so the feedback itself neither adds nor
    // removes energy.
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j)
            EXPECT_EQ (unit->feedbackMatrix[i][j], i == j ? 0.5f : -0.5f);

    // Each line's share of 1 / 4 is split by its pan: the second line has pan 0.6, so left gets
    // 0.4 * 0.25 = 0.1 and right 0.6 * 0.25 = 0.15.
    const float left[4] = { 0.25f, 0.1f, 0.0f, 0.175f };
    const float right[4] = { 0.0f, 0.15f, 0.25f, 0.075f };

    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_NEAR (unit->leftGains[k], left[k], 1.0e-7) << k;
        EXPECT_NEAR (unit->rightGains[k], right[k], 1.0e-7) << k;
    }

    EXPECT_NEAR (unit->inputGain, 0.691204f, 1.0e-7);
}

TEST (TankBUpdates, EffectiveDecay)
{
    struct Case
    {
        float decay, diffusion, tone;
        double expected;
    };

    const double e4 = 2.550784;
    // The scale runs in a straight line from 1 at 0.2 s to 0.637696 at 4 s and on to 0.2 at 20 s.
    // At 0.5 s it is 1 - (0.3 / 3.8) * 0.362304 = 0.971397, hence 0.4857 s. At 50 s the decay is
    // used unscaled. With diffusion below 0.5, tone shortens the result by a factor k; diffusion
    // 0.25 applies half of that shortening, diffusion 0 all of it.
    const Case cases[] = {
        { 0.5f, 0.5f, 0.5f, 0.48569853 },
        { 1.0f, 0.5f, 0.5f, 0.92372547 },
        { 4.0f, 0.5f, 0.5f, e4 },
        { 20.0f, 0.5f, 0.5f, 4.0 },
        { 12.0f, 0.5f, 0.5f, 12.0 * (0.637696 - 8.0 * 0.437696 * 0.0625) },
        { 30.0f, 0.5f, 0.5f, 6.0 },   // beyond 20 s the record's 20 s and 40 s scales are equal
        { 50.0f, 0.5f, 0.5f, 50.0 },
        { 4.0f, 1.0f, 0.0f, e4 },     // diffusion at or above 0.5 leaves it alone
        { 4.0f, 0.25f, 0.5f, e4 },    // tone 0.5 gives k = 1
        { 4.0f, 0.0f, 0.25f, 0.55 * e4 },
        { 4.0f, 0.0f, 0.0f, 0.1 * e4 },
        { 4.0f, 0.0f, 1.0f, 0.4 * e4 },
        { 4.0f, 0.25f, 0.25f, 0.55 * e4 + 0.5 * (e4 - 0.55 * e4) },
    };

    for (const auto& c : cases)
    {
        auto unit = makeUnit();
        unit->parameters.decaySeconds = c.decay;
        unit->parameters.diffusion = c.diffusion;
        unit->parameters.tone = c.tone;
        // The unit was prepared with default parameters, so these values arrive through the
        // updaters and not through prepare.
        unit->applyParameterChanges();

        EXPECT_NEAR (unit->effectiveDecaySeconds, c.expected, c.expected * 2.0e-6)
            << c.decay << " s, diffusion " << c.diffusion << ", tone " << c.tone;

        // The gain has to lose 60 dB over the effective decay in steps of one loop: 10 to the
        // power -3 is -60 dB, and the loop's share of it is its length divided by the decay in
        // samples.
        const double gain = std::pow (10.0, -3.0 * unit->loopSamples[0] / (c.expected * 44100.0));
        EXPECT_NEAR (unit->lineDecayGains[0], gain, 1.0e-5);
    }
}

TEST (TankBUpdates, SizeSetsTheCurrentSize)
{
    struct Case
    {
        uint64_t row, variant;
        float size;
        double sizeMs;
    };

    // From the middle size the delay moves 0.7 of the way towards the limit in the tables. With
    // divisor 5, size 0 gives 17.4863 * (1 - 0.7 * 0.8) = 7.694 ms; with factor 3, size 1 gives
    // 17.4863 * (1 + 0.7 * 2) = 41.967 ms. Between these ends and size 0.5 the course is linear.
    const Case cases[] = {
        { 0, 0, 0.0f, 7.693972 },
        { 0, 0, 0.25f, 12.590136 },
        { 0, 0, 0.5f, 17.4863 },
        { 0, 0, 0.7f, 27.278628 },
        { 0, 0, 1.0f, 41.96712 },
        { 0, 1, 1.0f, 155.1891 },    // variant 1, row 0: grows by 9
        { 4, 1, 0.0f, 3.2025667 },   // variant 1, row 4: shrinks by 6
    };

    for (const auto& c : cases)
    {
        // Built by hand, not by makeUnit, because the size has to be set before the first prepare:
        // the delays then start at that size, with no glide to wait for.
        auto unit = std::make_unique<TankB>();
        unit->parameters.presetIndex = c.row;
        unit->parameters.variant = c.variant;
        unit->parameters.size = c.size;
        unit->prepare ({ 44100.0, 512, 2 });

        const TankBPreset& preset = unit->presets[c.row][c.variant];

        // Runs over the lines in use, since record 9 has only three and its fourth delay is not
        // computed.
        for (size_t k = 0; k < unit->lineCount; ++k)
        {
            // A delay is held to at least one sample, however short the record and the size make
            // it.
            const double expected = std::max (1.0, preset.delayRatios[k] * c.sizeMs * 44.1);
            EXPECT_NEAR (unit->delaySamples[k], expected, expected * 3.0e-6) << c.row << "/" << c.variant << " size " << c.size;

            // Every size stays inside the room that the record's largest size reserves.
            const int room = k < 2 ? unit->thiranLines[k]->getMaximumDelayInSamples()
                                   : unit->linearLines[k - 2]->getMaximumDelayInSamples();
            EXPECT_LE (unit->delayMaxSamples[k], (float) room);
        }
    }
}

TEST (TankBUpdates, SizeChangeGlidesOverTheReinitialisedStepCount)
{
    auto unit = makeUnit();
    // Uses up the first application, so that the next one reacts to the change of size and to
    // nothing else.
    unit->applyParameterChanges();

    unit->parameters.size = 0.7f;
    unit->applyParameterChanges();                  // starts the glide and takes its first step
    EXPECT_EQ (unit->sizeSmoother.getTargetValue(), 0.7f);

    // Starts at 1 because the application above has already taken one step of the glide.
    int steps = 1;

    while (unit->sizeSmoother.isSmoothing())
    {
        // Each call takes one step of the size smoother and computes the delays from the new
        // value, so the loop ends once the target is reached.
        unit->updateDelayTimes();
        ++steps;
    }

    EXPECT_EQ (steps, 882);
    EXPECT_NEAR (unit->delaySamples[0], 1737.7034, 0.01);
    // Dividing by the ratio and the samples per ms gives the size in ms again, the same 27.278628
    // that the size test expects for 0.7.
    EXPECT_NEAR (unit->delaySamples[0] / (1.44449 * 44.1), 27.278628, 1.0e-4);
}

TEST (TankBUpdates, ToneAndDiffusion)
{
    struct Case
    {
        uint64_t row, variant;
        float tone, diffusion;
        double inputGainFactor, diffuserMix, allpassFactor, qFactor;
    };

    // Above 0.5, tone raises the input gain by up to a quarter and the Q by up to 0.75 while it
    // fades the diffuser out; below 0.5 it lowers the input gain towards 0.1. The allpass factor
    // is 2 * diffusion above 0.5 and 0.5 + diffusion below, so 0.25 gives 0.75. Above 0.5,
    // diffusion also moves the mix from the record's base share towards 1: base 0 at 0.75 gives
    // 0.5.
    const Case cases[] = {
        { 0, 0, 0.5f, 0.5f, 1.0, 1.0, 1.0, 1.0 },
        { 0, 0, 1.0f, 0.5f, 1.25, 0.0, 1.0, 1.75 },
        { 0, 0, 0.75f, 0.5f, 1.125, 0.5, 1.0, 1.375 },
        { 0, 0, 0.0f, 0.5f, 0.1, 1.0, 1.0, 1.0 },
        { 0, 0, 0.25f, 0.5f, 0.55, 1.0, 1.0, 1.0 },
        { 0, 0, 0.5f, 1.0f, 1.0, 1.0, 2.0, 1.0 },
        { 0, 0, 0.5f, 0.25f, 1.0, 1.0, 0.75, 1.0 },
        { 0, 0, 0.5f, 0.0f, 1.0, 1.0, 0.5, 1.0 },
        { 1, 0, 0.5f, 1.0f, 1.0, 1.0, 2.0, 1.0 },     // record 2: base share 0
        { 1, 0, 0.5f, 0.75f, 1.0, 0.5, 1.5, 1.0 },
        { 1, 0, 0.5f, 0.25f, 1.0, 0.0, 0.75, 1.0 },
        { 1, 0, 0.75f, 1.0f, 1.125, 0.5, 2.0, 1.375 },
        { 2, 1, 0.5f, 0.5f, 1.0, 0.360856, 1.0, 1.0 }, // record 5
        { 2, 1, 1.0f, 0.75f, 1.25, 0.0, 1.5, 1.75 },
    };

    for (const auto& c : cases)
    {
        auto unit = std::make_unique<TankB>();
        unit->parameters.presetIndex = c.row;
        unit->parameters.variant = c.variant;
        unit->parameters.tone = c.tone;
        unit->parameters.diffusion = c.diffusion;
        unit->prepare ({ 44100.0, 512, 2 });

        const TankBPreset& preset = unit->presets[c.row][c.variant];
        const auto label = ::testing::Message() << "record " << c.row * 2 + c.variant << " tone " << c.tone
                                                << " diffusion " << c.diffusion;

        EXPECT_NEAR (unit->inputGain, preset.inputGain * c.inputGainFactor, 1.0e-6) << label;
        EXPECT_NEAR (unit->diffuserMix, c.diffuserMix, 1.0e-6) << label;

        for (size_t k = 0; k < 4; ++k)
        {
            // The limit keeps the stage gains well below 1 in size, where an allpass stage would
            // ring on without end.
            const double expected = juce::jlimit (-0.8, 0.8, preset.allpassGains[k] * c.allpassFactor);
            EXPECT_NEAR (unit->lineAllpassGains[k], expected, 1.0e-6) << label << " line " << k;
            // The updater must hand the gain on to the chain and from there to the stages; the
            // value kept in the unit has no effect on the sound by itself.
            EXPECT_EQ (unit->chains[k]->gain, unit->lineAllpassGains[k]);
            EXPECT_EQ (unit->chains[k]->stages.front().gain, unit->lineAllpassGains[k]);
        }

        // The low-pass is the analog-matched design at the record's cut-off (decay 4 s) and scaled Q.
        const auto reference = TankB::designAnalogMatchedLowpass (preset.lowpassFrequency, preset.lowpassQ * c.qFactor, 44100.0);
        const auto& actual = unit->lowpass->getCoefficients()->coefficients;
        // The design function returns all six raw coefficients, so they are divided by a0 at index
        // 3 to match the five that JUCE stores.
        const double normalised[5] = { reference[0] / reference[3], reference[1] / reference[3], reference[2] / reference[3],
                                       reference[4] / reference[3], reference[5] / reference[3] };

        ASSERT_EQ (actual.size(), 5);

        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR (actual[i], normalised[i], 1.0e-5) << label << " coefficient " << i;
    }
}

TEST (TankBUpdates, LowpassCutoffFollowsTheDecay)
{
    struct Case
    {
        float decay;
        double cutoff;
    };

    // For record 0 the cut-off falls from 4260 Hz at 0.2 s to the record's own 3760 Hz at 4 s, in
    // a straight line: at 0.5 s it is 4260 - 500 * 0.3 / 3.8 = 4220.53. Longer decays lower it
    // further.
    const Case cases[] = { { 0.2f, 4260.0 }, { 4.0f, 3760.0 }, { 20.0f, 3204.4444 }, { 0.5f, 4220.5263 } };

    for (const auto& c : cases)
    {
        auto unit = std::make_unique<TankB>();
        unit->parameters.decaySeconds = c.decay;
        unit->prepare ({ 44100.0, 512, 2 });

        const auto reference = TankB::designAnalogMatchedLowpass (c.cutoff, 1.8916, 44100.0);

        // Compares the response at a few frequencies, including the cut-off itself, where a Q of
        // 1.8916 makes the curve most sensitive to a shifted frequency.
        for (double hz : { 0.0, 1000.0, c.cutoff, 10000.0 })
        {
            const double w = 2.0 * pi * hz / 44100.0;
            EXPECT_NEAR (magnitude (*unit->lowpass->getCoefficients(), w), magnitude (reference, w), 1.0e-4) << c.decay << " s at " << hz;
        }
    }
}

TEST (TankBUpdates, AllpassGainsAreCompensatedBelow44kHz)
{
    struct Case
    {
        double rate;
        float diffusion;
        double factor;
    };

    // Below 44000 Hz the gains are raised by 44100 / rate, on top of the diffusion factor: at
    // 22050 Hz with diffusion 1 that is 2 * 2 = 4. 44000 Hz itself and higher rates get no such
    // rise.
    const Case cases[] = {
        { 22050.0, 0.5f, 2.0 }, { 22050.0, 1.0f, 4.0 }, { 22050.0, 0.0f, 1.0 },
        { 32000.0, 0.5f, 44100.0 / 32000.0 }, { 44000.0, 0.5f, 1.0 }, { 48000.0, 1.0f, 2.0 },
    };

    for (const auto& c : cases)
    {
        auto unit = std::make_unique<TankB>();
        unit->parameters.diffusion = c.diffusion;
        unit->prepare ({ c.rate, 512, 2 });

        for (size_t k = 0; k < 4; ++k)
        {
            const double expected = juce::jlimit (-0.8, 0.8, unit->presets[0][0].allpassGains[k] * c.factor);
            EXPECT_NEAR (unit->lineAllpassGains[k], expected, 1.0e-6) << c.rate << " Hz, diffusion " << c.diffusion << ", line " << k;
        }
    }
}

TEST (TankBUpdates, ShelfTrimAtLongDecays)
{
    struct Case
    {
        float decay;
        double nyquistDb;
    };

    // Up to 4 s the record's gain is used as it stands. Beyond that the cut deepens by 1 / 360 dB
    // per second: 8 s more give 0.0222 dB, 16 s more give 0.0444 dB.
    const Case cases[] = { { 0.5f, -1.06069 }, { 4.0f, -1.06069 }, { 20.0f, -1.06069 - 0.0444444 }, { 12.0f, -1.06069 - 0.0222222 } };

    for (const auto& c : cases)
    {
        auto unit = std::make_unique<TankB>();
        unit->parameters.decaySeconds = c.decay;
        unit->prepare ({ 44100.0, 512, 2 });

        // A cookbook high shelf is exactly its gain at the Nyquist frequency and 0 dB at DC.
        for (size_t k = 0; k < 4; ++k)
        {
            const auto& shelf = *unit->shelfFilters[k]->getCoefficients();
            EXPECT_NEAR (juce::Decibels::gainToDecibels (magnitude (shelf, pi)), c.nyquistDb, 2.0e-4) << c.decay;
            EXPECT_NEAR (magnitude (shelf, 0.0), 1.0, 1.0e-5);
            // The shelves of the four lines are separate filters, but their designs must come out
            // equal.
            EXPECT_EQ (coefficientsOf (*unit->shelfFilters[k]), coefficientsOf (*unit->shelfFilters[0]));
        }

        // The shelf's corner: about half its gain in dB at 6800 Hz.
        const double cornerDb = juce::Decibels::gainToDecibels (magnitude (*unit->shelfFilters[0]->getCoefficients(), 2.0 * pi * 6800.0 / 44100.0));
        EXPECT_NEAR (cornerDb, 0.5 * c.nyquistDb, 0.05);
    }
}

TEST (TankBUpdates, ThreeLineRecord)
{
    auto unit = makeUnit (44100.0, 4, 1);

    EXPECT_EQ (unit->lineCount, 3u);
    EXPECT_FLOAT_EQ (unit->inverseLineCount, 1.0f / 3.0f);
    ASSERT_EQ (unit->feedbackMatrix.size(), 3u);

    // With three lines the same rule gives 1 - 2 / 3 on the diagonal and -2 / 3 elsewhere; the
    // squares of a row, 1/9 + 4/9 + 4/9, still add up to 1.
    for (size_t i = 0; i < 3; ++i)
    {
        ASSERT_EQ (unit->feedbackMatrix[i].size(), 3u);

        for (size_t j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ (unit->feedbackMatrix[i][j], i == j ? 1.0f / 3.0f : -2.0f / 3.0f);
    }

    EXPECT_EQ (unit->lineDecayGains.size(), 3u);
    EXPECT_EQ (unit->linearLines[1]->getMaximumDelayInSamples(), 3); // room for a delay of 0: four samples

    // The pans stay as they are with fewer lines and only the share changes from 1 / 4 to 1 / 3,
    // so the third line now goes fully to the right.
    const float left[3] = { 1.0f / 3.0f, 0.4f / 3.0f, 0.0f };
    const float right[3] = { 0.0f, 0.6f / 3.0f, 1.0f / 3.0f };

    for (size_t k = 0; k < 3; ++k)
    {
        EXPECT_NEAR (unit->leftGains[k], left[k], 1.0e-7);
        EXPECT_NEAR (unit->rightGains[k], right[k], 1.0e-7);
    }

    // Nothing configures the fourth line: its chain and weights keep their construction values.
    EXPECT_TRUE (unit->chains[3]->stages.empty());
    EXPECT_EQ (unit->leftGains[3], 0.0f);
    EXPECT_EQ (unit->delaySamples[3], 0.0f);
}

TEST (TankBUpdates, SwitchingToThreeLinesLeavesTheFourthLineAlone)
{
    auto unit = makeUnit();
    unit->applyParameterChanges();
    // The marks go in after the first application, since that one would redesign the shelves in
    // any case.
    markCoefficients (*unit->shelfFilters[3]);
    markCoefficients (*unit->shelfFilters[0]);

    unit->parameters.presetIndex = 4;
    unit->parameters.variant = 1;
    unit->applyParameterChanges();

    EXPECT_EQ (unit->currentPresetIndex, 4u);
    EXPECT_EQ (unit->currentVariant, 1u);
    EXPECT_EQ (unit->lineCount, 3u);
    EXPECT_FALSE (redesigned (*unit->shelfFilters[3]));
    // The first line's shelf shows that the updater did run, so the untouched mark on the fourth
    // means the line was skipped.
    EXPECT_TRUE (redesigned (*unit->shelfFilters[0]));
    EXPECT_EQ (unit->chains[3]->stages.size(), 26u);          // record 0's fourth chain, unused
    EXPECT_NEAR (unit->leftGains[3], 0.175f, 1.0e-7);         // stale weight that must not be summed

    // The outputs sum lines 1 to 3 only, and the fourth line carries silence.
    for (int n = 0; n < 3000; ++n)
    {
        unit->processSample (n == 0 ? 1.0f : 0.0f, 0, 0);

        float left = 0.0f;
        float right = 0.0f;

        // Adds in line order with the same float operations, so the sums must be equal to the last
        // bit. A fourth term with the stale weight 0.175 would show at once if that line carried a
        // signal.
        for (size_t k = 0; k < 3; ++k)
        {
            left += unit->lineTaps[k] * unit->leftGains[k];
            right += unit->lineTaps[k] * unit->rightGains[k];
        }

        ASSERT_EQ (unit->outputs[0], left) << n;
        ASSERT_EQ (unit->outputs[1], right) << n;
        ASSERT_EQ (unit->lineInputs[3], 0.0f) << n;
    }

    EXPECT_NE (unit->outputs[0], 0.0f);
}

TEST (TankBUpdates, FirstApplicationRunsEveryStep)
{
    auto unit = makeUnit();
    // Taken before the first application, so it holds what prepare alone has computed.
    const Snapshot computed (*unit);

    // Spoil everything the updaters write; the first application must restore all of it.
    std::fill (unit->lineAllpassGains.begin(), unit->lineAllpassGains.end(), 9.0f);
    std::fill (unit->lineDecayGains.begin(), unit->lineDecayGains.end(), 9.0f);
    std::fill (unit->leftGains.begin(), unit->leftGains.end(), 9.0f);
    std::fill (unit->rightGains.begin(), unit->rightGains.end(), 9.0f);
    std::fill (unit->delaySamples.begin(), unit->delaySamples.end(), 9.0f);
    std::fill (unit->loopSamples.begin(), unit->loopSamples.end(), 9.0f);
    unit->diffuserMix = 9.0f;
    unit->inputGain = 9.0f;
    unit->effectiveDecaySeconds = 9.0f;
    unit->feedbackMatrix.clear();
    // Wrong structure as well as wrong values: stage counts, stage lengths and delay rooms must
    // also be set anew, since the snapshot compares those too.
    unit->diffuser->setNumStages (2);
    unit->thiranLines[1]->setMaximumDelayInSamples (10);

    for (auto& chain : unit->chains)
    {
        chain->resize (1);
        chain->setStageLength (1);
        chain->setGain (0.0f);
    }

    markCoefficients (*unit->lowpass);
    markCoefficients (*unit->shelfFilters[0]);
    markCoefficients (*unit->highpass->cascades[0]->filters[0]);

    unit->applyParameterChanges();
    const Snapshot restored (*unit);

    EXPECT_TRUE (redesigned (*unit->lowpass));
    EXPECT_TRUE (redesigned (*unit->shelfFilters[0]));
    EXPECT_TRUE (redesigned (*unit->highpass->cascades[0]->filters[0]));

    // The unit is as prepare computed it, designs included.
    EXPECT_TRUE (restored == computed);

    // Afterwards the parameters are recorded as applied, which is what lets a second, identical
    // application skip the updaters.
    EXPECT_EQ (unit->lastParameters.presetIndex, 0u);
    EXPECT_EQ (unit->lastParameters.variant, 0u);
    EXPECT_EQ (unit->lastParameters.decaySeconds, 4.0f);
    EXPECT_EQ (unit->lastParameters.diffusion, 0.5f);
    EXPECT_EQ (unit->lastParameters.tone, 0.5f);
    EXPECT_EQ (unit->lastParameters.size, 0.5f);
    EXPECT_EQ (unit->lastParameters.unitPerChannel, 0);
}

TEST (TankBUpdates, IdenticalSecondApplicationOnlyRecomputesDelays)
{
    auto unit = makeUnit();
    unit->applyParameterChanges();
    const Snapshot before (*unit);

    // Marks that only a stray updater would overwrite.
    unit->inputGain = 9.0f;
    unit->diffuserMix = 9.0f;
    unit->lineDecayGains[0] = 9.0f;
    unit->lineAllpassGains[0] = 9.0f;
    unit->leftGains[0] = 9.0f;
    unit->delaySamples[0] = 9.0f;
    markCoefficients (*unit->lowpass);
    markCoefficients (*unit->shelfFilters[0]);
    markCoefficients (*unit->highpass->cascades[0]->filters[0]);

    // Nothing has changed since the last application, so the delays are the one thing that may be
    // written; they are computed on each call because a glide may be under way.
    unit->applyParameterChanges();

    EXPECT_FALSE (redesigned (*unit->lowpass));
    EXPECT_FALSE (redesigned (*unit->shelfFilters[0]));
    EXPECT_FALSE (redesigned (*unit->highpass->cascades[0]->filters[0]));
    EXPECT_EQ (unit->inputGain, 9.0f);
    EXPECT_EQ (unit->diffuserMix, 9.0f);
    EXPECT_EQ (unit->lineDecayGains[0], 9.0f);
    EXPECT_EQ (unit->lineAllpassGains[0], 9.0f);
    EXPECT_EQ (unit->leftGains[0], 9.0f);
    EXPECT_EQ (unit->delaySamples[0], before.delays[0]); // updateDelayTimes ran

    // Puts the marked values back by hand. If the snapshots are then equal, the second application
    // changed none of the unmarked settings either.
    unit->inputGain = before.inputGain;
    unit->diffuserMix = before.diffuserMix;
    unit->lineDecayGains[0] = before.decayGains[0];
    unit->lineAllpassGains[0] = before.allpassGains[0];
    unit->leftGains[0] = before.leftGains[0];
    unit->lowpass->getCoefficients()->coefficients.set (0, before.lowpass[0]);
    unit->shelfFilters[0]->getCoefficients()->coefficients.set (0, before.shelves[0][0]);
    unit->highpass->cascades[0]->filters[0]->getCoefficients()->coefficients.set (0, before.highpassSections[0][0]);
    EXPECT_TRUE (Snapshot (*unit) == before);
}

TEST (TankBUpdates, ApplicationDuringAGlideStepsTheDelaysButNotTheDecayGains)
{
    auto unit = makeUnit();
    unit->applyParameterChanges();
    unit->parameters.size = 1.0f;
    unit->applyParameterChanges();

    const float delay = unit->delaySamples[0];
    const float loop = unit->loopSamples[0];

    // A change of size by itself does not refresh the decay gains here, so the loop length keeps
    // its value while the delay moves on.
    unit->applyParameterChanges();                 // same block: one glide step, nothing else
    EXPECT_GT (unit->delaySamples[0], delay);
    EXPECT_EQ (unit->loopSamples[0], loop);

    unit->parameters.tone = 0.6f;                  // a tone change also refreshes the decay gains
    unit->applyParameterChanges();
    // The loop length is now taken from the present point of the glide, plus the 17 * 9 = 153
    // samples of the stored chain.
    EXPECT_NEAR (unit->loopSamples[0], 153.0f + unit->delaySamples[0], 1.0e-3);
}

TEST (TankBUpdates, ChangesRunOnlyTheirUpdaters)
{
    struct Case
    {
        const char* name;
        void (*change) (TankBParameters&);
        // One flag per updater result. The filter flags come from the marks and show that a design
        // ran; the others compare values and show that a result differs. Record 0's mix, for
        // example, is 1 at diffusion 0.3 and at 0.1 alike.
        bool weights, shelves, lowpass, allpassGains, decayGains, inputGain, diffuserMix;
    };

    const Case cases[] = {
        { "unitPerChannel", [] (TankBParameters& p) { p.unitPerChannel = true; }, true, false, false, false, false, false, false },
        { "decay", [] (TankBParameters& p) { p.decaySeconds = 8.0f; }, false, true, true, false, true, false, false },
        { "tone", [] (TankBParameters& p) { p.tone = 0.8f; }, false, false, true, false, true, true, true },
        { "diffusion", [] (TankBParameters& p) { p.diffusion = 0.1f; }, false, false, false, true, true, false, false },
    };

    for (const auto& c : cases)
    {
        // Diffusion below 0.5 lets tone and diffusion shorten the decay, so their effect shows.
        auto unit = std::make_unique<TankB>();
        unit->parameters.diffusion = 0.3f;
        unit->parameters.tone = 0.4f;
        unit->prepare ({ 44100.0, 512, 2 });
        unit->applyParameterChanges();
        const Snapshot before (*unit);
        markCoefficients (*unit->lowpass);
        markCoefficients (*unit->shelfFilters[0]);

        c.change (unit->parameters);
        unit->applyParameterChanges();
        const Snapshot after (*unit);

        EXPECT_EQ (after.leftGains != before.leftGains, c.weights) << c.name;
        EXPECT_EQ (redesigned (*unit->shelfFilters[0]), c.shelves) << c.name;
        EXPECT_EQ (redesigned (*unit->lowpass), c.lowpass) << c.name;
        EXPECT_EQ (after.allpassGains != before.allpassGains, c.allpassGains) << c.name;
        EXPECT_EQ (after.decayGains != before.decayGains, c.decayGains) << c.name;
        EXPECT_EQ (after.inputGain != before.inputGain, c.inputGain) << c.name;
        EXPECT_EQ (after.diffuserMix != before.diffuserMix, c.diffuserMix) << c.name;
        // None of these changes touches the size or the record, so delays, stages and rooms must
        // stay as they were.
        EXPECT_EQ (after.delays, before.delays) << c.name;
        EXPECT_EQ (after.stageCounts, before.stageCounts) << c.name;
        EXPECT_EQ (after.rooms, before.rooms) << c.name;
    }
}

TEST (TankBUpdates, TogglingUnitPerChannelChangesOnlyTheWeights)
{
    auto unit = makeUnit();
    unit->applyParameterChanges();
    const Snapshot before (*unit);

    unit->parameters.unitPerChannel = true;
    unit->applyParameterChanges();

    // Without panning each line gives its full share of 1 / 4 to both sides, so the two outputs
    // become the same sum.
    EXPECT_EQ (unit->leftGains, std::vector<float> (4, 0.25f));
    EXPECT_EQ (unit->rightGains, std::vector<float> (4, 0.25f));

    // With the weights put back in the copy, the comparison covers everything else: a difference
    // would mean that the toggle reached another setting.
    Snapshot after (*unit);
    after.leftGains = before.leftGains;
    after.rightGains = before.rightGains;
    EXPECT_TRUE (after == before);

    unit->parameters.unitPerChannel = false;
    unit->applyParameterChanges();
    EXPECT_TRUE (Snapshot (*unit) == before);
}

//==============================================================================
TEST (TankBLowpass, MatchesItsAnalogPrototype)
{
    const double rate = 44100.0;

    for (double cutoff : { 3200.0, 3760.0, 6520.0, 10000.0 })
    {
        // Covers damped and strongly resonant filters; the last value includes the factor 1.75
        // that tone 1 puts on the Q.
        for (double q : { 0.5, 0.6, 0.769955, 1.0, 1.8916, 3.45774 * 1.75 })
        {
            const auto c = TankB::designAnalogMatchedLowpass (cutoff, q, rate);
            const double wc = 2.0 * pi * cutoff / rate;

            EXPECT_NEAR (magnitude (c, 0.0), 1.0, 1.0e-9) << cutoff << " Hz, Q " << q;
            // Matched at the Nyquist frequency too, which the bilinear transform cannot do.
            EXPECT_NEAR (magnitude (c, pi), prototype (pi, wc, q), 1.0e-6 + 1.0e-3 * prototype (pi, wc, q)) << cutoff << " Hz, Q " << q;

            // The design is fixed at its ends, so in between it may stray a little from the analog
            // curve; 0.3 dB is allowed around the cut-off. The highest point, 1.5 * 10000 Hz, is
            // still below the Nyquist frequency.
            for (double ratio : { 0.5, 1.0, 1.5 })
            {
                const double w = ratio * wc;
                const double db = juce::Decibels::gainToDecibels (magnitude (c, w));
                const double analogDb = juce::Decibels::gainToDecibels (prototype (w, wc, q));
                EXPECT_NEAR (db, analogDb, 0.3) << cutoff << " Hz, Q " << q << " at " << ratio << " x cut-off";
            }
        }
    }
}

//==============================================================================
TEST (TankBProcessing, SilenceGivesExactZeros)
{
    auto unit = makeUnit();

    // The outputs must be exactly zero, not merely small, so no stage may add an offset or noise
    // of its own.
    for (int n = 0; n < 2000; ++n)
    {
        ASSERT_EQ (unit->processSample (0.0f, 0, n % 2), 0.0f);
        ASSERT_EQ (unit->outputs[0], 0.0f);
        ASSERT_EQ (unit->outputs[1], 0.0f);
    }

    // After a signal, a reinitialisation clears every memory.
    for (int n = 0; n < 3000; ++n)
        unit->processSample (std::sin (0.05f * (float) n), 0, 0);

    ASSERT_NE (unit->outputs[0], 0.0f);
    unit->reinitialise();
    EXPECT_EQ (unit->outputs, (std::vector<float> { 0.0f, 0.0f }));

    // Longer than the largest room of record 0, 8568 samples, together with its chains, so a value
    // left behind in a delay line would come out within this time.
    for (int n = 0; n < 20000; ++n)
    {
        unit->processSample (0.0f, 0, 0);
        ASSERT_EQ (unit->outputs[0], 0.0f) << n;
        ASSERT_EQ (unit->outputs[1], 0.0f) << n;
    }
}

TEST (TankBProcessing, FirstImpulseSampleReachesTheOutputsThroughTheChains)
{
    struct Case
    {
        uint64_t row, variant;
        float diffusion;
    };

    // Record 0 takes the diffuser's output alone, while record 2 at diffusion 0.75 has a mix of
    // 0.5 and so tests the blend of direct and diffused signal.
    const Case cases[] = { { 0, 0, 0.5f }, { 3, 0, 0.5f }, { 3, 0, 1.0f }, { 1, 0, 0.75f } };

    for (const auto& c : cases)
    {
        auto unit = std::make_unique<TankB>();
        unit->parameters.presetIndex = c.row;
        unit->parameters.variant = c.variant;
        unit->parameters.diffusion = c.diffusion;
        unit->prepare ({ 44100.0, 512, 2 });

        // First sample of each filter is its b0; of each allpass stage its gain.
        double x = unit->lowpass->getCoefficients()->coefficients[0] * (double) unit->inputGain;

        for (int s = 0; s < unit->highpass->cascades[0]->numSections; ++s)
            x *= unit->highpass->cascades[0]->filters[s]->getCoefficients()->coefficients[0];

        // Every memory is still empty, so the eight diffuser stages only multiply by their gain of
        // 0.625, which leaves about 0.0233 of the input.
        const double diffused = x * std::pow (0.625, 8.0);
        const double u = x + (diffused - x) * unit->diffuserMix;

        double left = 0.0;
        double right = 0.0;

        for (size_t k = 0; k < unit->lineCount; ++k)
        {
            const double tap = u * std::pow ((double) unit->lineAllpassGains[k], (double) unit->chains[k]->stages.size());
            left += tap * unit->leftGains[k];
            right += tap * unit->rightGains[k];
        }

        const float returned = unit->processSample (1.0f, 0, 1);

        EXPECT_NEAR (unit->outputs[0], left, std::abs (left) * 1.0e-4) << "record " << c.row * 2 + c.variant;
        EXPECT_NEAR (unit->outputs[1], right, std::abs (right) * 1.0e-4) << "record " << c.row * 2 + c.variant;
        EXPECT_NE (unit->outputs[1], 0.0f);
        // The third argument selects the channel that is returned; the other output is computed in
        // the same call.
        EXPECT_EQ (returned, unit->outputs[1]);
    }
}

TEST (TankBProcessing, ReturnsTheRequestedChannelAndEqualOutputsPerChannelUnit)
{
    auto unit = makeUnit();
    unit->parameters.unitPerChannel = true;
    unit->applyParameterChanges();

    // A fixed seed gives the same noise on each run.
    juce::Random random (7);

    for (int n = 0; n < 5000; ++n)
    {
        const int channel = n % 2;
        const float returned = unit->processSample (random.nextFloat() * 2.0f - 1.0f, 0, channel);
        ASSERT_EQ (returned, unit->outputs[(size_t) channel]);
        ASSERT_EQ (unit->outputs[0], unit->outputs[1]);
    }

    EXPECT_NE (unit->outputs[0], 0.0f);

    // Panned, the two outputs differ.
    unit->parameters.unitPerChannel = false;
    unit->applyParameterChanges();
    unit->processSample (0.5f, 0, 0);
    EXPECT_NE (unit->outputs[0], unit->outputs[1]);
}

TEST (TankBProcessing, LinearLinesReadTheModulatedDelay)
{
    struct Case
    {
        bool active;
        float modulation;
        double factor; // of the nominal delay
    };

    // Active modulation reads 0.8 + 0.4 * |m| of the delay: 0.25 gives 0.9, and -0.5 gives 1.0
    // because its sign is dropped. Inactive modulation leaves the delay alone whatever the buffer
    // holds.
    const Case cases[] = {
        { false, 0.0f, 1.0 }, { false, 0.9f, 1.0 }, { true, 0.0f, 0.8 },
        { true, 0.25f, 0.9 }, { true, -0.5f, 1.0 }, { true, 1.0f, 1.2 },
    };

    for (const auto& c : cases)
    {
        auto unit = makeUnit();
        unit->parameters.modulationActive[1] = c.active;
        // Slot 5 is filled and 5 is passed as the sample index, so a read from another slot would
        // give another delay.
        unit->modulationBuffers[1][5] = c.modulation;
        unit->processSample (0.0f, 5, 0);

        // The first two lines must read their exact delay, untouched by the modulation.
        EXPECT_EQ (unit->thiranLines[0]->getDelay(), unit->delaySamples[0]);
        EXPECT_EQ (unit->thiranLines[1]->getDelay(), unit->delaySamples[1]);

        for (size_t k = 2; k < 4; ++k)
        {
            const double expected = c.factor * unit->delaySamples[k];
            EXPECT_NEAR (unit->linearLines[k - 2]->getDelay(), expected, expected * 1.0e-6)
                << (c.active ? "active " : "inactive ") << c.modulation << " line " << k;
        }
    }
}

TEST (TankBProcessing, GlideRecomputesDelaysOnEverySixthCall)
{
    auto unit = makeUnit();
    unit->applyParameterChanges();
    unit->parameters.size = 0.7f;
    unit->applyParameterChanges();

    float delay = unit->delaySamples[0];
    float gain = unit->lineDecayGains[0];

    for (int call = 1; call <= 60; ++call)
    {
        unit->processSample (0.0f, 0, 0);
        // A step every sixth sample moves the delays and also the decay gains that depend on them.
        // In a glide, applyParameterChanges steps the delays alone, so here it is processSample
        // that keeps the gains in time with the loop.
        const bool tick = call % 6 == 0;
        EXPECT_EQ (unit->delaySamples[0] != delay, tick) << call;
        EXPECT_EQ (unit->lineDecayGains[0] != gain, tick) << call;
        delay = unit->delaySamples[0];
        gain = unit->lineDecayGains[0];
    }

    // 882 steps, one taken by the application and ten so far; the rest take 6 samples each.
    for (int n = 0; n < 871 * 6; ++n)
        unit->processSample (0.0f, 0, 0);

    EXPECT_FALSE (unit->sizeSmoother.isSmoothing());
    const float target = unit->delaySamples[0];
    EXPECT_NEAR (target, 1737.7034, 0.01);
    EXPECT_NEAR (unit->loopSamples[0], 153.0 + target, 1.0e-3);

    // With the glide over, further samples must leave the delays alone, so the target stays exact.
    for (int n = 0; n < 60; ++n)
        unit->processSample (0.0f, 0, 0);

    EXPECT_EQ (unit->delaySamples[0], target);
}

// Time for the Schroeder energy decay curve to fall 60 dB, fitted between -5 and -35 dB.
double schroederDecaySeconds (const std::vector<double>& energy, double rate)
{
    std::vector<double> curve (energy.size());
    double sum = 0.0;

    // Sums from the end backwards, so curve[n] is the energy still to come from sample n on.
    // Testing before the decrement lets the unsigned index stop after 0.
    for (size_t n = energy.size(); n-- > 0;)
    {
        sum += energy[n];
        curve[n] = sum;
    }

    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    int count = 0;

    for (size_t n = 0; n < curve.size(); ++n)
    {
        // Relative to the total energy, so the curve starts at 0 dB. The input must contain some
        // energy; a silent tail gives minus infinity, which the range below leaves out.
        const double db = 10.0 * std::log10 (curve[n] / curve[0]);

        // The first 5 dB are left out because the early part has not settled into an even decay,
        // and the part below -35 dB because the end of the recording bends the curve down.
        if (db <= -5.0 && db >= -35.0)
        {
            const double t = (double) n / rate;
            sx += t;
            sy += db;
            sxx += t * t;
            sxy += t * db;
            ++count;
        }
    }

    // Slope of the least-squares line in dB per second. It is negative for a decay, so -60 / slope
    // is a positive time: -30 dB per second gives 2 s.
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}

// The decay gains aim at the effective decay for a lossless loop of the record's stored stage lengths.
// The running unit decays faster: at 44100 Hz its stages are shorter than stored, and the shelf and the
// linear interpolation of lines 3 and 4 take more per pass. Below 250 Hz those losses are smallest, so
// there the energy must still fall 60 dB in about that time; across the band it falls sooner.
TEST (TankBProcessing, ImpulseEnergyFallsSixtyDecibelsInTheEffectiveDecay)
{
    const double rate = 44100.0;
    using Coefficients = juce::dsp::IIR::Coefficients<double>;

    for (float decay : { 1.0f, 4.0f, 20.0f })
    {
        auto unit = std::make_unique<TankB>();
        unit->parameters.decaySeconds = decay;
        unit->prepare ({ rate, 512, 2 });

        // Fourth-order Butterworth low-pass at 250 Hz on each output.
        juce::dsp::IIR::Filter<double> lowBand[2][2];

        for (auto& channel : lowBand)
        {
            // The two Q values belong together; they give a fourth-order Butterworth response only
            // as a pair in series.
            channel[0].coefficients = Coefficients::makeLowPass (rate, 250.0, 0.5412);
            channel[1].coefficients = Coefficients::makeLowPass (rate, 250.0, 1.3066);
        }

        const double effective = unit->effectiveDecaySeconds;
        // Recording for one and a half decay times goes down to about -90 dB, so the missing
        // remainder hardly changes the curve above -35 dB.
        std::vector<double> energy ((size_t) ((1.5 * effective + 0.2) * rate));
        std::vector<double> lowEnergy (energy.size());

        for (size_t n = 0; n < energy.size(); ++n)
        {
            unit->processSample (n == 0 ? 1.0f : 0.0f, 0, 0);
            const double left = unit->outputs[0];
            const double right = unit->outputs[1];
            energy[n] = left * left + right * right;

            const double lowLeft = lowBand[0][1].processSample (lowBand[0][0].processSample (left));
            const double lowRight = lowBand[1][1].processSample (lowBand[1][0].processSample (right));
            lowEnergy[n] = lowLeft * lowLeft + lowRight * lowRight;
        }

        const double low = schroederDecaySeconds (lowEnergy, rate);
        const double broad = schroederDecaySeconds (energy, rate);
        std::printf ("[ TankB    ] decay %4.1f s: effective %.3f s, measured %.3f s below 250 Hz, %.3f s broadband\n",
                     decay, effective, low, broad);

        EXPECT_NEAR (low, effective, 0.2 * effective) << "decay " << decay << " s";
        EXPECT_LT (broad, low) << "decay " << decay << " s";
        EXPECT_GT (broad, 0.6 * effective) << "decay " << decay << " s";
    }
}

// With the losses taken out (flat shelves, chains as plain delays of the stored stage lengths, whole-
// sample line delays) every line loses the same per sample and the matrix keeps the energy, so the
// network must fall 60 dB in exactly the effective decay: this pins the gain and loop-length formulas.
TEST (TankBProcessing, LosslessLoopFallsSixtyDecibelsInExactlyTheEffectiveDecay)
{
    const double rate = 44100.0;

    for (float decay : { 1.0f, 4.0f, 20.0f })
    {
        auto unit = std::make_unique<TankB>();
        unit->parameters.decaySeconds = decay;
        unit->prepare ({ rate, 512, 2 });

        // Passes the signal unchanged. The four shelves can share this one object because the
        // filters keep their memories apart and nothing redesigns them later in this test.
        juce::dsp::IIR::Coefficients<float>::Ptr flat = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        const TankBPreset& preset = unit->presets[0][0];

        for (size_t k = 0; k < 4; ++k)
        {
            // Reading between samples would cost treble on the linear lines. Whole delays remove
            // that loss, and they last because no glide is running. applyParameterChanges must not
            // be called after this point: its first run would undo the whole setup.
            unit->delaySamples[k] = std::round (unit->delaySamples[k]);
            unit->delayMinSamples[k] = 0.8f * unit->delaySamples[k];
            unit->delayMaxSamples[k] = 1.2f * unit->delaySamples[k];
        }

        // The gains for the whole-sample delays, before the chains are given their stored lengths.
        unit->updateDecayGains();

        for (size_t k = 0; k < 4; ++k)
        {
            unit->shelfFilters[k]->setCoefficients (flat);
            ASSERT_EQ (unit->chains[k]->stages.size(), (size_t) preset.stageCounts[k]);
            unit->chains[k]->setStageLength ((uint8_t) preset.stageLengths[k]);
            unit->chains[k]->setGain (0.0f);
        }

        const double effective = unit->effectiveDecaySeconds;
        std::vector<double> energy ((size_t) ((1.5 * effective + 0.2) * rate));

        for (size_t n = 0; n < energy.size(); ++n)
        {
            unit->processSample (n == 0 ? 1.0f : 0.0f, 0, 0);
            energy[n] = (double) unit->outputs[0] * unit->outputs[0] + (double) unit->outputs[1] * unit->outputs[1];
        }

        // With the losses gone one per cent is enough, against the twenty per cent allowed for the
        // complete unit above.
        EXPECT_NEAR (schroederDecaySeconds (energy, rate), effective, 0.01 * effective) << "decay " << decay << " s";
    }
}
} // namespace
