/*
 * Checks the cascaded IIR filters against three references: bilinear formulas written out here,
 * JUCE's own filter designs, and levels measured on a sine run through the filter. The helpers at
 * the top design a Butterworth cascade and read its sections back as orders, coefficients or gain;
 * the tests then compare these with the references. A cascade takes its rate and spec as plain
 * fields that have no effect until design() runs, so the tests set the fields first and then call
 * it. Later tests design the same cascade repeatedly to see which filter objects, coefficients and
 * states survive. The pair tests check that one spec reaches both cascades while their signal
 * states stay separate.
 */
#include "AllocationCounter.h"

#include "engine/FilterCascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Design = juce::dsp::FilterDesign<float>;

// Reads the sections in processing order, up to numSections. JUCE derives the order from the
// coefficient count: three values give order 1, five give order 2.
std::vector<size_t> sectionOrders (const FilterCascade& cascade)
{
    std::vector<size_t> orders;

    for (int k = 0; k < cascade.numSections; ++k)
        orders.push_back (cascade.filters[k]->getCoefficients()->getFilterOrder());

    return orders;
}

// Copies the values out so that two sets compare by content rather than by pointer. JUCE stores
// the numerator first, then the denominator without a0, which has been divided out: b0, b1, a1 for
// first order and b0, b1, b2, a1, a2 for second order.
std::vector<float> rawCoefficients (const juce::dsp::IIR::Coefficients<float>& c)
{
    return { c.coefficients.begin(), c.coefficients.end() };
}

// Works from the coefficients alone, so it neither needs nor disturbs the filter states. Gains of
// sections in series multiply, and a cascade without sections keeps the starting gain of 1, which
// is 0 dB.
double magnitudeDb (const FilterCascade& cascade, double frequency)
{
    double gain = 1.0;

    for (int k = 0; k < cascade.numSections; ++k)
        gain *= cascade.filters[k]->getCoefficients()->getMagnitudeForFrequency (frequency, (double) cascade.sampleRate);

    return 20.0 * std::log10 (gain);
}

// Level in dB of a steady sine after it has passed through the cascade.
double measuredGainDb (FilterCascade& cascade, double frequency)
{
    const auto rate = (double) cascade.sampleRate;
    const auto w = juce::MathConstants<double>::twoPi * frequency / rate;
    // These first samples still run through the filter but are left out of the sums, so the
    // start-up transient does not count towards the steady level.
    const int settle = 20000;
    // Whole periods only, so the level does not depend on where the window ends.
    const auto window = (int) std::round (std::floor (20000.0 * frequency / rate) * rate / frequency);
    // At 1000 Hz and 48000 Hz the window is floor(416.67) = 416 periods of 48 samples, or 19968
    // samples. At 80 Hz and 44100 Hz it is 36 periods of 551.25 samples, or 19845.
    double in = 0.0, out = 0.0;

    for (int i = 0; i < settle + window; ++i)
    {
        const auto x = (float) std::sin (w * i);
        const auto y = cascade.processSample (x);

        if (i >= settle)
        {
            in += (double) x * x;
            out += (double) y * y;
        }
    }

    // The sums hold squared samples, so the ratio is one of power and takes a factor of 10, not
    // 20. Both sums cover the same samples, so the window length cancels out.
    return 10.0 * std::log10 (out / in);
}

// Sets only the fields a Butterworth design depends on and leaves the rest of the spec as it was.
// It does not reset or prepare the cascade, so a second call redesigns over the existing sections;
// the tests on reuse and kept state depend on that.
void designButterworth (FilterCascade& cascade, int type, float frequency, int order, float rate)
{
    cascade.sampleRate = rate;
    cascade.spec.type = type;
    cascade.spec.frequency = frequency;
    cascade.spec.order = order;
    cascade.design();
}

constexpr int lowpass = FilterCascadeSpec::butterworthLowpass;
constexpr int highpass = FilterCascadeSpec::butterworthHighpass;

