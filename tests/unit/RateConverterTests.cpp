/*
 * Checks the conversion between the host rate and a section's reduced rate, and the filters behind
 * it. decimate low-passes the host block in place and keeps every factor-th sample, times the
 * factor, in the converter's buffer; interpolate spreads that buffer over the host block with
 * zeros between, filters again and moves the phase on. The two calls therefore come in pairs of
 * equal length. Exact tests compare them with a second implementation that counts samples from the
 * start, while the band tests send tones through the converters that ReverbCore sets up and
 * measure gain and aliases.
 */
#include "engine/RateConverter.h"
#include "engine/ReverbCore.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <iostream>
#include <limits>
#include <numeric>
#include <vector>

namespace
{
using Block = juce::dsp::AudioBlock<float>;
using Signal = std::vector<std::vector<float>>; // [channel][sample]

constexpr int numChannels = 2;

// White noise from -1 up to 1. The same seed gives the same signal, which lets tests build equal
// inputs separately; the channels differ because one generator fills them in turn.
Signal noise (int numSamples, int seed)
{
    juce::Random random (seed);
    Signal s (numChannels, std::vector<float> ((size_t) numSamples));

    for (auto& channel : s)
        for (auto& x : channel)
            x = random.nextFloat() * 2.0f - 1.0f;

    return s;
}

// The filter specs depend on the factor as well as the rate, so the factor goes in before prepare.
// Tests that change fullWidthFactor do so before calling this, for the same reason.
void prepare (RateConverter& converter, int factor, double rate, int maxBlock)
{
    converter.setFactor (factor);
    converter.prepare ({ rate, (juce::uint32) maxBlock, (juce::uint32) numChannels });
    converter.reset();
}

// Copies samples start to start + numSamples - 1. The range must lie inside the signal, as nothing
// checks the index.
juce::AudioBuffer<float> toBuffer (const Signal& s, int start, int numSamples)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, s[(size_t) ch][(size_t) (start + i)]);

    return b;
}

// The same conversion written from a global sample count instead of a running phase: host
// sample i belongs to the reduced grid when i is a multiple of the factor.
struct ReferenceConverter
{
    // Reads the factor, the half-band flag and the filter specs from the converter, which must
    // already be prepared. The filters are designed here anew, with states of their own.
    ReferenceConverter (const RateConverter& converter, double rate)
        : factor (converter.factor), halfband (converter.factor == 2 && converter.useHalfband)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            decimation[ch].design (converter.decimationFilters.spec, rate);
            interpolation[ch].design (converter.interpolationFilters.spec, rate);
        }
    }

    // One sample at a time through the sections in double, rounded to float only at the end.
    static float filterSample (PreciseLowpass& lowpass, float x)
    {
        // The converter's output is compared bit for bit, so the precision matters: rounding to
        // float between the sections would give other low bits.
        auto value = (double) x;

        for (auto* section : lowpass.sections)
            value = section->processSample (value);

        return (float) value;
    }

    // Filters block in place and returns the kept samples times the factor.
    Signal decimate (juce::AudioBuffer<float>& block)
    {
        Signal kept (numChannels);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* x = block.getWritePointer (ch);

            // The filter runs over every host sample, including those dropped afterwards, because
            // its state depends on all of them.
            if (halfband)
                decimationStages[(size_t) ch].process (x, block.getNumSamples());
            else
                for (int i = 0; i < block.getNumSamples(); ++i)
                    x[i] = filterSample (decimation[ch], x[i]);

            // With factor 3 and count 5, the samples at i = 1 and i = 4 are kept, being 6 and 9 in
            // the global count. The count does not move here, since interpolate needs the same
            // grid for the same block.
            for (int i = 0; i < block.getNumSamples(); ++i)
                if ((count + i) % factor == 0)
                    kept[(size_t) ch].push_back (x[i] * (float) factor);
        }

        return kept;
    }

    // Puts the reduced samples back on their grid positions and filters the zeros between them
    // into a smooth signal. Zeros lower the level by the factor, which the gain applied in
    // decimate makes up for.
    juce::AudioBuffer<float> interpolate (const Signal& reduced, int numSamples)
    {
        juce::AudioBuffer<float> out (numChannels, numSamples);
        out.clear();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* y = out.getWritePointer (ch);
            // Walks through the reduced samples in order. There must be one for each grid position
            // in the block, so numSamples has to be the length given to decimate.
            size_t j = 0;

            for (int i = 0; i < numSamples; ++i)
                if ((count + i) % factor == 0)
                    y[i] = reduced[(size_t) ch][j++];

            if (halfband)
                interpolationStages[(size_t) ch].process (y, numSamples);
            else
                for (int i = 0; i < numSamples; ++i)
                    y[i] = filterSample (interpolation[ch], y[i]);
        }

        // The one place where the global position moves, after both channels have used it. Calling
        // decimate twice without this would put the second block on the wrong grid.
        count += numSamples;
        return out;
    }

    int factor;
    bool halfband;
    long long count = 0;
    // One filter per channel and direction, since each keeps its own past samples.
    PreciseLowpass decimation[numChannels], interpolation[numChannels];
    std::array<HalfbandStage, numChannels> decimationStages, interpolationStages;
};

