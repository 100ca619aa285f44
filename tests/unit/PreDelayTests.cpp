#include "RobustnessSupport.h"
#include "processor/Parameters.h"

#include <cstring>
#include <iostream>
#include <limits>
#include <string>

using namespace RobustnessSupport;

// The pre-delay switched off (0 ms) and on again in the middle of a run.
namespace
{
class PreDelaySwitch : public ::testing::TestWithParam<double> {};

// A second of noise through the pre-delay, then silence; the pre-delay off at 1.2 s and on again at
// 4.5 s, long after the 1 s tail has died away. Nothing of the noise may come back. The line held
// noise within reach of the new delay when it went off: the noise either runs up to the switch, or
// ends 200 ms before it and the delay comes back longer.
TEST_P (PreDelaySwitch, SwitchedOnAgainInSilencePlaysNothingOld)
{
    const auto rate = GetParam();
    const auto at = [rate] (double seconds) { return (int) std::lround (seconds * rate); };

    struct Case { double noiseStart; float onAgainMs; };
    const Case cases[] { { 0.2, 200.0f }, { 0.0, 250.0f } };

    for (const auto& c : cases)
    {
        Processor p;
        p.prepareToPlay (rate, 512);
        setPlain (p, "MIX", 100.0f);
        setPlain (p, "DECAY", Parameters::decaySecondsToValue (1.0f));
        setPlain (p, "PREDELAYMS", 200.0f);

        juce::AudioBuffer<float> x (2, at (5.5));
        x.clear();
        const auto noise = noiseBursts (2, at (1.0), 41, 0.5f, at (1.0), 1);

        for (int ch = 0; ch < 2; ++ch)
            x.copyFrom (ch, at (c.noiseStart), noise, ch, 0, noise.getNumSamples());

        run (p, x, 512, 0, at (1.2));
        setPlain (p, "PREDELAYMS", 0.0f);
        run (p, x, 512, at (1.2), at (4.5));
        setPlain (p, "PREDELAYMS", c.onAgainMs);
        run (p, x, 512, at (4.5));

        const auto what = std::to_string ((int) rate) + " Hz, noise from " + std::to_string (c.noiseStart) + " s, on again at "
                          + std::to_string ((int) c.onAgainMs) + " ms";
        ASSERT_EQ (firstNonFinite (x), -1) << what;
        const auto before = peak (x, at (4.0), at (4.5));
        const auto after = peak (x, at (4.5));
        std::cout << "[ measured ] " << what << ": peak " << before << " in the half second before, " << after << " after\n";

        EXPECT_GT (peak (x, 0, at (1.2)), 0.01f) << what << ": the noise must reach the output";
        EXPECT_LT (before, 1.0e-6f) << what;
        EXPECT_LT (after, 1.0e-6f) << what;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, PreDelaySwitch, ::testing::Values (44100.0, 48000.0, 192000.0),
                          [] (const auto& rate) { return std::to_string ((int) rate.param) + "Hz"; });

// Held off, the pre-delay is written but never read, so the output is what it was when the line
// was left alone: it cannot depend on what the line holds. A line full of NaN would show any read.
TEST (PreDelayHeldOff, OutputDoesNotDependOnWhatTheLineHolds)
{
    for (const double rate : { 44100.0, 48000.0, 192000.0 })
        for (const float in : { 0.0f, 1.0f })
        {
            Processor clean, poisoned;

            for (auto* p : { &clean, &poisoned })
            {
                p->prepareToPlay (rate, 512);
                setPlain (*p, "IN", in);
            }

            auto& line = *poisoned.engine->preDelay;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i <= line.getMaximumDelayInSamples(); ++i)
                    line.pushSample (ch, std::numeric_limits<float>::quiet_NaN());

            auto a = noiseBursts (2, (int) rate, 43);
            auto b = a;
            run (clean, a, 512);
            run (poisoned, b, 512);

            const auto what = std::to_string ((int) rate) + " Hz, IN " + std::to_string ((int) in);
            ASSERT_FALSE (clean.engine->preDelayActive) << what;
            EXPECT_EQ (firstNonFinite (b), -1) << what;
            EXPECT_GT (peak (a), 0.01f) << what;

            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()), 0)
                    << what << ", channel " << ch;
        }
}
} // namespace