TEST (FilterCascade, ButterworthOrderGivesSections)
{
    struct Case
    {
        int type, order;
        std::vector<size_t> orders;
    };

    // An odd order puts its single first-order section in front of the second-order ones, so 5
    // gives { 1, 2, 2 }. Order 0 and the negative order must both give an empty cascade.
    const Case cases[] = {
        { lowpass, 0, {} },        { lowpass, 1, { 1 } },        { lowpass, 4, { 2, 2 } },
        { lowpass, 5, { 1, 2, 2 } }, { highpass, 0, {} },        { highpass, 1, { 1 } },
        { highpass, 4, { 2, 2 } },   { highpass, 5, { 1, 2, 2 } }, { lowpass, -3, {} },
    };

    for (const auto& c : cases)
    {
        FilterCascade cascade;
        designButterworth (cascade, c.type, 1000.0f, c.order, 48000.0f);

        EXPECT_EQ (cascade.numSections, (int) c.orders.size()) << c.type << " order " << c.order;
        EXPECT_EQ (cascade.filters.size(), (int) c.orders.size()) << c.type << " order " << c.order;
        EXPECT_EQ (sectionOrders (cascade), c.orders) << c.type << " order " << c.order;
    }
}

TEST (FilterCascade, WithoutSectionsPassesInputThrough)
{
    FilterCascade cascade;
    designButterworth (cascade, lowpass, 1000.0f, 0, 48000.0f);

    // The comparison is exact, and the 1.0e-20 input shows that even a tiny value is not flushed
    // to zero on this path.
    for (float x : { 1.0f, -0.25f, 0.0f, 3.5f, 1.0e-20f })
        EXPECT_EQ (cascade.processSample (x), x);
}

// The sections written out from the bilinear Butterworth formulas, normalised by a0.
std::vector<std::vector<double>> butterworthSections (bool isLowpass, double frequency, double rate, int order)
{
    const auto pi = juce::MathConstants<double>::pi;
    // The prewarped cutoff is rounded to float before it is widened again, so the double formulas
    // start from a single-precision value. For 1000 Hz at 48000 Hz it is about 0.0655.
    const auto n = (double) (float) std::tan (pi * frequency / rate);
    std::vector<std::vector<double>> sections;
    std::vector<double> qs;

    // The two branches place the poles differently. Order 5 gives the first-order section plus Q
    // values of about 0.618 and 1.618; order 4 gives about 0.541 and 1.307. The Qs must be pushed
    // in this sequence because sections are compared by index.
    if (order % 2 == 1)
    {
        sections.push_back (isLowpass ? std::vector<double> { n / (n + 1), n / (n + 1), (n - 1) / (n + 1) }
                                      : std::vector<double> { 1 / (n + 1), -1 / (n + 1), (n - 1) / (n + 1) });

        for (int i = 1; i <= order / 2; ++i)
            qs.push_back (1.0 / (2.0 * std::cos (i * pi / order)));
    }
    else
    {
        for (int i = 1; i <= order / 2; ++i)
            qs.push_back (1.0 / (2.0 * std::cos ((2 * i - 1) * pi / (2.0 * order))));
    }

    // Values are listed as b0, b1, b2, a1, a2 to match rawCoefficients. The numerator c, 2c, c
    // puts a double zero at half the sample rate for a lowpass, while c, -2c, c puts it at 0 Hz
    // for a highpass.
    for (auto q : qs)
    {
        if (isLowpass)
        {
            const auto m = 1.0 / n;
            const auto c = 1.0 / (1.0 + m / q + m * m);
            sections.push_back ({ c, 2 * c, c, 2 * c * (1 - m * m), c * (1 - m / q + m * m) });
        }
        else
        {
            const auto c = 1.0 / (1.0 + n / q + n * n);
            sections.push_back ({ c, -2 * c, c, 2 * c * (n * n - 1), c * (1 - n / q + n * n) });
        }
    }

    return sections;
}