// Copies the first count samples of the converter's buffer, where count is what decimate returned.
// The copy must be taken before the next decimate, which writes the buffer again.
Signal keptSamples (const RateConverter& converter, int count)
{
    Signal s (numChannels);

    for (int ch = 0; ch < numChannels; ++ch)
        s[(size_t) ch].assign (converter.buffer.getReadPointer (ch), converter.buffer.getReadPointer (ch) + count);

    return s;
}

TEST (RateConverter, FactorOneCopiesBothWays)
{
    RateConverter converter (true);
    prepare (converter, 1, 44100.0, 32);

    const auto input = noise (20, 1);
    auto hostBlock = toBuffer (input, 0, 20);
    // The sub-block is a view of host samples 3 to 14, so the samples around it show whether
    // either call strays outside its range.
    const auto count = converter.decimate (Block (hostBlock).getSubBlock (3, 12));

    EXPECT_EQ (count, 12);
    EXPECT_EQ (keptSamples (converter, 12)[0], std::vector<float> (input[0].begin() + 3, input[0].begin() + 15));
    EXPECT_EQ (keptSamples (converter, 12)[1], std::vector<float> (input[1].begin() + 3, input[1].begin() + 15));

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ (hostBlock.getSample (ch, i), input[(size_t) ch][(size_t) i]) << "decimate filtered at factor 1";

    // Halving the kept samples and clearing the host block proves that interpolate takes its
    // output from the buffer: 3 to 14 come back at half level and the rest stay zero.
    converter.buffer.applyGain (0.5f);
    hostBlock.clear();
    converter.interpolate (Block (hostBlock).getSubBlock (3, 12));

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ (hostBlock.getSample (ch, i), (i >= 3 && i < 15) ? input[(size_t) ch][(size_t) i] * 0.5f : 0.0f);

    // At factor 1 every sample is on the grid, so the phase has nowhere to go.
    EXPECT_EQ (converter.phase, 0);
}

TEST (RateConverter, FactorThreeWalksTheGridAcrossFiveSampleBlocks)
{
    struct Step
    {
        std::vector<int> keptIndices;
        int phaseAfter;
    };

    // The blocks start at global samples 0, 5, 10 and 15, and the multiples of 3 in them are 0, 3,
    // then 6, 9, then 12, then 15, 18. The phase after each is the end position modulo 3: 5 gives
    // 2, 10 gives 1, 15 gives 0 and 20 gives 2.
    const Step steps[] = { { { 0, 3 }, 2 }, { { 1, 4 }, 1 }, { { 2 }, 0 }, { { 0, 3 }, 2 } };

    RateConverter converter (true);
    prepare (converter, 3, 132300.0, 16);
    const auto input = noise (20, 2);
    int start = 0;

    for (const auto& step : steps)
    {
        auto hostBlock = toBuffer (input, start, 5);
        const auto phaseBefore = converter.phase;
        const auto count = converter.decimate (Block (hostBlock));

        ASSERT_EQ (count, (int) step.keptIndices.size()) << "block at " << start;
        EXPECT_EQ (converter.phase, phaseBefore) << "decimate moved the phase";

        // hostBlock now holds the filtered input, so the kept samples can be compared with it
        // directly, times the factor 3.
        for (int ch = 0; ch < numChannels; ++ch)
            for (int m = 0; m < count; ++m)
                EXPECT_EQ (converter.buffer.getSample (ch, m), hostBlock.getSample (ch, step.keptIndices[(size_t) m]) * 3.0f);

        converter.interpolate (Block (hostBlock));
        EXPECT_EQ (converter.phase, step.phaseAfter) << "block at " << start;
        start += 5;
    }
}

TEST (RateConverter, BlockShorterThanTheOffsetKeepsNothing)
{
    RateConverter converter (false);
    prepare (converter, 4, 176400.0, 16);
    // With phase 1 of 4 the next grid sample is 3 samples away, beyond the end of a block of 2.
    converter.phase = 1;

    auto hostBlock = toBuffer (noise (2, 3), 0, 2);
    EXPECT_EQ (converter.decimate (Block (hostBlock)), 0);

    // Makes any input left in the block plain to see: interpolate must overwrite it even when
    // there is nothing to spread. The filter has received no signal yet, so the result is exactly
    // zero.
    hostBlock.applyGain (100.0f);
    converter.interpolate (Block (hostBlock));

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ (hostBlock.getSample (ch, i), 0.0f);

    // The phase still advances by the block length, 1 + 2 = 3, so the next block begins with a
    // grid sample.
    EXPECT_EQ (converter.phase, 3);
}

