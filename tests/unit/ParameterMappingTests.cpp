/*
 * Each test writes host parameters, runs one block through a Processor and reads what that block
 * left in the engine: settings, filter coefficients, pre-delay, and the sections with their units.
 * Writing a parameter raises parametersChanged, and the settings follow when the next processBlock
 * maps them, so a test must run a block before it reads. The shelf tests build their own
 * Processor, since they vary the host rate; they check pole positions and the level of a long
 * impulse tail.
 */
#include "EngineTestSupport.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>

namespace
{
using namespace EngineTestSupport;

class Mapping : public ::testing::Test
{
protected:
    // A new instance for each test, as gtest builds the fixture anew, so no parameter change leaks
    // from one test into another.
    Processor processor;

    void SetUp() override { processor.prepareToPlay (48000.0, 256); }

    // Runs one block of seeded noise, so that pending parameter changes reach the engine. The
    // buffer has two channels and 256 samples, the block size given in SetUp; a mono layout needs
    // a buffer of its own.
    void map()
    {
        auto buffer = noise (2, 256, 11);
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    // A reference into the running engine, so its values are those of the last mapped block and
    // change at the next map().
    EngineParameters& settings() { return processor.engine->parameters; }

    // The rate is fixed at 48 kHz and must stay the one SetUp prepares with, or the frequencies
    // would be read off at the wrong place.
    static float magnitude (const juce::dsp::IIR::Coefficients<double>& c, double frequency)
    {
        return (float) c.getMagnitudeForFrequency (frequency, 48000.0);
    }
};

TEST_F (Mapping, NewInstanceDefaults)
{
    map();
    auto& engine = *processor.engine;
    auto& core = *engine.core;

    EXPECT_FALSE (processor.bypassed);
    EXPECT_NEAR (settings().unitParameters.decaySeconds, 1.98f, 1.0e-5f);
    EXPECT_FALSE (engine.preDelayActive);
    EXPECT_EQ (engine.preDelay->getDelay(), 0.0f);
    EXPECT_EQ (settings().unitParameters.firstCharacterValue, 0.5f);
    EXPECT_EQ (settings().unitParameters.secondCharacterValue, 0.5f);
    EXPECT_EQ (settings().unitParameters.size, 0.5f);
    EXPECT_EQ (settings().lowGainDb, 0.0f);
    EXPECT_EQ (settings().highGainDb, 0.0f);
    EXPECT_EQ (settings().mix, 1.0f);
    EXPECT_FALSE (settings().stereoInput);
    EXPECT_EQ (settings().slotRouting[0], 0);
    EXPECT_EQ (settings().slotGain[0], 0.0f);
    EXPECT_EQ (settings().routingMode, 0);
    EXPECT_EQ (settings().unitParameters.presetIndex, 0u);

    // A shelf with 0 dB gain must pass every frequency unchanged, so the probes lie below, around
    // and above the corners.
    for (const double f : { 50.0, 300.0, 1000.0, 4000.0, 15000.0 })
    {
        EXPECT_NEAR (magnitude (engine.lowFilter.getCoefficients(), f), 1.0f, 1.0e-5f) << f;
        EXPECT_NEAR (magnitude (engine.highFilter.getCoefficients(), f), 1.0f, 1.0e-5f) << f;
    }

    // With modulation off, slot 0 has destination 0 and entry 0 is the one buffer marked as used.
    // Turning modulation on marks entry 1 too, as the next test shows.
    const std::array<bool, 6> expectedUsed { true, false, false, false, false, false };
    EXPECT_EQ (core.sectionB->modBufferUsed, expectedUsed);
    EXPECT_EQ (core.sectionA->modBufferUsed, expectedUsed);
    EXPECT_EQ (core.sectionB->slotDestination[0], 0);

    for (auto* unit : core.sectionB->units)
    {
        EXPECT_EQ (unit->parameters.diffusion, 0.5f);
        EXPECT_EQ (unit->parameters.tone, 0.5f);
        EXPECT_NEAR (unit->parameters.decaySeconds, 1.98f, 1.0e-5f);
        EXPECT_TRUE (unit->parameters.modulationActive[0]);
        EXPECT_FALSE (unit->parameters.modulationActive[1]);
    }

    for (auto* unit : core.sectionA->units)
    {
        EXPECT_EQ (unit->parameters.blend, 0.5f);
        EXPECT_EQ (unit->parameters.shelfMix, 0.5f);
        EXPECT_EQ (unit->parameters.size, 0.5f);
    }
}

TEST_F (Mapping, ModulationDepthFollowsTheDecay)
{
    struct Case { float decayValue; float seconds; float depth; };
    // The depth falls as the decay grows: 0.15 at 0.5 s, 0.1185 at 1.98 s, 0.0999 at 10 s and 0.09
    // at 20 s.
    const Case cases[] = {
        { 0.0f, 0.5f, 0.15f }, { 0.33f, 1.98f, 0.1185f }, { 0.6666667f, 10.0f, 0.0999f }, { 1.0f, 20.0f, 0.09f },
    };

    setPlain (processor, "USEMODULATION", 1.0f);

    for (const auto& c : cases)
    {
        // Exact breakpoints: the host would snap them to the 0.001 interval.
        processor.parameters.getRawParameterValue ("DECAY")->store (c.decayValue);
        // Storing through the raw pointer notifies no listener, so the flag is raised by hand;
        // otherwise the block would keep the earlier mapping.
        processor.parametersChanged = true;
        map();
        EXPECT_NEAR (settings().unitParameters.decaySeconds, c.seconds, 1.0e-3f);
        // The same depth must arrive in two places, the gain of the slot and the depth in its own
        // settings.
        EXPECT_NEAR (settings().slotGain[0], c.depth, 1.0e-4f) << c.seconds;
        EXPECT_NEAR (settings().slotSettings[0].depth, c.depth, 1.0e-4f);
        EXPECT_EQ (settings().slotRouting[0], 2);
        EXPECT_EQ (settings().slotSettings[0].rate, 0.75f);
        EXPECT_EQ (settings().slotSettings[0].lfoShape, 0);
        EXPECT_EQ (settings().slotSettings[0].source, 1);

        auto& b = *processor.engine->core->sectionB;
        auto& a = *processor.engine->core->sectionA;
        // Routing 2 in the settings becomes destination 1 in both sections, which in turn marks
        // buffer 1 as used and switches on modulationActive[1] in the units.
        EXPECT_EQ (b.slotDestination[0], 1);
        EXPECT_EQ (a.slotDestination[0], 1);
        EXPECT_TRUE (b.modBufferUsed[1]);
        EXPECT_TRUE (a.modBufferUsed[1]);
        EXPECT_EQ (b.modSlots[0]->settings.rate, 0.75f);
        EXPECT_TRUE (b.units[0]->parameters.modulationActive[1]);
        EXPECT_TRUE (a.units[1]->parameters.modulationActive[1]);
        EXPECT_EQ (b.slotDestination[1], 0);
        EXPECT_EQ (b.slotDestination[2], 0);
    }

    EXPECT_EQ (settings().slotRouting[1], 0);
    EXPECT_EQ (settings().slotRouting[2], 0);
    EXPECT_EQ (settings().slotGain[1], 0.0f);
    EXPECT_EQ (settings().slotGain[2], 0.0f);
}

TEST_F (Mapping, CharacterSlopes)
{
    struct Case { float h, first, second, size, lowDb, highDb; };
    // The slopes differ on the two sides of zero. Per unit above it: first +0.025, second +0.03,
    // size +0.02, low -0.6 dB, high +0.6 dB, so 5 gives 0.625, 0.65, 0.6, -3 and 3. At -10 the
    // distances from neutral are +0.5, -0.4, -0.1, +8 dB and -12 dB.
    const Case cases[] = {
        { 10.0f, 0.75f, 0.8f, 0.7f, -6.0f, 6.0f },
        { -10.0f, 1.0f, 0.099999994f, 0.4f, 8.0f, -12.0f },
        { 5.0f, 0.625f, 0.65f, 0.6f, -3.0f, 3.0f },
        { 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f },
    };

    // The rows run on one processor, so each mapping must replace the one before; the last row
    // returns from 5 to neutral.
    for (const auto& c : cases)
    {
        setPlain (processor, "CHARACTER", c.h);
        map();
        const auto& u = settings().unitParameters;
        EXPECT_FLOAT_EQ (u.firstCharacterValue, c.first) << c.h;
        EXPECT_FLOAT_EQ (u.secondCharacterValue, c.second) << c.h;
        EXPECT_FLOAT_EQ (u.size, c.size) << c.h;
        EXPECT_FLOAT_EQ (settings().lowGainDb, c.lowDb) << c.h;
        EXPECT_FLOAT_EQ (settings().highGainDb, c.highDb) << c.h;

        // The shelves reach their gains far from their corners.
        const auto lowGain = juce::Decibels::decibelsToGain (c.lowDb);
        const auto highGain = juce::Decibels::decibelsToGain (c.highDb);
        // The tolerance scales with the gain, so cuts and boosts are held equally tightly: 2 % of
        // 8 dB, a gain of 2.51, is 0.05.
        EXPECT_NEAR (magnitude (processor.engine->lowFilter.getCoefficients(), 5.0), lowGain, 0.02f * lowGain) << c.h;
        EXPECT_NEAR (magnitude (processor.engine->highFilter.getCoefficients(), 23000.0), highGain, 0.05f * highGain) << c.h;
    }

    EXPECT_EQ (processor.engine->core->sectionB->units[0]->parameters.tone, 0.5f);
}

// The output high shelf at every host rate: at an 8 kHz host its 4 kHz corner is the Nyquist
// frequency, where the design leaves both poles on the unit circle and rounding lets the output
// ring or grow without end. There the corner must move below Nyquist and the shelf stay a shelf;
// from 11025 Hz up the design must be the plain 4 kHz one.
TEST (MappingHighShelf, StableAtEveryRateAndUnchangedAboveTheLowestRates)
{
    using Coefficients = juce::dsp::IIR::Coefficients<double>;

    for (const double rate : { 8000.0, 11025.0, 37800.0, 44100.0, 48000.0, 96000.0 })
    {
        Processor p;
        p.prepareToPlay (rate, 256);

        for (const float character : { -10.0f, -8.0f, -5.0f, -1.0f, 3.0f, 5.0f, 10.0f })
        {
            setPlain (p, "CHARACTER", character);
            auto buffer = noise (2, 256, 11);
            juce::MidiBuffer midi;
            p.processBlock (buffer, midi);

            // Taken from the engine, so the filter is checked against the gain that was really
            // mapped, whatever the slope of CHARACTER.
            const auto highDb = p.engine->parameters.highGainDb;
            const auto& shelf = p.engine->highFilter.getCoefficients();
            const auto what = juce::String (rate) + " Hz, character " + juce::String (character);

            // Poles of 1 + a1 z^-1 + a2 z^-2 well inside the unit circle.
            const auto* c = shelf.getRawCoefficients();
            // JUCE stores a second-order filter as b0, b1, b2, a1, a2 with a0 divided out, so a1
            // is at index 3 and a2 at index 4.
            const auto a1 = (double) c[3];
            // The complex root covers real poles and conjugate pairs alike. A 4 kHz corner at an 8
            // kHz host would give a1 = 2 and a2 = 1: the root is 0, both poles sit at -1 and the
            // radius is 1, which the limit below rejects.
            const auto root = std::sqrt (std::complex<double> (a1 * a1 - 4.0 * (double) c[4]));
            const auto radius = std::max (std::abs ((-a1 + root) * 0.5), std::abs ((-a1 - root) * 0.5));
            EXPECT_LT (radius, 0.99) << what;

            // Still a shelf: flat at DC, the full gain at Nyquist.
            EXPECT_NEAR (shelf.getMagnitudeForFrequency (0.0, rate), 1.0, 1.0e-4) << what;
            const auto nyquistGain = juce::Decibels::decibelsToGain ((double) highDb);
            EXPECT_NEAR (shelf.getMagnitudeForFrequency (0.5 * rate, rate), nyquistGain, 1.0e-3) << what;

            if (rate > 10000.0)
            {
                const auto gain = juce::Decibels::decibelsToGain ((double) highDb);
                const auto plain = Coefficients::makeHighShelf (rate, 4000.0, 0.25, gain);
                // Compared without tolerance: from 11025 Hz up, every coefficient must be the very
                // number the plain design yields.
                EXPECT_EQ (shelf.coefficients, plain->coefficients) << what;
            }
        }
    }
}

// An impulse through the whole engine at an 8 kHz host, DECAY 20 s, 250 ms pre-delay, MIX 100,
// mono input: 20 s after the pre-delay the tail is at least 60 dB below its peak. Before the output
// shelf was kept below Nyquist these settings held a 4 kHz tone or grew to overflow.
TEST (MappingHighShelf, ImpulseTailDiesAwayAtEightKilohertz)
{
    constexpr double rate = 8000.0;
    const auto preDelay = (int) (0.25 * rate);
    // 2000 samples of pre-delay and 21 s of 8000 samples make 170000 samples. The extra second
    // beyond the 20 s decay is where the late level is measured.
    const auto end = preDelay + (int) (21.0 * rate);

    for (const float character : { -10.0f, -8.0f, -5.0f, 5.0f })
    {
        for (const bool modulation : { false, true })
        {
            Processor p;
            // The layout is set before prepareToPlay, so the processor is prepared for the
            // channels it will run with.
            p.setBusesLayout (layout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
            p.prepareToPlay (rate, 256);
            setPlain (p, "DECAY", Parameters::decaySecondsToValue (20.0f));
            setPlain (p, "PREDELAYMS", 250.0f);
            setPlain (p, "MIX", 100.0f);
            setPlain (p, "IN", 0.0f);
            setPlain (p, "CHARACTER", character);
            setPlain (p, "USEMODULATION", modulation ? 1.0f : 0.0f);

            juce::AudioBuffer<float> impulse (2, end);
            impulse.clear();
            impulse.setSample (0, 0, 1.0f);
            impulse.setSample (1, 0, 1.0f);
            const auto out = run (p, impulse, 256);
            const auto what = "character " + juce::String (character) + (modulation ? ", modulation" : "");

            // Checked first, because levels taken from NaN or infinite samples would say nothing
            // about the decay.
            ASSERT_TRUE (allFinite (out)) << what;
            const auto early = out.getMagnitude (0, preDelay + (int) rate);
            // The late window covers samples 162000 to 169999, the last second of the run; the
            // early one covers the first 10000. A factor of 1.0e-3 between their peaks is 60 dB.
            const auto late = out.getMagnitude (preDelay + (int) (20.0 * rate), (int) rate);
            // A silent output would pass the decay check below, so the reverb must first be heard.
            EXPECT_GT (early, 0.01f) << what;
            EXPECT_LT (late, early * 1.0e-3f) << what;
        }
    }
}

TEST_F (Mapping, PreDelayThresholdAndSamples)
{
    struct Case { float ms; bool active; float samples; };
    // Samples are ms times 48, so 0.01 ms is 0.48 and 0.02 ms is 0.96. The switch-on threshold
    // lies between these two; below it the line still receives its delay but stays inactive.
    const Case cases[] = {
        { 0.0f, false, 0.0f }, { 0.01f, false, 0.48f }, { 0.02f, true, 0.96f }, { 250.0f, true, 12000.001f },
    };

    for (const auto& c : cases)
    {
        // The host snaps to 0.1 ms, so write the raw value the way a loaded state may hold it.
        processor.parameters.getRawParameterValue ("PREDELAYMS")->store (c.ms);
        processor.parametersChanged = true;
        map();
        EXPECT_EQ (processor.engine->preDelayActive, c.active) << c.ms;
        EXPECT_NEAR (processor.engine->preDelay->getDelay(), c.samples, 1.0e-3f) << c.ms;
        EXPECT_EQ (settings().preDelayMs, c.ms);
    }

    // 96000 samples are 2 s at 48 kHz, eight times the longest delay in the table.
    EXPECT_EQ (processor.engine->preDelay->getMaximumDelayInSamples(), 96000);
}

TEST_F (Mapping, StereoInputNeedsAStereoOutput)
{
    setPlain (processor, "IN", 1.0f);
    map();
    EXPECT_TRUE (settings().stereoInput);
    EXPECT_TRUE (processor.engine->core->sectionB->crossFeedInputs);

    // IN stays at 1 across the change of layout, so it is the mono output alone that turns the
    // stereo input off.
    ASSERT_TRUE (processor.setBusesLayout (layout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    processor.prepareToPlay (48000.0, 256);
    // One channel to match the mono layout; map() would pass two.
    juce::AudioBuffer<float> buffer (1, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_FALSE (settings().stereoInput);
    EXPECT_FALSE (processor.engine->core->sectionA->crossFeedInputs);
}

TEST_F (Mapping, SwitchedOffStillMapsEverything)
{
    setPlain (processor, "ON", 0.0f);
    setPlain (processor, "DECAY", 0.5f);
    setPlain (processor, "MIX", 30.0f);
    map();
    // Switching off sets the flag but does not skip the mapping: decay and mix arrive in the
    // settings, and the decay travels on to the units.
    EXPECT_TRUE (processor.bypassed);
    EXPECT_FLOAT_EQ (settings().unitParameters.decaySeconds, 5.0f);
    EXPECT_FLOAT_EQ (settings().mix, 0.3f);
    EXPECT_FLOAT_EQ (processor.engine->core->sectionA->units[0]->parameters.decaySeconds, 5.0f);
}

TEST_F (Mapping, ChangeDuringARunIsMappedAtTheNextBlock)
{
    map();
    // The flag must be down here, or the rest could not show that the new change raised it again.
    ASSERT_FALSE (processor.parametersChanged.load());

    // A change that lands after the flag was cleared raises it again; the next block maps it.
    setPlain (processor, "MIX", 25.0f);
    // Still the old mix: setting a parameter leaves the engine alone until a block runs.
    EXPECT_FLOAT_EQ (settings().mix, 1.0f);
    map();
    EXPECT_FLOAT_EQ (settings().mix, 0.25f);
    EXPECT_FALSE (processor.parametersChanged.load());
}
} // namespace