TEST (FilterCascade, ButterworthSectionsFollowTheBilinearFormulas)
{
    struct Case
    {
        int type, order;
        float frequency, rate;
    };

    const Case cases[] = {
        { lowpass, 5, 1000.0f, 48000.0f }, { highpass, 5, 1000.0f, 48000.0f },
        { lowpass, 4, 2000.0f, 88200.0f }, { highpass, 6, 120.0f, 44100.0f },
    };

    for (const auto& c : cases)
    {
        FilterCascade cascade;
        designButterworth (cascade, c.type, c.frequency, c.order, c.rate);
        const auto expected = butterworthSections (c.type == lowpass, c.frequency, c.rate, c.order);

        // Has to be an ASSERT, since the loop below indexes the expected list by the cascade's own
        // section count.
        ASSERT_EQ (cascade.numSections, (int) expected.size());

        for (int k = 0; k < cascade.numSections; ++k)
        {
            const auto actual = rawCoefficients (*cascade.filters[k]->getCoefficients());
            ASSERT_EQ (actual.size(), expected[(size_t) k].size());

            // The tolerance is absolute for values up to 1 and relative above that, so a
            // coefficient near -1.9 may be off by about 3.8e-5.
            for (size_t i = 0; i < actual.size(); ++i)
                EXPECT_NEAR (actual[i], expected[(size_t) k][i], 2.0e-5 * std::max (1.0, std::abs (expected[(size_t) k][i])))
                    << "type " << c.type << " order " << c.order << " section " << k << " coefficient " << i;
        }
    }
}

// A Butterworth filter has half power at its cutoff whatever its order, and 10 * log10 (0.5) is
// -3.0103 dB. For order 4, the section gains there equal their Qs, and 0.541 * 1.307 = 0.707. The
// level is checked from the coefficients and again from processed samples, which also covers
// processSample; the measured value gets the wider tolerance.
TEST (FilterCascade, ButterworthIsThreeDbDownAtItsCutoff)
{
    struct Case
    {
        int type, order;
        float frequency, rate;
    };

    const Case cases[] = {
        { lowpass, 1, 1000.0f, 48000.0f },  { lowpass, 4, 2000.0f, 88200.0f }, { lowpass, 5, 6000.0f, 44100.0f },
        { highpass, 1, 1000.0f, 48000.0f }, { highpass, 2, 80.0f, 44100.0f },  { highpass, 5, 3000.0f, 96000.0f },
    };

    for (const auto& c : cases)
    {
        FilterCascade cascade;
        designButterworth (cascade, c.type, c.frequency, c.order, c.rate);

        EXPECT_NEAR (magnitudeDb (cascade, c.frequency), -3.0103, 0.001) << c.type << " order " << c.order;
        EXPECT_NEAR (measuredGainDb (cascade, c.frequency), -3.0103, 0.005) << c.type << " order " << c.order;
    }
}

// Orders 5, 4 and 8 need three, two and four sections. The list must shrink and grow at its end
// while the first two filter objects stay the same, even though the first one changes from first
// to second order.
TEST (FilterCascade, DesignFitsTheFilterList)
{
    FilterCascade cascade;
    designButterworth (cascade, lowpass, 1000.0f, 5, 48000.0f);
    ASSERT_EQ (cascade.filters.size(), 3);
    auto* first = cascade.filters[0];
    auto* second = cascade.filters[1];

    designButterworth (cascade, lowpass, 1000.0f, 4, 48000.0f);
    EXPECT_EQ (cascade.numSections, 2);
    ASSERT_EQ (cascade.filters.size(), 2);
    EXPECT_EQ (cascade.filters[0], first);
    EXPECT_EQ (cascade.filters[1], second);

    designButterworth (cascade, lowpass, 1000.0f, 8, 48000.0f);
    EXPECT_EQ (cascade.numSections, 4);
    ASSERT_EQ (cascade.filters.size(), 4);
    EXPECT_EQ (cascade.filters[0], first);
    EXPECT_EQ (cascade.filters[1], second);
    EXPECT_EQ (sectionOrders (cascade), (std::vector<size_t> { 2, 2, 2, 2 }));
}

