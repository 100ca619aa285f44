/*
 * Runs the engine's recursive filters beside a JUCE or sample-by-sample reference fed with the
 * same samples and demands equal output bits. The tests climb from a single section, through
 * cascades and channel pairs, to half-band stages and double-precision lanes. Both sides start
 * alike, must be prepared, redesigned and reset at the same points, and must consume the same
 * samples in the same order, because a recursive filter carries a difference in its state into
 * later output. Block processing works in place, so the reference reads an untouched copy of the
 * input or a buffer of its own.
 */
#include "engine/DoubleLanes.h"
#include "engine/FilterCascade.h"
#include "engine/IirSectionPipeline.h"
#include "engine/RateConverter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

// The engine's IIR sections against JUCE's filter and duplicator, bit for bit: the output must not
// change in a single bit, so floats are compared by their bits (which also covers signed zeros and
// NaNs).
namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<float>;
using JuceFilter = juce::dsp::IIR::Filter<float>;

// Copies the bytes with memcpy because reading a float through an integer pointer would break
// C++'s aliasing rules. As integers, 0.0f gives 0 and -0.0f gives 0x80000000, which == on floats
// would call equal.
uint32_t bitsOf (float x)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

// Builds its own generator from the seed, so the same arguments give the same samples and a
// failure repeats. The length must not be negative; 0 gives an empty vector.
std::vector<float> noise (int n, unsigned seed, float level = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-level, level);
    std::vector<float> v ((size_t) n);

    for (auto& x : v)
        x = dist (rng);

    return v;
}

// Coefficient sets of orders 1 to 3, including exact zeros and a silent set.
std::vector<Coefficients::Ptr> coefficientTable()
{
    // The four-value constructor takes b0, b1, a0 and a1, so the third set is y = x with exact
    // zeros. The last takes b0 to b3 and a0 to a3, which makes it the one third-order set.
    return { Coefficients::makeFirstOrderLowPass (48000.0, 1000.0f),
             Coefficients::makeFirstOrderHighPass (48000.0, 30.0f),
             new Coefficients (1.0f, 0.0f, 1.0f, 0.0f),
             Coefficients::makeHighShelf (48000.0, 4000.0f, 0.25f, 0.3f),
             Coefficients::makeLowShelf (48000.0, 300.0f, 0.25f, 2.5f),
             Coefficients::makeLowPass (44100.0, 19000.0f, 8.0f),
             new Coefficients(),
             new Coefficients (0.2f, 0.1f, -0.3f, 0.05f, 1.0f, -0.4f, 0.2f, -0.1f) };
}

TEST (IirSection, MatchesJuceFilterSampleForSample)
{
    const auto input = noise (4000, 3);

    for (const auto& coefficients : coefficientTable())
    {
        const auto order = coefficients->getFilterOrder();
        IirSection<float> section (coefficients);
        JuceFilter reference (coefficients);
        EXPECT_EQ (section.getOrder(), order);

        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (bitsOf (section.processSample (input[i])), bitsOf (reference.processSample (input[i])))
                << "order " << order << ", sample " << i;

        // The block form, from the same state on.
        std::vector<float> block (input.begin(), input.begin() + 777);
        // The block repeats the first 777 input samples on top of the state that 4000 single
        // samples left behind. A block form that began from cleared states would part from the
        // reference here.
        section.process (block.data(), (int) block.size());

        for (size_t i = 0; i < block.size(); ++i)
            ASSERT_EQ (bitsOf (block[i]), bitsOf (reference.processSample (input[i]))) << "order " << order << ", block sample " << i;
    }
}

TEST (IirSection, MatchesJuceFilterOnSpecialValues)
{
    // 1.0e-40f lies below the smallest normal float, about 1.18e-38, so flushing it to zero on one
    // side only would show. After the infinity the feedback can subtract infinity from infinity
    // and leave a NaN in the state, whose bits must match as well.
    const float specials[] { 0.0f, -0.0f, 1.0e-40f, -1.0e-40f, 1.0e30f, -1.0e30f,
                             std::numeric_limits<float>::infinity(), 0.0f, 0.5f,
                             std::numeric_limits<float>::quiet_NaN(), 0.25f, -0.0f };

    for (const auto& coefficients : coefficientTable())
    {
        IirSection<float> section (coefficients);
        JuceFilter reference (coefficients);

        for (int round = 0; round < 3; ++round)
        {
            for (const auto x : specials)
                ASSERT_EQ (bitsOf (section.processSample (x)), bitsOf (reference.processSample (x)))
                    << "order " << coefficients->getFilterOrder() << ", input " << x;

            // A NaN in the state would feed itself back from then on, so without clearing both
            // sides the second and third rounds would compare little but NaNs.
            section.reset();
            reference.reset();
        }
    }
}