// Decimation, a section that leaves the reduced signal alone, and interpolation, block after block,
// against the reference; also tells which filters ran.
void expectMatchesReference (int factor, bool useHalfband, double rate, const std::vector<int>& blockSizes)
{
    const auto total = std::accumulate (blockSizes.begin(), blockSizes.end(), 0);
    // The converter is prepared for the largest block in the list; the smaller ones must work
    // within it.
    const auto maxBlock = *std::max_element (blockSizes.begin(), blockSizes.end());
    RateConverter converter (useHalfband);
    prepare (converter, factor, rate, maxBlock);
    // Built after prepare, because it copies the specs that prepare leaves behind.
    ReferenceConverter reference (converter, rate);
    const auto input = noise (total, 4);
    int start = 0;

    for (auto n : blockSizes)
    {
        auto hostBlock = toBuffer (input, start, n);
        // A second copy of the input, as both converters filter their block in place.
        auto referenceBlock = toBuffer (input, start, n);
        const auto count = converter.decimate (Block (hostBlock));
        const auto expectedKept = reference.decimate (referenceBlock);

        // Stops here on a mismatch, since the comparisons that follow rely on equal counts.
        ASSERT_EQ (count, (int) expectedKept[0].size()) << "block at " << start;
        EXPECT_EQ (keptSamples (converter, count), expectedKept) << "block at " << start;

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (hostBlock.getSample (ch, i), referenceBlock.getSample (ch, i)) << "filtered input " << start + i;

        converter.interpolate (Block (hostBlock));
        const auto expectedOut = reference.interpolate (expectedKept, n);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (hostBlock.getSample (ch, i), expectedOut.getSample (ch, i)) << "output " << start + i;

        // The running phase must equal the global position modulo the factor after every block,
        // however the blocks are cut.
        EXPECT_EQ (converter.phase, (int) ((start + n) % factor));
        start += n;
    }
}

TEST (RateConverter, FiltersWithDoublePrecisionLowpassesOrHalfbands)
{
    struct Case
    {
        int factor;
        bool useHalfband;
        double rate;
    };

    // Half-bands serve the factor 2 only; every other factor, and 2 without the flag, uses the
    // designed low-passes in double precision.
    const Case cases[] = {
        { 2, false, 96000.0 }, { 2, true, 96000.0 }, { 3, true, 132300.0 },
        { 4, true, 176400.0 }, { 4, false, 192000.0 }, { 12, false, 192000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "factor " << c.factor << " half-band " << c.useHalfband);
        // The sizes add up to 102 and include blocks shorter than the larger factors. At factor 12
        // the grid is 0, 12, 24 and so on, so the second block, samples 5 to 9, keeps nothing.
        expectMatchesReference (c.factor, c.useHalfband, c.rate, { 5, 5, 5, 64, 1, 2, 3, 17 });
    }
}

TEST (RateConverter, HalfbandPathDiffersFromCascadePath)
{
    std::array<std::vector<float>, 2> outputs;

    for (int useHalfband = 0; useHalfband < 2; ++useHalfband)
    {
        RateConverter converter (useHalfband == 1);
        prepare (converter, 2, 96000.0, 64);
        auto block = toBuffer (noise (64, 5), 0, 64);
        converter.decimate (Block (block));
        converter.interpolate (Block (block));
        outputs[(size_t) useHalfband].assign (block.getReadPointer (0), block.getReadPointer (0) + 64);
    }

    // The reference picks its path by the same flag as the converter, so this inequality is what
    // shows that the flag really changes the filtering.
    EXPECT_NE (outputs[0], outputs[1]);
}

TEST (RateConverter, SplitBlocksGiveTheSameOutputAsOneBlock)
{
    struct Case
    {
        int factor;
        bool useHalfband;
        double rate;
        // The largest int keeps every factor at the full transition width unless a row says
        // otherwise.
        int fullWidthFactor = std::numeric_limits<int>::max();
    };

    // The last case narrows the transition band, as factors above fullWidthFactor do.
    const Case cases[] = { { 2, true, 88200.0 }, { 2, false, 96000.0 }, { 3, false, 132300.0 }, { 4, false, 192000.0 },
                           { 17, true, 768000.0, 4 } };
    // The pieces add up to 96, the length of the single block. Their odd lengths make blocks begin
    // off the grid.
    const std::vector<int> pieces { 7, 1, 13, 5, 2, 31, 37 };
    const int total = 96;

    for (const auto& c : cases)
    {
        const auto input = noise (total, 6);
        std::array<juce::AudioBuffer<float>, 2> outputs;
        std::array<Signal, 2> reduced;

        for (int split = 0; split < 2; ++split)
        {
            RateConverter converter (c.useHalfband);
            converter.fullWidthFactor = c.fullWidthFactor;
            prepare (converter, c.factor, c.rate, total);
            // Makes sure the row tests the design it is meant for: 17 against a full-width factor
            // of 4 narrows the band, the other rows do not.
            ASSERT_EQ (converter.narrowsTransition(), c.factor > c.fullWidthFactor);
            auto signal = toBuffer (input, 0, total);
            reduced[(size_t) split].assign (numChannels, {});
            int start = 0;

            for (auto n : split == 0 ? std::vector<int> { total } : pieces)
            {
                // A view into the signal, so the output of each piece replaces its input and the
                // whole result gathers in one buffer.
                auto block = Block (signal).getSubBlock ((size_t) start, (size_t) n);
                const auto count = converter.decimate (block);
                // Copied before the next piece overwrites the converter's buffer, then appended to
                // what earlier pieces kept.
                const auto kept = keptSamples (converter, count);

                for (int ch = 0; ch < numChannels; ++ch)
                    reduced[(size_t) split][(size_t) ch].insert (reduced[(size_t) split][(size_t) ch].end(),
                                                                 kept[(size_t) ch].begin(), kept[(size_t) ch].end());

                converter.interpolate (block);
                start += n;
            }

            outputs[(size_t) split] = std::move (signal);
        }

        EXPECT_EQ (reduced[0], reduced[1]) << "factor " << c.factor;
        // The length divided by the factor, rounded up, because sample 0 is on the grid: 96 at
        // factor 17 gives 6 samples, at 0, 17, 34, 51, 68 and 85.
        EXPECT_EQ (reduced[0][0].size(), (size_t) ((total + c.factor - 1) / c.factor));

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < total; ++i)
                ASSERT_EQ (outputs[0].getSample (ch, i), outputs[1].getSample (ch, i))
                    << "factor " << c.factor << " channel " << ch << " sample " << i;
    }
}