// Two identical cascades receive the same noise, and only one is redesigned halfway with an
// unchanged spec. If design() cleared or altered a state, the outputs would part in the second
// loop. The fixed seed makes each run use the same input.
TEST (FilterCascade, DesignKeepsSectionStates)
{
    FilterCascade redesigned, untouched;

    for (auto* cascade : { &redesigned, &untouched })
        designButterworth (*cascade, lowpass, 3000.0f, 4, 48000.0f);

    juce::Random random (7);

    for (int i = 0; i < 64; ++i)
    {
        const auto x = random.nextFloat() * 2.0f - 1.0f;
        ASSERT_EQ (redesigned.processSample (x), untouched.processSample (x));
    }

    redesigned.design();

    for (int i = 0; i < 64; ++i)
    {
        const auto x = random.nextFloat() * 2.0f - 1.0f;
        ASSERT_EQ (redesigned.processSample (x), untouched.processSample (x)) << "sample " << i;
    }
}

// The run of ones leaves a non-zero state in the first-order section. After the change to second
// order, a zero input can only give exactly zero if nothing of that state remains.
TEST (FilterCascade, ASectionThatChangesOrderStartsFromSilence)
{
    FilterCascade cascade;
    designButterworth (cascade, lowpass, 3000.0f, 1, 48000.0f);

    for (int i = 0; i < 32; ++i)
        cascade.processSample (1.0f);

    designButterworth (cascade, lowpass, 3000.0f, 2, 48000.0f);
    EXPECT_EQ (cascade.processSample (0.0f), 0.0f);
}

// The Butterworth designs are computed in place; each must give JUCE's sections bit for bit, also
// when written over the sections of another design.
TEST (FilterCascade, ButterworthDesignsMatchJucesBitForBit)
{
    // The rate is a double for JUCE's design functions but is cast to float for the cascade. The
    // rates in this table are whole numbers that a float holds exactly, so both sides design for
    // the same rate; a rate that float has to round could break the bitwise match.
    struct Case { int type; float frequency; int order; double rate; };
    const Case cases[] {
        { lowpass, 540.0f, 1, 16000.0 },    { lowpass, 540.0f, 2, 14700.0 },   { lowpass, 320.0f, 4, 48000.0 },
        { lowpass, 6160.0f, 3, 16000.0 },   { lowpass, 1000.0f, 7, 96000.0 },  { lowpass, 1000.0f, 8, 29400.0 },
        { highpass, 30.0f, 1, 14700.0 },    { highpass, 116.0f, 3, 16000.0 },  { highpass, 3731.0f, 2, 16000.0 },
        { highpass, 60.0f, 4, 44100.0 },    { highpass, 500.0f, 5, 192000.0 }, { highpass, 500.0f, 6, 8000.0 },
    };

    // This cascade goes through the whole table, so its sections grow, shrink and switch between
    // lowpass and highpass. The prepared rate does not matter to the comparison, because each case
    // sets its own before designing.
    FilterCascade reused;
    reused.prepare (48000.0);

    for (const auto& c : cases)
    {
        const auto expected = c.type == lowpass ? Design::designIIRLowpassHighOrderButterworthMethod (c.frequency, c.rate, c.order)
                                                : Design::designIIRHighpassHighOrderButterworthMethod (c.frequency, c.rate, c.order);
        FilterCascade fresh;
        designButterworth (fresh, c.type, c.frequency, c.order, (float) c.rate);
        designButterworth (reused, c.type, c.frequency, c.order, (float) c.rate);

        for (const auto* cascade : { &fresh, &reused })
        {
            ASSERT_EQ (cascade->numSections, expected.size()) << c.type << " order " << c.order;

            for (int k = 0; k < cascade->numSections; ++k)
                EXPECT_EQ (rawCoefficients (*cascade->filters[k]->getCoefficients()), rawCoefficients (*expected[k]))
                    << c.type << " order " << c.order << " at " << c.rate << " Hz, section " << k;
        }
    }
}