TEST (IirSection, ClearsItsStateOnlyWhenTheOrderChanges)
{
    const auto input = noise (600, 5);
    const Coefficients::Ptr sequence[] { Coefficients::makeLowPass (48000.0, 3000.0f),      // 1 -> 2
                                         Coefficients::makeHighShelf (48000.0, 5000.0f, 0.7f, 0.5f), // 2 -> 2
                                         Coefficients::makeFirstOrderLowPass (48000.0, 500.0f),     // 2 -> 1
                                         Coefficients::makeFirstOrderHighPass (48000.0, 80.0f) };  // 1 -> 1
    IirSection<float> section;
    JuceFilter reference;
    size_t i = 0;

    for (const auto& next : sequence)
    {
        // The samples run before the change, so the first 150 pass through the default sections
        // and the low-pass meets its first sample at index 150. From index 300 on, the high shelf
        // works on the state the low-pass left, since both are of order 2; at index 450 the order
        // drops to 1 and the old state must be gone.
        for (int k = 0; k < 150; ++k, ++i)
            ASSERT_EQ (bitsOf (section.processSample (input[i])), bitsOf (reference.processSample (input[i]))) << i;

        section.setCoefficients (next);
        reference.coefficients = next;
    }

    for (; i < input.size(); ++i)
        ASSERT_EQ (bitsOf (section.processSample (input[i])), bitsOf (reference.processSample (input[i]))) << i;

    // A coefficient object changed in place counts once it is refreshed.
    auto shared = Coefficients::makeLowPass (48000.0, 3000.0f);
    section.setCoefficients (shared);
    // JUCE's filter keeps this pointer and reads the coefficients through it, so the assignment
    // into the shared object reaches it without a further call. The section has to be told, and
    // before its next sample.
    reference.coefficients = shared;
    *shared = *Coefficients::makeHighPass (48000.0, 200.0f);
    section.refreshCoefficients();

    for (size_t k = 0; k < 200; ++k)
        ASSERT_EQ (bitsOf (section.processSample (input[k])), bitsOf (reference.processSample (input[k]))) << k;
}

// FilterCascadePair::process runs sections side by side; every sample must come out as the
// sample-by-sample cascade gives it, for any block length and any mix of section orders.
TEST (IirSection, CascadeBlocksMatchTheSampleBySampleCascade)
{
    struct Case
    {
        FilterCascadeSpec spec;
        double rate;
    };

    FilterCascadeSpec chebyshev;
    chebyshev.type = FilterCascadeSpec::chebyshev1Lowpass;
    chebyshev.frequency = 20750.0f;
    chebyshev.transitionWidth = 0.015f;
    chebyshev.stopbandDb = -100.0f;
    FilterCascadeSpec elliptic = chebyshev;
    elliptic.type = FilterCascadeSpec::ellipticLowpass;
    elliptic.stopbandDb = -154.0f;
    elliptic.frequency = 7520.0f;
    FilterCascadeSpec oddButterworth;
    oddButterworth.type = FilterCascadeSpec::butterworthHighpass;
    oddButterworth.frequency = 120.0f;
    // An odd order cannot be built from second-order sections alone: 7 = 1 + 3 * 2. That puts a
    // first-order section in the same cascade as second-order ones.
    oddButterworth.order = 7;
    FilterCascadeSpec none = oddButterworth;
    none.order = 0;

    const Case cases[] { { chebyshev, 44100.0 }, { elliptic, 48000.0 }, { oddButterworth, 48000.0 }, { none, 48000.0 } };
    // The 0 leaves start where it is, but the other sizes move it on, so the loop below ends. A
    // round begins at 2999 at the latest and adds at most 512, which stays inside the 4000
    // samples.
    const int blockSizes[] { 512, 1, 2, 3, 4, 173, 64, 0, 5 };

    for (const auto& c : cases)
    {
        FilterCascadePair pair, reference;

        for (auto* p : { &pair, &reference })
        {
            p->spec = c.spec;
            p->prepare (c.rate);
            p->design();
        }

        const auto left = noise (4000, 11), right = noise (4000, 12);
        std::vector<float> outLeft (left), outRight (right);
        size_t start = 0;

        for (int round = 0; start < 3000; ++round)
        {
            const auto n = blockSizes[round % (int) std::size (blockSizes)];
            float* channels[] { outLeft.data() + start, outRight.data() + start };
            // Mono blocks now and then: only the first cascade runs.
            const auto numChannels = round % 4 == 3 ? 1 : 2;
            // Mono comes every fourth round and the sizes repeat every nine, so the two drift
            // against each other: round 3 is mono with 3 samples, round 7 with 0, round 11 with 2
            // and round 27 with 512.
            pair.process (channels, numChannels, n);

            for (int i = 0; i < n; ++i)
            {
                const auto k = start + (size_t) i;
                ASSERT_EQ (bitsOf (outLeft[k]), bitsOf (reference.cascades[0]->processSample (left[k])))
                    << "type " << c.spec.type << ", sample " << k;

                // In a mono round the right channel must come back untouched, and the reference's
                // second cascade is not run either. Both second cascades therefore keep the state
                // of the last stereo round, and the next stereo block shows if one of them moved.
                if (numChannels == 2)
                    ASSERT_EQ (bitsOf (outRight[k]), bitsOf (reference.cascades[1]->processSample (right[k])))
                        << "type " << c.spec.type << ", sample " << k;
                else
                    ASSERT_EQ (bitsOf (outRight[k]), bitsOf (right[k]));
            }

            start += (size_t) n;
        }
    }
}