TEST (RateConverter, ConstantInputSettlesToItsOwnLevel)
{
    struct Case
    {
        int factor;
        bool useHalfband;
        double rate;
        float toleranceDb;
    };

    // The designed low-passes may sit up to their 0.5 dB pass-band ripple below unity at 0 Hz;
    // the half-band stage has unity gain there.
    const Case cases[] = {
        { 2, true, 88200.0, 0.0001f }, { 2, false, 96000.0, 0.5f },
        { 3, false, 132300.0, 0.5f },  { 4, false, 176400.0, 0.5f },
    };
    const float level = 0.5f;

    for (const auto& c : cases)
    {
        RateConverter converter (c.useHalfband);
        prepare (converter, c.factor, c.rate, 64);
        // 61 leaves a remainder of 1 for the factors 2, 3 and 4, so the grid shifts by one sample
        // from block to block.
        juce::AudioBuffer<float> block (numChannels, 61);

        for (int b = 0; b < 300; ++b)
        {
            // The block is filled again each time, as the converter has replaced it with its
            // output.
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::fill (block.getWritePointer (ch), level, 61);

            const auto count = converter.decimate (Block (block));

            // Judged in the last of 300 blocks, when the filters have long settled. The kept
            // samples carry the gain of the factor, hence the division by level times factor.
            if (b == 299)
            {
                for (int ch = 0; ch < numChannels; ++ch)
                    for (int m = 0; m < count; ++m)
                        EXPECT_NEAR (juce::Decibels::gainToDecibels (converter.buffer.getSample (ch, m) / (level * (float) c.factor)),
                                     0.0f, c.toleranceDb)
                            << "factor " << c.factor << " reduced sample " << m;
            }

            converter.interpolate (Block (block));
        }

        // Two filters lie between input and output, so the tolerance is twice that of one.
        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < 61; ++i)
                EXPECT_NEAR (juce::Decibels::gainToDecibels (block.getSample (ch, i) / level), 0.0f, 2.0f * c.toleranceDb)
                    << "factor " << c.factor << " host sample " << i;
    }
}

TEST (RateConverter, FilterSpecsFollowTheRateAndFactor)
{
    struct Case
    {
        int factor;
        double rate;
        float cutoff;
    };

    // The cutoff is the reduced rate times 20750 / 44100. For 96 kHz at factor 2 that is 48000 *
    // 0.47052 = 22585 Hz, and for 192 kHz at factor 12 it is 16000 * 0.47052 = 7528 Hz.
    const Case cases[] = { { 1, 44100.0, 20750.0f }, { 2, 96000.0, 22585.034f }, { 3, 132300.0, 20750.0f }, { 12, 192000.0, 7528.3447f } };

    for (const auto& c : cases)
    {
        RateConverter converter (false);
        prepare (converter, c.factor, c.rate, 64);

        const FilterCascadePair* pairs[] = { &converter.decimationFilters, &converter.interpolationFilters };
        const int types[] = { 0, 2 };
        // The interpolation asks 54 dB more of its stop band than the decimation.
        const float stopbands[] = { -100.0f, -154.0f };

        for (int p = 0; p < 2; ++p)
        {
            const auto& spec = pairs[p]->spec;
            EXPECT_EQ (spec.type, types[p]);
            EXPECT_NEAR (spec.frequency, c.cutoff, c.cutoff * 1.0e-6f);
            EXPECT_EQ (spec.transitionWidth, 0.015f);
            EXPECT_EQ (spec.passbandDb, -0.5f);
            EXPECT_EQ (spec.stopbandDb, stopbands[p]);
            EXPECT_EQ (spec.order, 4);

            for (auto* cascade : pairs[p]->cascades)
            {
                // The cascades run on host samples, so they are designed for the host rate and not
                // for the reduced one.
                EXPECT_EQ (cascade->sampleRate, (float) c.rate);
                EXPECT_EQ (cascade->spec.frequency, spec.frequency);
                EXPECT_GT (cascade->numSections, 0);
            }
        }
    }
}