// After prepare, a Butterworth design of any order up to the reserved one, and any change of the
// section count between them, makes no heap call: the tank units redesign on the audio thread.
TEST (FilterCascade, ButterworthRedesignsAfterPrepareMakeNoHeapCall)
{
    // Preparing comes before the counter exists, so heap calls made there are not counted.
    FilterCascadePair pair;
    pair.prepare (16000.0);

    ScopedAllocationCounter counter;

    // The sequence jumps on purpose: 8, 1, 5, 0 needs four, one, three and then no sections, so
    // the list both shrinks and regrows while heap calls are being counted.
    for (int order : { 8, 1, 5, 0, 2, 7, 3, FilterCascade::reservedButterworthOrder })
    {
        for (int type : { lowpass, highpass })
        {
            pair.spec.type = type;
            pair.spec.frequency = 100.0f + 50.0f * (float) order;
            pair.spec.order = order;
            pair.design();
            // The expected count is the order halved and rounded up, such as 3 for order 5. The
            // check runs inside the counted scope, so it too must not touch the heap while it
            // passes.
            EXPECT_EQ (pair.cascades[1]->numSections, order / 2 + order % 2);
        }
    }

    EXPECT_EQ (counter.count(), 0u) << counter.allocations() << " allocations, " << counter.releases() << " releases";
}

// Sections that a design no longer needs are kept for later; when they come back they start from
// silence, as new sections would, while the sections that stayed keep their state.
TEST (FilterCascade, AKeptSectionComesBackCleared)
{
    FilterCascade cascade;
    designButterworth (cascade, lowpass, 3000.0f, 5, 48000.0f);
    juce::Random random (3);

    for (int i = 0; i < 64; ++i)
        cascade.processSample (random.nextFloat() * 2.0f - 1.0f);

    // The third section exists at order 5 but not at order 3. The pointer is used again after the
    // section has left the list, which relies on the cascade keeping the object alive.
    auto* kept = cascade.filters[2];
    // Without a non-zero state here, finding zero at the end would prove nothing.
    ASSERT_NE (kept->state[0], 0.0f);
    designButterworth (cascade, lowpass, 3000.0f, 3, 48000.0f);
    ASSERT_EQ (cascade.filters.size(), 2);
    // Section 1 is second order in both designs, so its state has to come through the shrinking
    // and the regrowing unchanged.
    const auto stayed = cascade.filters[1]->state[0];
    EXPECT_NE (stayed, 0.0f);

    designButterworth (cascade, lowpass, 3000.0f, 5, 48000.0f);
    ASSERT_EQ (cascade.filters.size(), 3);
    EXPECT_EQ (cascade.filters[2], kept);
    EXPECT_EQ (kept->state[0], 0.0f);
    EXPECT_EQ (kept->state[1], 0.0f);
    EXPECT_EQ (cascade.filters[1]->state[0], stayed);
}