// Infinities, signed zeros and tiny values through cascades with a first-order section: the
// pipeline must keep the first-order update exactly (a second-order update with zero coefficients
// differs on these).
TEST (IirSection, CascadeBlocksMatchTheSampleBySampleCascadeOnSpecialValues)
{
    const float specials[] { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             -0.0f, 1.0e-40f, std::numeric_limits<float>::quiet_NaN() };

    for (const auto type : { FilterCascadeSpec::butterworthLowpass, FilterCascadeSpec::butterworthHighpass })
    {
        // Order 1 leaves the first-order section on its own, order 5 puts it ahead of second-order
        // ones: 5 = 1 + 2 * 2.
        for (const auto& [special, order] : { std::make_pair (specials[0], 1), std::make_pair (specials[1], 1), std::make_pair (specials[2], 1),
                                             std::make_pair (specials[0], 5), std::make_pair (specials[2], 5), std::make_pair (specials[3], 5),
                                             std::make_pair (specials[4], 5) })
        {
            FilterCascadePair pair, reference;

            for (auto* p : { &pair, &reference })
            {
                p->spec.type = type;
                p->spec.order = order;
                p->prepare (48000.0);
                p->design();
            }

            ASSERT_EQ (pair.cascades[0]->filters[0]->getOrder(), 1u);

            // The channels rest on zeros of opposite sign, so the sign of a zero is checked before
            // the special value arrives. It comes at different samples, 7 and 11, so that a mix-up
            // of the channels shows.
            std::vector<float> left (40, 0.0f), right (40, -0.0f);
            left[7] = special;
            right[11] = special;
            const auto inLeft = left, inRight = right;
            float* channels[] { left.data(), right.data() };
            pair.process (channels, 2, 40);

            for (size_t i = 0; i < 40; ++i)
            {
                ASSERT_EQ (bitsOf (left[i]), bitsOf (reference.cascades[0]->processSample (inLeft[i]))) << special << ", sample " << i;
                ASSERT_EQ (bitsOf (right[i]), bitsOf (reference.cascades[1]->processSample (inRight[i]))) << special << ", sample " << i;
            }
        }
    }
}

