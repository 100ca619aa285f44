#include "RobustnessSupport.h"
#include "processor/Parameters.h"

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

// The guard keeps every sample the engine can carry bit for bit and silences the rest.
TEST (RobustnessNonFinite, GuardSilencesOnlyWhatTheEngineCannotCarry)
{
    constexpr auto limit = Engine::largestInputMagnitude;
    constexpr auto big = std::numeric_limits<float>::max();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    const auto aboveLimit = std::nextafter (limit, inf);
    const float kept[] { 0.0f, -0.0f, 1.0f, -1.0e-40f, 1.0e6f, -1.0e6f, 1.0e9f, limit, -limit };
    const float silenced[] { aboveLimit, -aboveLimit, 1.0e30f, -1.0e35f, big, -big, inf, -inf,
                             std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::signaling_NaN() };

    float samples[std::size (kept) + std::size (silenced)];
    std::copy (std::begin (kept), std::end (kept), samples);
    std::copy (std::begin (silenced), std::end (silenced), samples + std::size (kept));
    Engine::silenceUnusable (samples, (int) std::size (samples));

    for (size_t i = 0; i < std::size (kept); ++i)
        EXPECT_EQ (std::memcmp (samples + i, kept + i, sizeof (float)), 0) << kept[i];

    for (size_t i = 0; i < std::size (silenced); ++i)
    {
        const auto out = samples[std::size (kept) + i];
        EXPECT_TRUE (out == 0.0f && ! std::signbit (out)) << silenced[i];
    }
}

// One huge but finite sample, or a whole block of them, in a running instance: the wet path takes
// them as silence, so the render equals that of the same input with zeros in their place (at the
// faulty samples themselves too when fully wet), and what rings on afterwards is an ordinary tail.
TEST (RobustnessNonFinite, HugeSamplesReachTheWetPathAsSilence)
{
    constexpr int at = 30000;      // in a gap between bursts, 5/8 s into the bursts
    struct Bad { float value; int length; };
    const Bad bads[] { { 1.0e30f, 1 }, { 1.0e35f, 1 }, { std::numeric_limits<float>::max(), 1 },
                       { std::numeric_limits<float>::lowest(), 1 }, { 1.0e34f, block } };

    auto renderWith = [] (float mix, bool stereo, Bad bad)
    {
        Processor p;
        p.prepareToPlay (rate, block);
        setPlain (p, "DECAY", Parameters::decaySecondsToValue (2.0f));
        setPlain (p, "MIX", mix);
        setPlain (p, "IN", stereo ? 1.0f : 0.0f);
        setPlain (p, "USEMODULATION", 1.0f);

        // A second of noise bursts, then two of silence.
        auto x = noiseBursts (2, 3 * n, 61);
        for (int ch = 0; ch < 2; ++ch)
            x.clear (ch, n, 2 * n);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = at; i < at + bad.length; ++i)
                x.setSample (ch, i, bad.value);

        run (p, x, block);
        return x;
    };

    for (const float mix : { 50.0f, 100.0f })
        for (const bool stereo : { false, true })
        {
            const auto clean = renderWith (mix, stereo, { 0.0f, block });

            for (const auto& bad : bads)
            {
                const auto out = renderWith (mix, stereo, bad);
                const auto what = "mix " + std::to_string (mix) + (stereo ? ", stereo" : ", mono") + ", "
                                  + std::to_string (bad.length) + " x " + juce::String (bad.value).toStdString();

                ASSERT_EQ (firstNonFinite (out), -1) << what;
                int mismatches = 0;

                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < out.getNumSamples(); ++i)
                    {
                        if (mix == 100.0f || i < at || i >= at + bad.length)
                            mismatches += std::memcmp (out.getReadPointer (ch) + i, clean.getReadPointer (ch) + i, sizeof (float)) == 0 ? 0 : 1;
                    }

                EXPECT_EQ (mismatches, 0) << what;

                // After the last input the output falls from half-second window to window, 40 dB
                // and more over the two seconds at a decay time of 2 s.
                double previous = energy (out, n, n + n / 2);
                const auto first = previous;
                EXPECT_GT (first, 1.0e-3) << what;

                for (int start = n + n / 2; start < 3 * n; start += n / 2)
                {
                    const auto e = energy (out, start, start + n / 2);
                    EXPECT_LT (e, previous) << what << ", window from sample " << start;
                    previous = e;
                }

                EXPECT_LT (previous, 1.0e-4 * first) << what;
            }
        }
}

// A host can send a normalised value that is NaN (JUCE's range clamp lets it through), infinite or
// outside 0 to 1, for one block, and then the value it had before. No output sample may be
// non-finite, and a NaN must leave no trace at all: the render is the one that never received it
// (for IN, which JUCE itself turns into "mono", the one that received "mono" instead).
TEST (RobustnessNonFinite, BadParameterValuesFromTheHost)
{
    const char* ids[] { "DECAY", "PREDELAYMS", "MIX", "IN", "CHARACTER", "USEMODULATION", "ON" };
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();
    const float values[] { nan, inf, -inf, -1.0f, 2.0f };
    constexpr int badBlock = 30, blocks = 140;

    auto renderWith = [] (const char* id, float value, bool send)
    {
        Processor p;
        p.prepareToPlay (rate, block);
        setPlain (p, "DECAY", Parameters::decaySecondsToValue (3.0f));
        setPlain (p, "PREDELAYMS", 20.0f);
        setPlain (p, "MIX", 50.0f);
        setPlain (p, "IN", 1.0f);
        setPlain (p, "CHARACTER", 3.0f);
        setPlain (p, "USEMODULATION", 1.0f);

        auto x = noiseBursts (2, blocks * block, 71);
        auto* param = p.parameters.getParameter (id);
        const auto before = param->getValue();

        run (p, x, block, 0, badBlock * block);

        if (send)
        {
            param->setValueNotifyingHost (value);

            // JUCE stores the NaN as the raw value, but for the choice parameter, whose range
            // rounds it to its first choice inside the parameter itself.
            if (std::isnan (value))
            {
                EXPECT_EQ (std::isnan (p.parameters.getRawParameterValue (id)->load()), std::string (id) != "IN")
                    << id << ": JUCE's handling of NaN has changed";
            }
        }

        run (p, x, block, badBlock * block, (badBlock + 1) * block);
        param->setValueNotifyingHost (before);
        run (p, x, block, (badBlock + 1) * block);
        return x;
    };

    const auto clean = renderWith ("MIX", 0.0f, false);

    for (const auto* id : ids)
        for (const auto value : values)
        {
            const auto out = renderWith (id, value, true);
            const auto what = std::string (id) + " at " + juce::String (value).toStdString();
            EXPECT_EQ (firstNonFinite (out), -1) << what;

            if (std::isnan (value))
            {
                const auto expected = std::string (id) == "IN" ? renderWith ("IN", 0.0f, true) : clean;
                int mismatches = 0;

                for (int ch = 0; ch < 2; ++ch)
                    mismatches += std::memcmp (out.getReadPointer (ch), expected.getReadPointer (ch),
                                               sizeof (float) * (size_t) out.getNumSamples()) == 0 ? 0 : 1;

                EXPECT_EQ (mismatches, 0) << what << ": the render differs from one that never received it";
            }
        }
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