// Up to fullWidthFactor the transition bands span 0.015 of the host rate, bit for bit; above it
// they keep the share of the reduced rate they have at fullWidthFactor, the decimation asks 8 dB
// more of its stop band.
TEST (RateConverter, AboveTheFullWidthFactorTheBandKeepsItsShareOfTheReducedRate)
{
    struct Case
    {
        int fullWidthFactor, factor;
        double rate;
    };

    // The rows 4 of 4 and 12 of 12 sit on the boundary and must keep the full width; 5 and 15 lie
    // just above it.
    const Case cases[] = { { 4, 1, 44100.0 }, { 4, 4, 192000.0 }, { 12, 12, 176400.0 }, { 4, 5, 220500.0 },
                           { 12, 15, 220500.0 }, { 4, 17, 768000.0 }, { 12, 51, 768000.0 }, { 12, 207, 3072000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "factor " << c.factor << " of " << c.rate << " Hz, full width up to " << c.fullWidthFactor);
        RateConverter converter (false);
        converter.fullWidthFactor = c.fullWidthFactor;
        prepare (converter, c.factor, c.rate, 64);
        const auto above = c.factor > c.fullWidthFactor;
        EXPECT_EQ (converter.narrowsTransition(), above);
        EXPECT_EQ (converter.usesPreciseFilters(), c.factor >= 2);

        for (const auto* pair : { &converter.decimationFilters, &converter.interpolationFilters })
        {
            // The width is a fraction of the host rate, so width times factor is its share of the
            // reduced rate. Factor 17 with full width up to 4 gives 0.015 * 4 / 17 = 0.00353, and
            // times 17 that is 0.06 again.
            if (above)
                EXPECT_NEAR (pair->spec.transitionWidth * (float) c.factor, 0.015f * (float) c.fullWidthFactor, 1.0e-6f);
            else
                EXPECT_EQ (pair->spec.transitionWidth, 0.015f);
        }

        EXPECT_EQ (converter.decimationFilters.spec.stopbandDb, above ? -108.0f : -100.0f);
        EXPECT_EQ (converter.interpolationFilters.spec.stopbandDb, -154.0f);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            // At factor 1 the double-precision filters are left empty, as the signal passes
            // through unfiltered.
            EXPECT_EQ (converter.preciseDecimation[ch].sections.isEmpty(), c.factor < 2);
            EXPECT_EQ (converter.preciseInterpolation[ch].sections.isEmpty(), c.factor < 2);
        }
    }
}

TEST (RateConverter, PrepareAtANewRateRedesignsForIt)
{
    RateConverter converter (false);
    prepare (converter, 1, 44100.0, 64);
    // The second prepare changes both rate and factor, going from a converter without
    // double-precision sections to one that needs them.
    prepare (converter, 2, 96000.0, 64);

    ReferenceConverter reference (converter, 96000.0);
    // Equal counts show that the second design left neither missing sections nor extra ones.
    EXPECT_EQ (converter.preciseDecimation[0].sections.size(), reference.decimation[0].sections.size());
    EXPECT_EQ (converter.preciseInterpolation[1].sections.size(), reference.interpolation[1].sections.size());
    expectMatchesReference (2, false, 96000.0, { 64, 64 });
}

TEST (RateConverter, ResetClearsStatesBufferAndPhase)
{
    struct Case
    {
        int factor;
        double rate;
        int fullWidthFactor;
    };

    // The low-passes at the full transition width, and narrowed above fullWidthFactor.
    const Case cases[] = { { 3, 132300.0, std::numeric_limits<int>::max() }, { 17, 768000.0, 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "factor " << c.factor);
        RateConverter used (false), fresh (false);
        used.fullWidthFactor = fresh.fullWidthFactor = c.fullWidthFactor;
        prepare (used, c.factor, c.rate, 32);
        prepare (fresh, c.factor, c.rate, 32);

        // 31 samples, so that the phase ends off the grid: 31 modulo 3 is 1 and 31 modulo 17 is
        // 14.
        auto block = toBuffer (noise (32, 7), 0, 31);
        used.decimate (Block (block));
        used.interpolate (Block (block));
        ASSERT_NE (used.phase, 0);

        used.reset();
        EXPECT_EQ (used.phase, 0);

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < 32; ++i)
                EXPECT_EQ (used.buffer.getSample (ch, i), 0.0f);

        // Equal input for both converters. Anything the used one still remembered would show as a
        // difference from the fresh one, as the outputs are compared exactly.
        auto a = toBuffer (noise (32, 8), 0, 32);
        auto b = toBuffer (noise (32, 8), 0, 32);
        for (auto* converter : { &used, &fresh })
        {
            auto& io = converter == &used ? a : b;
            converter->decimate (Block (io));
            converter->interpolate (Block (io));
        }

        for (int ch = 0; ch < numChannels; ++ch)
            for (int i = 0; i < 32; ++i)
                EXPECT_EQ (a.getSample (ch, i), b.getSample (ch, i));
    }
}

TEST (RateConverter, ResetClearsHalfbandStates)
{
    RateConverter converter (true);
    prepare (converter, 2, 88200.0, 16);
    auto block = toBuffer (noise (16, 9), 0, 16);
    converter.decimate (Block (block));
    converter.interpolate (Block (block));

    converter.reset();

    for (auto* stages : { converter.decimationHalfbands.get(), converter.interpolationHalfbands.get() })
    {
        // Looks into each stage directly: the sample held between calls and the six past values of
        // every section must be zero.
        for (auto* stage : *stages)
        {
            EXPECT_EQ (stage->previousB, 0.0f);

            for (auto* chain : { stage->chainA.get(), stage->chainB.get() })
                for (auto* s : *chain)
                    for (float v : { s->x0, s->x1, s->x2, s->y0, s->y1, s->y2 })
                        EXPECT_EQ (v, 0.0f);
        }
    }
}