TEST (IirSection, CascadePairWithDifferentSectionsRunsEachCascadeOnItsOwn)
{
    FilterCascadePair pair, reference;

    for (auto* p : { &pair, &reference })
    {
        p->prepare (48000.0);
        p->cascades[1]->spec.type = FilterCascadeSpec::butterworthHighpass;
        p->cascades[1]->spec.order = 5;
        p->cascades[1]->design();
    }

    // Guards the premise: with equal section counts the two cascades could run side by side and
    // this case would go untested.
    ASSERT_NE (pair.cascades[0]->numSections, pair.cascades[1]->numSections);
    auto left = noise (300, 21), right = noise (300, 22);
    const auto inLeft = left, inRight = right;
    float* channels[] { left.data(), right.data() };
    pair.process (channels, 2, 300);

    for (size_t i = 0; i < 300; ++i)
    {
        ASSERT_EQ (bitsOf (left[i]), bitsOf (reference.cascades[0]->processSample (inLeft[i]))) << i;
        ASSERT_EQ (bitsOf (right[i]), bitsOf (reference.cascades[1]->processSample (inRight[i]))) << i;
    }
}

// IirChannelSections stands in for JUCE's duplicator of IIR filters, and two of them in series
// for the engine's two output shelves: the same output, the same snap of tiny state values to zero
// after each block, and new coefficient values taken between blocks. Mono blocks now and then
// leave the second channel's states alone. Sections of doubles run a float block as JUCE's double
// filters run a double copy of it, the output rounded to float only at the end.
template <typename SampleType>
void expectChannelSectionsMatchJuceDuplicators (double rate)
{
    using TypedCoefficients = juce::dsp::IIR::Coefficients<SampleType>;
    using Duplicator = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<SampleType>, TypedCoefficients>;
    const juce::dsp::ProcessSpec spec { rate, 512, 2 };
    IirChannelSections<SampleType> low, high;
    Duplicator referenceLow, referenceHigh;

    for (auto* s : { &low, &high })
        s->prepare (spec);

    for (auto* d : { &referenceLow, &referenceHigh })
        d->prepare (spec);

    juce::AudioBuffer<float> ours (2, 512);
    juce::AudioBuffer<SampleType> theirs (2, 512);
    const int blockSizes[] { 512, 0, 7, 1, 300, 2 };

    for (int round = 0; round < 60; ++round)
    {
        // New values come in rounds 1, 11, 21, 31, 41 and 51, so round 0 runs on what prepare
        // left. The low shelf's gain climbs from 0.3 to 5.3 and the high shelf's falls from 1.48
        // to 0.48, which takes both from one side of unity to the other.
        if (round % 10 == 1)
        {
            const auto lowShelf = TypedCoefficients::makeLowShelf (rate, SampleType (300), SampleType (0.25),
                                                                   SampleType (0.2f + 0.1f * (float) round));
            const auto highShelf = TypedCoefficients::makeHighShelf (rate, SampleType (4000), SampleType (0.25),
                                                                     SampleType (1.5f - 0.02f * (float) round));
            // Both sides take over the values, not the pointer. The duplicator's channel filters
            // share the object behind state, so the assignment into it reaches both of them, while
            // a new pointer would leave them on the old object.
            low.setCoefficients (*lowShelf);
            high.setCoefficients (*highShelf);
            *referenceLow.state = *lowShelf;
            *referenceHigh.state = *highShelf;
        }

        const auto n = blockSizes[round % (int) std::size (blockSizes)];
        const auto numChannels = round % 7 == 4 ? 1 : 2;
        // Two of three blocks are so quiet that the states end near the snapping threshold and the
        // next block shows whether they were snapped.
        const auto level = round % 3 == 0 ? 0.5f : 3.0e-8f;

        for (int ch = 0; ch < 2; ++ch)
        {
            // Both channels are refilled in mono rounds too, so the second must then come out as
            // the plain noise. Widening a float to double is exact, so both buffers start with the
            // same values.
            const auto x = noise (n, (unsigned) (round * 2 + ch), level);

            for (int i = 0; i < n; ++i)
            {
                ours.setSample (ch, i, x[(size_t) i]);
                theirs.setSample (ch, i, (SampleType) x[(size_t) i]);
            }
        }

        const auto ourBlock = juce::dsp::AudioBlock<float> (ours).getSubsetChannelBlock (0, (size_t) numChannels).getSubBlock (0, (size_t) n);
        auto theirBlock = juce::dsp::AudioBlock<SampleType> (theirs).getSubsetChannelBlock (0, (size_t) numChannels).getSubBlock (0, (size_t) n);
        // One call runs both shelves here, against two whole-block passes below. The low shelf
        // comes first on both sides, since swapping them could change the rounding. The blocks are
        // views, so the results land in ours and theirs.
        IirChannelSections<SampleType>::processInSeries (low, high, ourBlock);
        referenceLow.process (juce::dsp::ProcessContextReplacing<SampleType> (theirBlock));
        referenceHigh.process (juce::dsp::ProcessContextReplacing<SampleType> (theirBlock));

        // For doubles, theirs is rounded to float only here, after both shelves. A rounding
        // between the shelves on one side could change the last bits.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (bitsOf (ours.getSample (ch, i)), bitsOf ((float) theirs.getSample (ch, i)))
                    << "round " << round << ", channel " << ch << ", sample " << i;
    }

    EXPECT_EQ (low.getCoefficients().coefficients, referenceLow.state->coefficients);
    EXPECT_EQ (high.getCoefficients().coefficients, referenceHigh.state->coefficients);
}

