#include "RobustnessSupport.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

using namespace RobustnessSupport;

// One NaN and one infinity in a running instance. The wet path takes each as silence and the dry
// path passes what the host delivered, so the render equals that of the same input with zeros in
// their place everywhere but at the two faulty samples themselves.
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512, n = 48000;
constexpr int nanAt = 100, infAt = 20000;

juce::AudioBuffer<float> render (float mix, bool stereo, bool poisoned)
{
    Processor p;
    p.prepareToPlay (rate, block);
    setPlain (p, "MIX", mix);
    setPlain (p, "IN", stereo ? 1.0f : 0.0f);
    setPlain (p, "USEMODULATION", 1.0f);

    auto lead = noiseBursts (2, n / 4, 51);
    run (p, lead, block);

    // Three seconds of noise bursts; the NaN in the first block on the left, the infinity in a
    // later block on the right.
    auto x = noiseBursts (2, 3 * n, 52);
    x.setSample (0, nanAt, poisoned ? std::numeric_limits<float>::quiet_NaN() : 0.0f);
    x.setSample (1, infAt, poisoned ? std::numeric_limits<float>::infinity() : 0.0f);
    run (p, x, block);
    return x;
}

bool faulty (int ch, int i)
{
    return (ch == 0 && i == nanAt) || (ch == 1 && i == infAt);
}

TEST (RobustnessNonFinite, BadSamplesReachTheWetPathAsSilence)
{
    struct Case { float mix; bool stereo; };
    const Case cases[] { { 0.0f, true }, { 50.0f, true }, { 50.0f, false }, { 100.0f, false }, { 100.0f, true } };
    const auto input = noiseBursts (2, 3 * n, 52);

    for (const auto& c : cases)
    {
        const auto out = render (c.mix, c.stereo, true);
        const auto clean = render (c.mix, c.stereo, false);
        const auto what = "mix " + std::to_string (c.mix) + (c.stereo ? ", stereo" : ", mono");
        int mismatches = 0, nonFinite = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
            {
                // Fully wet, not even the faulty samples themselves leave a trace.
                if (faulty (ch, i))
                {
                    if (c.mix == 100.0f)
                    {
                        EXPECT_TRUE (std::isfinite (out.getSample (ch, i))) << what << ", channel " << ch;
                        EXPECT_EQ (out.getSample (ch, i), clean.getSample (ch, i)) << what << ", channel " << ch;
                    }

                    continue;
                }

                nonFinite += std::isfinite (out.getSample (ch, i)) ? 0 : 1;
                mismatches += std::memcmp (out.getReadPointer (ch) + i, clean.getReadPointer (ch) + i, sizeof (float)) == 0 ? 0 : 1;

                if (c.mix == 0.0f)
                {
                    ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i)) << what << ", channel " << ch << ", sample " << i;
                }
            }

        EXPECT_EQ (nonFinite, 0) << what;
        EXPECT_EQ (mismatches, 0) << what << ": the tail after a bad sample differs from the clean render";

        // The reverb still answers later input: the last burst leaves a tail.
        if (c.mix > 0.0f)
        {
            EXPECT_GT (energy (out, 2 * n + 4000, 2 * n + 12000), 1.0e-3) << what;
        }

        // At any mix the dry path keeps what the host delivered at the faulty samples.
        if (c.mix < 100.0f)
        {
            EXPECT_TRUE (std::isnan (out.getSample (0, nanAt))) << what;
            EXPECT_TRUE (std::isinf (out.getSample (1, infAt))) << what;
        }
    }
}

TEST (RobustnessNonFinite, BypassAndResetAfterABadSample)
{
    Processor p;
    p.prepareToPlay (rate, block);
    auto x = noiseBursts (2, n / 2, 52);
    x.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    run (p, x, block);

    // Switched off, the input passes exactly.
    setPlain (p, "ON", 0.0f);
    auto bypassed = noiseBursts (2, block, 53);
    const auto original = bypassed;
    run (p, bypassed, block);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            EXPECT_EQ (bypassed.getSample (ch, i), original.getSample (ch, i));

    setPlain (p, "ON", 1.0f);
    p.reset();
    auto after = noiseBursts (2, n / 2, 54);
    run (p, after, block);
    EXPECT_EQ (firstNonFinite (after), -1);
}

TEST (RobustnessNonFinite, SilencingKeepsEveryFiniteValue)
{
    float samples[] { 0.0f, -0.0f, 1.0f, -1.0e-40f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                      std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::signaling_NaN() };
    const float expected[] { 0.0f, -0.0f, 1.0f, -1.0e-40f, std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(), 0.0f, 0.0f, 0.0f, 0.0f };
    Engine::silenceNonFinite (samples, 10);

    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (std::memcmp (samples + i, expected + i, sizeof (float)), 0) << i;
}

// The fully wet dry path: the zero that x * 0 gives for every finite x, bit for bit, and a zero
// for NaN and infinity.
TEST (RobustnessNonFinite, DryPathAtFullMixIsTheProductWithZero)
{
    const float inputs[] { 0.0f, -0.0f, 1.0f, -0.5f, 1.0e-40f, -1.0e-40f, std::numeric_limits<float>::max(),
                           std::numeric_limits<float>::lowest(), std::numeric_limits<float>::quiet_NaN(),
                           -std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity() };
    constexpr int count = (int) std::size (inputs);
    float samples[count];
    std::copy (std::begin (inputs), std::end (inputs), samples);
    Engine::zeroKeepingSign (samples, count);

    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ (samples[i], 0.0f) << i;
        EXPECT_EQ (std::signbit (samples[i]), std::signbit (inputs[i])) << i;

        if (std::isfinite (inputs[i]))
        {
            volatile float zero = 0.0f;
            const float product = inputs[i] * zero;
            EXPECT_EQ (std::memcmp (samples + i, &product, sizeof (float)), 0) << i;
        }
    }
}
} // namespace