// 1/2 (A(z) + z^-1 B(z)) evaluated from the stage's own coefficients in double precision.
double halfbandMagnitudeDb (const HalfbandStage& stage, double normalisedFrequency)
{
    // One sample of delay as a unit vector; the frequency is a fraction of the stage's sample
    // rate, so 0.5 is Nyquist. The sections work on delays of two samples, hence the square.
    const auto z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * normalisedFrequency);
    const auto z2 = z1 * z1;
    auto chain = [z2] (const juce::OwnedArray<HalfbandAllpass>& sections)
    {
        std::complex<double> h (1.0);

        for (auto* s : sections)
            h *= ((double) s->coefficient + z2) / (1.0 + (double) s->coefficient * z2);

        return h;
    };

    // Both chains have unity gain and differ in phase. Where the phases agree, the average passes
    // the signal; where they are opposed, the chains cancel each other and form the stop band.
    return 20.0 * std::log10 (std::abs (0.5 * (chain (*stage.chainA) + z1 * chain (*stage.chainB))));
}

TEST (HalfbandStage, HoldsTheTwoFourSectionChains)
{
    HalfbandStage stage;
    // Sorted together, the coefficients alternate between the two chains: 0.036 in A, 0.134 in B,
    // 0.272 in A and so on. They are compared exactly, as floats.
    const std::vector<float> a { 0.0358327888f, 0.272040129f, 0.572057188f, 0.827124774f };
    const std::vector<float> b { 0.13409014f, 0.42432487f, 0.706292152f, 0.941503108f };
    std::vector<float> actualA, actualB;

    for (auto* s : *stage.chainA)
        actualA.push_back (s->coefficient);
    for (auto* s : *stage.chainB)
        actualB.push_back (s->coefficient);

    EXPECT_EQ (actualA, a);
    EXPECT_EQ (actualB, b);
}

TEST (HalfbandStage, MagnitudeIsFlatThenHalfThenDeep)
{
    HalfbandStage stage;

    // Impulse response of the running stage; its poles sit inside radius 0.98, so 8192 samples
    // hold the whole response at float precision.
    std::vector<float> impulse (8192, 0.0f);
    // A section with coefficient c has its poles at radius sqrt (c), so the largest one, 0.9415,
    // gives 0.970.
    impulse[0] = 1.0f;
    stage.process (impulse.data(), (int) impulse.size());

    // The Fourier sum of the impulse response at a single frequency, which is the gain of the
    // running code and not of the formula.
    auto measuredDb = [&impulse] (double f)
    {
        std::complex<double> sum;

        for (size_t i = 0; i < impulse.size(); ++i)
            sum += (double) impulse[i] * std::polar (1.0, -juce::MathConstants<double>::twoPi * f * (double) i);

        return 20.0 * std::log10 (std::abs (sum));
    };

    // The pass band, 0 to 0.23 of the rate in steps of 0.0001. The formula is held to 1.0e-6 dB;
    // the running stage below gets 2.0e-5 dB, as it works in float.
    for (int k = 0; k <= 2300; ++k)
        ASSERT_LT (std::abs (halfbandMagnitudeDb (stage, k * 0.0001)), 1.0e-6) << "at " << k * 0.0001;

    // The stop band, from 0.275 up to Nyquist. Full cancellation would give minus infinity, which
    // passes as well.
    for (int k = 2750; k <= 5000; ++k)
        ASSERT_LT (halfbandMagnitudeDb (stage, k * 0.0001), -106.0) << "at " << k * 0.0001;

    // At a quarter of the rate z^-2 is -1, so each section yields -1 and four of them yield 1.
    // What remains is half of 1 + z^-1, with a magnitude of 0.7071, or -3.01 dB, whatever the
    // coefficients are.
    EXPECT_NEAR (halfbandMagnitudeDb (stage, 0.25), -3.0103, 0.001);

    for (int k = 0; k <= 23; ++k)
        EXPECT_NEAR (measuredDb (k * 0.01), 0.0, 2.0e-5) << "at " << k * 0.01;

    for (int k = 55; k <= 100; ++k)
        EXPECT_LT (measuredDb (k * 0.005), -106.0) << "at " << k * 0.005;

    EXPECT_NEAR (measuredDb (0.25), -3.0103, 0.001);
}

TEST (HalfbandStage, SectionsAreSecondOrderAllpasses)
{
    // (c + z^-2) / (1 + c z^-2): impulse response c, 0, 1 - c^2, 0, -c (1 - c^2), ...
    HalfbandAllpass section (0.5f);
    const float expected[] = { 0.5f, 0.0f, 0.75f, 0.0f, -0.375f, 0.0f, 0.1875f };

    for (size_t i = 0; i < std::size (expected); ++i)
        EXPECT_FLOAT_EQ (section.processSample (i == 0 ? 1.0f : 0.0f), expected[i]) << i;
}