TEST (IirSection, ChannelSectionsMatchJuceDuplicators)
{
    expectChannelSectionsMatchJuceDuplicators<float> (48000.0);
}

TEST (IirSection, DoubleChannelSectionsOnFloatBlocksMatchJuceDoubleDuplicators)
{
    for (const auto rate : { 48000.0, 192000.0 })
        expectChannelSectionsMatchJuceDuplicators<double> (rate);
}
} // namespace

namespace
{
// The half-band stage as first written: both chains walked sample by sample.
float referenceChain (juce::OwnedArray<HalfbandAllpass>& chain, float u)
{
    for (auto* section : chain)
        u = section->processSample (u);

    return u;
}

// Each output is the mean of chain A's new output and chain B's output for the sample before. So
// previousB has to be read before chain B runs: with previousB 0.2 and a 0.6, y is 0.4, and then
// previousB takes B's output for x. It stays in the stage and links one block to the next.
void referenceHalfband (HalfbandStage& stage, float* samples, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const auto x = samples[i];
        const auto a = referenceChain (*stage.chainA, x);
        const auto y = (a + stage.previousB) * 0.5f;
        stage.previousB = referenceChain (*stage.chainB, x);
        samples[i] = y;
    }
}

// Returns void because gtest's ASSERT macros need that. A failed check leaves only this helper;
// the calling test is marked as failed but runs on.
void expectSameState (HalfbandStage& a, HalfbandStage& b, int block)
{
    ASSERT_EQ (bitsOf (a.previousB), bitsOf (b.previousB)) << "block " << block;

    for (auto chains : { std::make_pair (a.chainA.get(), b.chainA.get()), std::make_pair (a.chainB.get(), b.chainB.get()) })
    {
        // Walks the first stage's chain and reads the second's at the same index without a range
        // check, so the second must have at least as many sections.
        for (int q = 0; q < chains.first->size(); ++q)
        {
            const auto& s = *chains.first->getUnchecked (q);
            const auto& r = *chains.second->getUnchecked (q);

            for (const auto& [x, y] : { std::make_pair (s.x0, r.x0), std::make_pair (s.x1, r.x1), std::make_pair (s.x2, r.x2),
                                       std::make_pair (s.y0, r.y0), std::make_pair (s.y1, r.y1), std::make_pair (s.y2, r.y2) })
                ASSERT_EQ (bitsOf (x), bitsOf (y)) << "block " << block << ", section " << q;
        }
    }
}
} // namespace

