#include "RobustnessSupport.h"

#include <iostream>
#include <limits>

using namespace RobustnessSupport;

// One NaN or infinite input sample in a running instance. The signal path has no guard against
// it, so this records what follows (printed, and kept as test properties) rather than asserting a
// particular outcome; what it does assert holds whatever the reverb does with such a sample:
// the bypass still passes the input exactly, and a reset clears every trace of it.
namespace
{
struct Observation
{
    int nonFiniteWithinOneSecond = 0;
    int nonFiniteInThirdSecond = 0;
    int firstNonFiniteAfter = -1;
};

Observation observe (float poison, float mix, bool stereo)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512, n = 48000;

    Processor p;
    p.prepareToPlay (rate, block);
    setPlain (p, "MIX", mix);
    setPlain (p, "IN", stereo ? 1.0f : 0.0f);
    setPlain (p, "USEMODULATION", 1.0f);

    auto lead = noiseBursts (2, n / 4, 51);
    run (p, lead, block);
    EXPECT_EQ (firstNonFinite (lead), -1);

    // Three seconds of noise bursts; the bad sample sits in the first block, left channel.
    auto x = noiseBursts (2, 3 * n, 52);
    x.setSample (0, 100, poison);
    run (p, x, block);

    Observation o;
    for (int i = 0; i < x.getNumSamples(); ++i)
    {
        const bool bad = ! std::isfinite (x.getSample (0, i)) || ! std::isfinite (x.getSample (1, i));

        if (bad && o.firstNonFiniteAfter < 0)
            o.firstNonFiniteAfter = i - 100;

        if (bad && i < n)
            ++o.nonFiniteWithinOneSecond;

        if (bad && i >= 2 * n)
            ++o.nonFiniteInThirdSecond;
    }

    // Switched off, the input passes exactly, whatever the engine holds.
    setPlain (p, "ON", 0.0f);
    auto bypassed = noiseBursts (2, block, 53);
    const auto original = bypassed;
    run (p, bypassed, block);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            EXPECT_EQ (bypassed.getSample (ch, i), original.getSample (ch, i));

    // A reset leaves nothing of it behind.
    setPlain (p, "ON", 1.0f);
    p.reset();
    auto after = noiseBursts (2, n / 2, 54);
    run (p, after, block);
    EXPECT_EQ (firstNonFinite (after), -1) << "a reset left a non-finite value in the engine";

    return o;
}

TEST (RobustnessNonFinite, OneBadSampleIsObserved)
{
    struct Case { const char* what; float poison, mix; bool stereo; };
    const Case cases[] {
        { "NaN, fully wet, mono input mode", std::numeric_limits<float>::quiet_NaN(), 100.0f, false },
        { "NaN, half wet, stereo input mode", std::numeric_limits<float>::quiet_NaN(), 50.0f, true },
        { "NaN, fully dry", std::numeric_limits<float>::quiet_NaN(), 0.0f, true },
        { "+inf, fully wet, mono input mode", std::numeric_limits<float>::infinity(), 100.0f, false },
        { "+inf, half wet, stereo input mode", std::numeric_limits<float>::infinity(), 50.0f, true },
        { "+inf, fully dry", std::numeric_limits<float>::infinity(), 0.0f, true },
    };

    for (const auto& c : cases)
    {
        const auto o = observe (c.poison, c.mix, c.stereo);
        std::cout << "[ measured ] " << c.what << ": first bad output " << o.firstNonFiniteAfter
                  << " samples after the bad input; bad samples in the first second " << o.nonFiniteWithinOneSecond
                  << " of 48000, in the third second " << o.nonFiniteInThirdSecond << " of 48000\n";
        ::testing::Test::RecordProperty (c.what, std::to_string (o.nonFiniteInThirdSecond));
    }
}
} // namespace