TEST (HalfbandStage, EmptyCallsChangeNothing)
{
    // The twin gets the same input but not the empty calls, so it shows what the stage should put
    // out if those calls left its state alone.
    HalfbandStage stage, twin;
    auto warmUp = noise (16, 10)[0];
    auto twinWarmUp = warmUp;
    stage.process (warmUp.data(), 16);
    twin.process (twinWarmUp.data(), 16);

    float untouched[] = { 0.25f, -1.0f, 0.5f };
    stage.process (untouched, 0);
    // A negative count must be treated like zero, leaving both samples and state as they were.
    stage.process (untouched, -3);
    EXPECT_EQ (untouched[0], 0.25f);
    EXPECT_EQ (untouched[1], -1.0f);

    auto a = noise (16, 11)[0];
    auto b = a;
    stage.process (a.data(), 16);
    twin.process (b.data(), 16);
    EXPECT_EQ (a, b);
}

// The round trip of a converter as the core sets it up, measured with tones on the bins of a
// window that holds a whole number of periods of every tone and of the reduced grid, so that the
// decimation's aliases and the tone itself land on bins of their own. Frequencies are fractions of
// the section's own rate.
class SectionBand
{
public:
    static constexpr int windowLength = 1024;   // section samples
    static constexpr int gridDivisions = 64;    // the tone grid: multiples of 1/64 of the section rate

    // Gain of the round trip for tones at k / 64, k = 1 to 31 (the last ones past the pass band).
    static std::vector<double> passGainsDb (RateConverter& converter)
    {
        // Entry k - 1 holds the gain at k / 64, an offset that flatTo and the test below allow
        // for. The second bin is given as 0 because its level is not used here.
        std::vector<double> gains;

        for (int k = 1; k < gridDivisions / 2; ++k)
            gains.push_back (measure (converter, k * binsPerStep, 0).first);

        return gains;
    }

    // The loudest alias, relative to its tone, that lands at or below flatTo: tones at j - u and
    // j + u for u at flatTo and below it, j = 1, 2 and the last whole multiple below the host
    // Nyquist frequency. The worst sits at 1 - flatTo, right above the decimation's stop band edge.
    static double worstAliasDb (RateConverter& converter, double flatTo)
    {
        const auto factor = converter.factor;
        // The window holds factor * 1024 host samples, so one section rate is 1024 bins wide and
        // host Nyquist lies at factor * 512.
        const auto hostNyquistBin = factor * windowLength / 2;
        // The result when no tone qualifies, as at factor 1; it is far below any level a test asks
        // for.
        auto worst = -400.0;

        for (const int j : { 1, 2, std::max (1, (factor - 1) / 2) })
        {
            for (const double share : { 1.0, 0.5, 0.1 })
            {
                // Rounded down to the tone grid, and at least bin 1. With flatTo at 28 / 64, the
                // shares 1, 0.5 and 0.1 give bins 448, 224 and 32.
                const auto outBin = std::max (1, (int) (share * flatTo * gridDivisions) * binsPerStep);

                for (const int sign : { -1, 1 })
                {
                    // Keeping every factor-th sample folds the spectrum in steps of 1024 bins, so
                    // a tone at j * 1024 plus or minus outBin lands on outBin. For j = 1 and
                    // outBin 448 the lower tone is at bin 576.
                    const auto inBin = j * windowLength + sign * outBin;

                    // Leaves out tones in the section's own band, which are no aliases, and those
                    // the host rate cannot carry. At factor 2 Nyquist is bin 1024, so just the
                    // tones below j = 1 remain.
                    if (inBin > windowLength / 2 && inBin < hostNyquistBin)
                        worst = std::max (worst, measure (converter, inBin, outBin).second);
                }
            }
        }

        return worst;
    }

    // The largest grid frequency up to which every grid tone is within 1 dB.
    static double flatTo (const std::vector<double>& gainsDb)
    {
        double top = 0.0;

        // Stops at the first tone that is off by more than 1 dB; later tones that come back within
        // it do not count. If the first one fails, the result is 0.
        for (size_t k = 0; k < gainsDb.size() && std::abs (gainsDb[k]) <= 1.0; ++k)
            top = (double) (k + 1) / gridDivisions;

        return top;
    }

private:
    static constexpr int binsPerStep = windowLength / gridDivisions;

    // A tone on bin toneBin through the round trip; returns its gain in dB and the level, relative
    // to it, of what comes out on bin outBin (the alias of a tone above the section's band).
    static std::pair<double, double> measure (RateConverter& converter, int toneBin, int outBin)
    {
        const auto factor = converter.factor;
        const auto n = (long long) factor * windowLength;
        const auto settle = 4 * n;  // the filters' transients are long gone after 4096 section samples
        const auto twoPi = juce::MathConstants<double>::twoPi;
        // The cores in the test below are prepared for blocks of 512 samples and one channel, so
        // the tone must not be sent in larger blocks or with more channels.
        constexpr int block = 512;
        constexpr double amplitude = 0.5;

        // Each tone starts with empty filters and phase 0, so nothing of the previous measurement
        // reaches this one.
        converter.reset();
        juce::AudioBuffer<float> signal (1, block);
        std::complex<double> atTone, atOut;

        for (long long start = 0; start < settle + n; start += block)
        {
            const auto length = (int) std::min<long long> (block, settle + n - start);

            // The phase is reduced modulo n in whole numbers before it becomes an angle, so it
            // stays exact however long the run is.
            for (int i = 0; i < length; ++i)
                signal.setSample (0, i, (float) (amplitude * std::sin (twoPi * (double) (((start + i) * toneBin) % n) / (double) n)));

            auto view = Block (signal).getSubBlock (0, (size_t) length);
            converter.decimate (view);
            converter.interpolate (view);

            for (int i = 0; i < length; ++i)
            {
                // Position within the measuring window; it is negative while the filters settle,
                // and those samples are skipped.
                const auto t = start + i - settle;

                if (t < 0)
                    continue;

                const auto y = (double) signal.getSample (0, i);
                // Correlates the output with the tone. Over a window of whole periods every other
                // bin sums to zero, which keeps the tone and its alias apart.
                atTone += y * std::polar (1.0, -twoPi * (double) ((t * toneBin) % n) / (double) n);
                atOut += y * std::polar (1.0, -twoPi * (double) ((t * outBin) % n) / (double) n);
            }
        }

        // A sine of amplitude a adds up to a * n / 2 in this sum, so 2 / n recovers a, and
        // dividing by the input amplitude gives the gain.
        const auto level = [n] (std::complex<double> sum) { return 20.0 * std::log10 (2.0 * std::abs (sum) / (double) n / amplitude); };
        return { level (atTone), level (atOut) };
    }
};