// The half-band stages run as pipelines over whole blocks, one channel alone or both through the
// converter; every output sample and every state value must be what the sample-by-sample stage gives.
TEST (IirSection, HalfbandBlocksMatchTheSampleBySampleStage)
{
    const int blockSizes[] { 512, 1, 2, 3, 4, 5, 0, 173, 64 };
    const auto input = noise (6000, 31);
    HalfbandStage stage, reference;
    std::vector<float> ours (input), theirs (input);
    size_t start = 0;

    for (int round = 0; start + 512 < input.size(); ++round)
    {
        const auto n = blockSizes[round % (int) std::size (blockSizes)];
        stage.process (ours.data() + start, n);
        referenceHalfband (reference, theirs.data() + start, n);

        for (int i = 0; i < n; ++i)
            ASSERT_EQ (bitsOf (ours[start + (size_t) i]), bitsOf (theirs[start + (size_t) i])) << "sample " << start + (size_t) i;

        // A wrong state may not show in this block's output, only in a later one, so the states
        // are compared after each round.
        expectSameState (stage, reference, round);
        start += (size_t) n;
    }

    // Both channels through the converter's decimation at factor 2.
    RateConverter converter (true);
    converter.setFactor (2);
    converter.prepare ({ 96000.0, 512, 2 });
    HalfbandStage left, right;
    juce::AudioBuffer<float> block (2, 512);
    std::vector<float> l (512), r (512);

    for (int round = 0; round < 12; ++round)
    {
        const auto n = blockSizes[round % (int) std::size (blockSizes)];
        const auto x = noise (n, (unsigned) (100 + round)), y = noise (n, (unsigned) (200 + round));

        for (int i = 0; i < n; ++i)
        {
            block.setSample (0, i, x[(size_t) i]);
            block.setSample (1, i, y[(size_t) i]);
        }

        std::copy (x.begin(), x.end(), l.begin());
        std::copy (y.begin(), y.end(), r.begin());
        juce::dsp::AudioBlock<float> audio (block);
        converter.decimate (audio.getSubBlock (0, (size_t) n));
        referenceHalfband (left, l.data(), n);
        referenceHalfband (right, r.data(), n);

        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (bitsOf (block.getSample (0, i)), bitsOf (l[(size_t) i])) << "round " << round << ", sample " << i;
            ASSERT_EQ (bitsOf (block.getSample (1, i)), bitsOf (r[(size_t) i])) << "round " << round << ", sample " << i;
        }

        // Entry 0 belongs to the first channel and entry 1 to the second. Swapped or shared stages
        // would show here, as the two channels carry different noise.
        expectSameState (*converter.decimationHalfbands->getUnchecked (0), left, round);
        expectSameState (*converter.decimationHalfbands->getUnchecked (1), right, round);
    }
}