// The valid type codes are 0 to 4, so 5 and -1 lie just outside on either side. The new spec is
// still copied to the cascades, but the three sections of the order 5 design must remain, where
// order 2 would have given one. Comparing coefficient pointers shows that the objects were not
// replaced either.
TEST (FilterCascade, TypeOutsideTheTableChangesNothing)
{
    for (int type : { 5, -1 })
    {
        FilterCascadePair pair;
        pair.spec.order = 5;
        pair.spec.frequency = 1000.0f;
        pair.design();

        std::vector<const juce::dsp::IIR::Coefficients<float>*> before;
        for (auto* filter : pair.cascades[0]->filters)
            before.push_back (filter->getCoefficients().get());

        pair.spec.type = type;
        pair.spec.frequency = 5000.0f;
        pair.spec.order = 2;
        pair.design();

        for (auto* cascade : pair.cascades)
        {
            EXPECT_EQ (cascade->spec.type, type);
            EXPECT_EQ (cascade->numSections, 3) << type;
            EXPECT_EQ (cascade->filters.size(), 3) << type;
        }

        ASSERT_EQ (pair.cascades[0]->filters.size(), (int) before.size());
        for (size_t k = 0; k < before.size(); ++k)
            EXPECT_EQ (pair.cascades[0]->filters[(int) k]->getCoefficients().get(), before[k]) << type;
    }
}

TEST (FilterCascade, TypeCodesSelectTheirDesigns)
{
    using List = juce::ReferenceCountedArray<juce::dsp::IIR::Coefficients<float>>;

    struct Case
    {
        FilterCascadeSpec spec;
        List expected;
    };

    const double rate = 96000.0;
    // Spec values are in the order type, frequency, transition width, passband dB, stopband dB,
    // order. The first three designs work out their order from the width and the levels, so the 4
    // in those rows is not passed to JUCE; the Butterworth rows use the order and ignore the width
    // and levels.
    const Case cases[] = {
        { { 0, 22585.0f, 0.015f, -0.5f, -100.0f, 4 },
          Design::designIIRLowpassHighOrderChebyshev1Method (22585.0f, rate, 0.015f, -0.5f, -100.0f) },
        { { 1, 10000.0f, 0.05f, -1.0f, -60.0f, 4 },
          Design::designIIRLowpassHighOrderChebyshev2Method (10000.0f, rate, 0.05f, -1.0f, -60.0f) },
        { { 2, 22585.0f, 0.015f, -0.5f, -154.0f, 4 },
          Design::designIIRLowpassHighOrderEllipticMethod (22585.0f, rate, 0.015f, -0.5f, -154.0f) },
        { { 3, 500.0f, 0.1f, -0.5f, -80.0f, 3 }, Design::designIIRLowpassHighOrderButterworthMethod (500.0f, rate, 3) },
        { { 4, 500.0f, 0.1f, -0.5f, -80.0f, 6 }, Design::designIIRHighpassHighOrderButterworthMethod (500.0f, rate, 6) },
    };

    for (const auto& c : cases)
    {
        FilterCascade cascade;
        cascade.sampleRate = (float) rate;
        cascade.spec = c.spec;
        cascade.design();

        // An empty reference list would let the section loop pass without comparing anything.
        ASSERT_GT (c.expected.size(), 0);
        ASSERT_EQ (cascade.numSections, c.expected.size()) << "type " << c.spec.type;

        for (int k = 0; k < cascade.numSections; ++k)
            EXPECT_EQ (rawCoefficients (*cascade.filters[k]->getCoefficients()), rawCoefficients (*c.expected[k]))
                << "type " << c.spec.type << " section " << k;
    }
}