// At every rate each section hears the band it hears at 176.4 and 192 kHz: the round trip is flat
// within 1 dB up to where it is there, and the aliases that land in that band are at least as far down.
TEST (RateConverterBand, EachSectionHearsTheBandItHearsAt176k4And192k)
{
    struct Reference
    {
        double flatTo, worstAliasDb;
    };

    // The reference return type matters: without it the lambda would return by value and not the
    // converter inside the core. Section 0 is B, section 1 is A.
    auto converterOf = [] (ReverbCore& core, int section) -> RateConverter& { return section == 0 ? *core.converterB : *core.converterA; };
    // Starting values that any measurement replaces: the minimum pulls flatTo down from 1 and the
    // maximum pulls the alias up from -400 dB.
    Reference references[2] { { 1.0, -400.0 }, { 1.0, -400.0 } };

    // The same designs serve both rates; the float arithmetic leaves their aliases a few dB apart.
    for (const double rate : { 176400.0, 192000.0 })
    {
        ReverbCore core;
        core.prepare ({ rate, 512, 1 });

        for (int section = 0; section < 2; ++section)
        {
            auto& converter = converterOf (core, section);
            auto& reference = references[section];
            // Comes before the alias measurement, which uses the limit found here to choose its
            // tones.
            reference.flatTo = std::min (reference.flatTo, SectionBand::flatTo (SectionBand::passGainsDb (converter)));
            reference.worstAliasDb = std::max (reference.worstAliasDb, SectionBand::worstAliasDb (converter, reference.flatTo));
        }
    }

    // There section B's pass band reaches 0.44 of the section's rate, section A's 0.38.
    EXPECT_GE (references[0].flatTo, 0.43);
    // Limits fall on the 1/64 grid, so 0.37 demands at least 24 / 64 = 0.375 here, and 0.43 above
    // demands 28 / 64 = 0.4375. These fixed bounds keep a poor reference from making the
    // comparison below too lenient.
    EXPECT_GE (references[1].flatTo, 0.37);
    EXPECT_LT (references[0].worstAliasDb, -140.0);
    EXPECT_LT (references[1].worstAliasDb, -120.0);

    for (const double rate : { 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 132300.0, 220500.0, 264600.0,
                               352800.0, 384000.0, 529200.0, 705600.0, 768000.0 })
    {
        ReverbCore core;
        core.prepare ({ rate, 512, 1 });

        for (int section = 0; section < 2; ++section)
        {
            auto& converter = converterOf (core, section);
            SCOPED_TRACE (testing::Message() << rate << " Hz, section " << (section == 0 ? "B" : "A") << ", factor " << converter.factor);
            const auto gains = SectionBand::passGainsDb (converter);

            // Checks each grid tone up to and including the reference limit; beyond it the gain is
            // free.
            for (size_t k = 0; k < gains.size() && (double) (k + 1) / SectionBand::gridDivisions <= references[section].flatTo; ++k)
                EXPECT_LE (std::abs (gains[k]), 1.0) << "at " << (double) (k + 1) / SectionBand::gridDivisions << " of the section rate";

            // The half-band stage that serves section B's factor 2 is a fixed design, at least 106 dB
            // down from 0.275 of the host rate.
            const auto halfband = converter.factor == 2 && converter.useHalfband;

            // At factor 1 no samples are dropped, so there is nothing to alias.
            if (converter.factor > 1)
            {
                const auto alias = SectionBand::worstAliasDb (converter, references[section].flatTo);
                std::cout << "[ measured ] " << rate << " Hz, section " << (section == 0 ? "B" : "A") << ": flat to "
                          << SectionBand::flatTo (gains) << ", worst alias " << alias << " dB\n";
                // With section B's limit at 28 / 64, the nearest aliasing tone is at 36 / 64 of
                // the section rate. At factor 2 that is 0.281 of the host rate, inside the
                // half-band's stop band, so -106 dB can be asked there.
                EXPECT_LE (alias, halfband ? -106.0 : references[section].worstAliasDb);
            }
        }
    }
}
} // namespace