// The double-precision section lanes against the sections run one sample at a time in double,
// bit for bit, on every vector width the processor has.
namespace
{
using Design = juce::dsp::FilterDesign<double>;
using CoefficientsPtr = juce::dsp::IIR::Coefficients<double>::Ptr;

// The converters' kinds of design: long runs of biquads, some led by a first-order section, and
// the two output shelves; each cut to at most the lanes' 16 sections.
std::vector<std::vector<CoefficientsPtr>> designs()
{
    using DoubleCoefficients = juce::dsp::IIR::Coefficients<double>;
    std::vector<std::vector<CoefficientsPtr>> result;

    for (const auto& list : { Design::designIIRLowpassHighOrderChebyshev1Method (7528.0, 48000.0, 0.015, -0.5, -100.0),
                              Design::designIIRLowpassHighOrderEllipticMethod (7528.0, 96000.0, 0.015, -0.5, -154.0),
                              Design::designIIRLowpassHighOrderChebyshev1Method (20750.0, 88200.0, 0.015, -0.5, -100.0) })
    {
        result.emplace_back();

        // The pointer goes into a counted Ptr, so the coefficients outlive the list they come
        // from.
        for (int k = 0; k < std::min (list.size(), DoubleLanes::maxSections); ++k)
            result.back().push_back (list.getObjectPointer (k));
    }

    result.push_back ({ DoubleCoefficients::makeLowShelf (192000.0, 300.0, 0.25, 2.5), DoubleCoefficients::makeHighShelf (192000.0, 4000.0, 0.25, 0.25) });
    result.push_back ({ DoubleCoefficients::makeFirstOrderLowPass (48000.0, 1000.0) });
    return result;
}

// Sections and samples of one run. All of channel 0's sections come first, then channel 1's, so
// section q of channel ch sits at ch * numSections + q: with five sections, channel 1's third is
// entry 7.
struct Channels
{
    std::vector<IirSection<double>> sections;   // channel-major
    std::vector<std::vector<float>> samples;
};

Channels makeChannels (const std::vector<CoefficientsPtr>& design, int numChannels)
{
    Channels c;

    for (int ch = 0; ch < numChannels; ++ch)
        for (const auto& coefficients : design)
            c.sections.emplace_back (coefficients);

    c.samples.resize ((size_t) numChannels);
    return c;
}

TEST (DoubleLanes, EveryPathGivesTheBitsOfOneSampleAtATime)
{
    // Blocks shorter than the pipeline's lag, one sample, none, and long ones.
    const int blockSizes[] { 512, 1, 3, 0, 13, 64, 2, 300, 7 };
    // The two-wide path is tested on any machine, the four-wide one only where the check allows
    // it.
    auto paths = std::vector<DoubleLanesPath> { DoubleLanesPath::vector2 };

    if (doubleLanesHaveVector4())
        paths.push_back (DoubleLanesPath::vector4);

    for (const auto& design : designs())
    {
        for (const int numChannels : { 1, 2 })
        {
            for (const auto path : paths)
            {
                SCOPED_TRACE (testing::Message() << design.size() << " sections, " << numChannels << " channels, path "
                                                 << (path == DoubleLanesPath::vector4 ? 4 : 2));
                auto ours = makeChannels (design, numChannels);
                auto reference = makeChannels (design, numChannels);
                const auto numSections = (int) design.size();
                // Starts at 1 again for each path, so all paths face the same noise. It rises by
                // one per channel and block: in stereo the first block takes seeds 1 and 2, the
                // second 3 and 4.
                unsigned seed = 1;

                for (const auto n : blockSizes)
                {
                    float* channels[2] {};
                    std::vector<IirSection<double>*> sections;

                    for (auto& section : ours.sections)
                        sections.push_back (&section);

                    for (int ch = 0; ch < numChannels; ++ch)
                    {
                        // The assignment may replace the vector's storage, so the channel pointer
                        // is taken after it. In mono the second pointer stays null, and a
                        // numChannels of 1 goes with it.
                        ours.samples[(size_t) ch] = noise (n, seed++);
                        reference.samples[(size_t) ch] = ours.samples[(size_t) ch];
                        channels[ch] = ours.samples[(size_t) ch].data();
                    }

                    runSectionsInDouble (sections.data(), numSections, channels, numChannels, n, path);

                    for (int ch = 0; ch < numChannels; ++ch)
                    {
                        for (int i = 0; i < n; ++i)
                        {
                            // The value stays in double through all sections and is rounded to
                            // float once, in the comparison. Rounding after each section would
                            // lose bits that the next one works on.
                            auto x = (double) reference.samples[(size_t) ch][(size_t) i];

                            for (int q = 0; q < numSections; ++q)
                                x = reference.sections[(size_t) (ch * numSections + q)].processSample (x);

                            ASSERT_EQ (bitsOf (ours.samples[(size_t) ch][(size_t) i]), bitsOf ((float) x))
                                << "block of " << n << ", channel " << ch << ", sample " << i;
                        }
                    }
                }
            }
        }
    }
}

// runSectionsInDouble, which the converters and the shelves call, keeps the states in the sections
// themselves: a signal cut into blocks gives the output of one block.
TEST (DoubleLanes, SectionsKeepTheirStatesAcrossBlocks)
{
    const auto design = designs().front();
    const auto numSections = (int) design.size();
    auto whole = makeChannels (design, 2);
    auto pieces = makeChannels (design, 2);
    const auto input = noise (700, 9);

    for (auto* c : { &whole, &pieces })
        for (auto& channel : c->samples)
            channel = input;

    auto run = [numSections] (Channels& c, int start, int n)
    {
        std::vector<IirSection<double>*> sections;

        for (auto& section : c.sections)
            sections.push_back (&section);

        float* channels[] { c.samples[0].data() + start, c.samples[1].data() + start };
        runSectionsInDouble (sections.data(), numSections, channels, 2, n);
    };

    run (whole, 0, 700);

    for (int start = 0, k = 0; start < 700; ++k)
    {
        // Gives lengths of 1, 38, 75, 22, 59 and so on, between 1 and 90, so each pass moves start
        // forward; min cuts the last piece to what is left of the 700.
        const auto n = std::min (700 - start, 1 + (k * 37) % 90);
        run (pieces, start, n);
        start += n;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < 700; ++i)
            ASSERT_EQ (bitsOf (whole.samples[(size_t) ch][i]), bitsOf (pieces.samples[(size_t) ch][i])) << ch << ", " << i;

    // The tone went through: a low-pass at 7.5 kHz passes noise with most of its energy.
    double energy = 0.0;

    // Two silent outputs would match as well, and this sum rules them out. Noise spread evenly
    // over -1 to 1 has a mean square of 1/3, so 700 samples carry about 233; an ideal low-pass at
    // 7528 of 24000 Hz would keep roughly 73 of that, well above the bound of 30.
    for (auto x : whole.samples[0])
        energy += (double) x * (double) x;

    EXPECT_GT (energy, 30.0);
}

} // namespace