// Neither prepare() nor design() is called, so the pair must come out of its constructor already
// designed, with the default spec in both cascades.
TEST (FilterCascadePair, NewPairIsFourthOrderLowpassAt2000HzFor88200Hz)
{
    FilterCascadePair pair;
    const auto expected = Design::designIIRLowpassHighOrderButterworthMethod (2000.0f, 88200.0, 4);

    const FilterCascadeSpec defaults;
    for (const auto* spec : std::initializer_list<const FilterCascadeSpec*> { &defaults, &pair.spec, &pair.cascades[0]->spec, &pair.cascades[1]->spec })
    {
        EXPECT_EQ (spec->type, 3);
        EXPECT_EQ (spec->frequency, 2000.0f);
        EXPECT_EQ (spec->transitionWidth, 0.1f);
        EXPECT_EQ (spec->passbandDb, -0.5f);
        EXPECT_EQ (spec->stopbandDb, -80.0f);
        EXPECT_EQ (spec->order, 4);
    }

    ASSERT_EQ (pair.cascades.size(), 2);

    for (auto* cascade : pair.cascades)
    {
        EXPECT_EQ (cascade->sampleRate, 88200.0f);
        EXPECT_EQ (cascade->numSections, 2);
        EXPECT_EQ (sectionOrders (*cascade), (std::vector<size_t> { 2, 2 }));
        ASSERT_EQ (expected.size(), 2);

        for (int k = 0; k < 2; ++k)
            EXPECT_EQ (rawCoefficients (*cascade->filters[k]->getCoefficients()), rawCoefficients (*expected[k]));

        EXPECT_NEAR (magnitudeDb (*cascade, 2000.0), -3.0103, 0.001);
    }
}

TEST (FilterCascadePair, CascadesShareTheSpecButNotTheirStates)
{
    FilterCascadePair pair;
    pair.spec.type = highpass;
    pair.spec.frequency = 300.0f;
    pair.spec.order = 3;
    pair.design();

    for (auto* cascade : pair.cascades)
    {
        EXPECT_EQ (cascade->spec.type, highpass);
        EXPECT_EQ (cascade->spec.frequency, 300.0f);
        EXPECT_EQ (cascade->spec.order, 3);
        EXPECT_EQ (cascade->numSections, 2);
    }

    auto& left = *pair.cascades[0];
    auto& right = *pair.cascades[1];
    // The two cascades hold equal coefficient values but in separate objects, so designing one in
    // place cannot change the other.
    EXPECT_NE (left.filters[0]->getCoefficients().get(), right.filters[0]->getCoefficients().get());

    // A single impulse goes into the left cascade. Its decaying tail must stay audible in the left
    // output while the right, fed only zeros, stays at exactly zero.
    EXPECT_NE (left.processSample (1.0f), 0.0f);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_NE (left.processSample (0.0f), 0.0f);
        EXPECT_EQ (right.processSample (0.0f), 0.0f);
    }
}

// The pair starts at 88200 Hz with its states filled by a run of ones. Had prepare() stored the
// new rate without redesigning, the old coefficients would put the cutoff at about 2000 * 48000 /
// 88200 = 1088 Hz, and the -3 dB check at 2000 Hz would fail. The zero output shows that the
// states were cleared.
TEST (FilterCascadePair, PrepareStoresTheRateAndClearsState)
{
    FilterCascadePair pair;

    for (auto* cascade : pair.cascades)
        for (int i = 0; i < 32; ++i)
            cascade->processSample (1.0f);

    pair.prepare (48000.0);

    for (auto* cascade : pair.cascades)
    {
        EXPECT_EQ (cascade->sampleRate, 48000.0f);
        EXPECT_EQ (cascade->numSections, 2);
        EXPECT_NEAR (magnitudeDb (*cascade, 2000.0), -3.0103, 0.001);
        EXPECT_EQ (cascade->processSample (0.0f), 0.0f);
    }
}

TEST (FilterCascadePair, ResetClearsStatesAndKeepsTheDesign)
{
    FilterCascadePair pair;
    auto& cascade = *pair.cascades[1];
    const auto* coefficients = cascade.filters[0]->getCoefficients().get();
    // Taken while the state is still empty, this is the reference for the impulse after reset().
    // An exact match there needs both cleared states and unchanged coefficients.
    const auto firstOutput = cascade.processSample (1.0f);

    for (int i = 0; i < 32; ++i)
        cascade.processSample (0.5f);

    pair.reset();

    EXPECT_EQ (cascade.numSections, 2);
    EXPECT_EQ (cascade.filters[0]->getCoefficients().get(), coefficients);
    EXPECT_EQ (cascade.processSample (1.0f), firstOutput);
}
} // namespace
