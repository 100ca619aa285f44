// Golden renders: the whole processor, driven as a host drives it, over a table of configurations.
// Each render's output is reduced to a 64-bit FNV-1a hash of every float's bits (channel by
// channel, sample by sample), its energy (sum of squares in double) and its peak, and compared with
// the row stored in GoldenRenders.h. Built for x86-64 with g++ the hash must match exactly; other
// compilers may contract multiply-adds, so there only the energy and peak are compared, within a
// relative 1e-4.
//
// Regenerating the table (only when a change of the output is intended):
//   rm -f /tmp/golden-rows.txt
//   ORVAMO_GOLDEN_WRITE=/tmp/golden-rows.txt ./build/tests/orvamo_tests --gtest_filter='*GoldenRender*'
// With the variable set, each test appends its row, in the table's syntax, to the named file
// instead of comparing. Run the test program directly (one process, rows in table order) and put
// the rows between the BEGIN and END markers of GoldenRenders.h, from a g++ build on x86-64.
//
// To measure how far a change moves each render, ORVAMO_GOLDEN_DUMP=folder writes every render's
// samples (32-bit floats, channel after channel) to folder/<row name>.f32, from a build before and
// one after the change, to be compared sample by sample.

#include "GoldenRenders.h"
#include "RobustnessSupport.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>

#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__)
 #define ORVAMO_GOLDEN_EXACT 1
#else
 #define ORVAMO_GOLDEN_EXACT 0
#endif

using namespace RobustnessSupport;

namespace
{
enum class Buses { stereo, monoToStereo, mono };
enum class Automation { none, decay, everything, onSwitch, everyBlock, everyBlockOnHeld };   // in the order of automationTexts
enum class Input { bursts, sine7k };   // in the order of inputTexts

struct Config
{
    double rate;
    int block;                  // 0: the varying sequence below, announced as 512
    Buses buses;
    bool stereoInput;           // "IN"
    bool modulation;            // "USEMODULATION"
    float decaySeconds, preDelayMs, mix, character;
    Automation automation = Automation::none;
    Input input = Input::bursts;
};

// Block sizes for the varying case, repeated; none longer than the announced 512.
constexpr int varyingBlocks[] { 512, 1, 173, 64, 500, 3, 256, 97, 511, 2, 480, 128 };
constexpr int varyingAnnounced = 512;

constexpr auto S = Buses::stereo;
constexpr auto M2S = Buses::monoToStereo;
constexpr auto M = Buses::mono;

const Config configs[] {
    // rate      block buses  IN     mod    decay  pre    mix    char
    { 44100.0,   512,  S,     false, false, 2.0f,  20.0f, 35.0f, 0.0f },
    { 44100.0,   512,  S,     true,  true,  2.0f,  20.0f, 35.0f, 0.0f },
    { 44100.0,   64,   S,     true,  false, 5.0f,  0.0f,  100.0f, 3.0f },
    { 44100.0,   173,  S,     false, true,  1.0f,  250.0f, 35.0f, -4.0f },
    { 44100.0,   0,    S,     false, false, 10.0f, 40.0f, 50.0f, 7.5f },
    { 48000.0,   512,  S,     false, false, 1.98f, 0.0f, 100.0f, 0.0f },     // the plug-in's defaults
    { 48000.0,   512,  S,     false, true,  2.0f,  20.0f, 35.0f, 0.0f },
    { 48000.0,   512,  S,     true,  false, 2.0f,  20.0f, 35.0f, 0.0f },
    { 48000.0,   512,  S,     true,  true,  2.0f,  20.0f, 35.0f, 0.0f },
    { 48000.0,   64,   S,     false, false, 5.0f,  20.0f, 35.0f, 2.0f },
    { 48000.0,   64,   S,     true,  true,  5.0f,  20.0f, 35.0f, 2.0f },
    { 48000.0,   173,  S,     true,  false, 2.0f,  100.0f, 60.0f, -2.0f },
    { 48000.0,   0,    S,     true,  true,  3.0f,  20.0f, 35.0f, 4.0f },
    { 48000.0,   0,    S,     false, false, 15.0f, 5.0f,  80.0f, -7.0f },
    { 48000.0,   512,  S,     true,  true,  0.5f,  20.0f, 35.0f, 0.0f },
    { 48000.0,   512,  S,     false, true,  20.0f, 20.0f, 35.0f, 0.0f },
    { 48000.0,   512,  S,     true,  false, 20.0f, 250.0f, 100.0f, 10.0f },
    { 48000.0,   173,  S,     true,  true,  0.5f,  0.0f,  0.0f,  -10.0f },
    { 48000.0,   512,  S,     true,  true,  3.0f,  20.0f, 100.0f, -10.0f },
    { 48000.0,   64,   S,     false, true,  3.0f,  250.0f, 35.0f, 10.0f },
    { 96000.0,   512,  S,     false, false, 2.0f,  20.0f, 35.0f, 0.0f },
    { 96000.0,   512,  S,     true,  true,  2.0f,  20.0f, 35.0f, 0.0f },
    { 96000.0,   64,   S,     false, true,  8.0f,  60.0f, 35.0f, 5.0f },
    { 96000.0,   173,  S,     true,  false, 1.0f,  0.0f,  100.0f, -10.0f },
    { 37800.0,   512,  S,     false, true,  2.0f,  20.0f, 35.0f, 0.0f },
    { 37800.0,   173,  S,     true,  true,  20.0f, 250.0f, 35.0f, 10.0f },
    { 37800.0,   64,   S,     true,  false, 0.5f,  10.0f, 100.0f, -10.0f },
    { 37800.0,   0,    S,     false, true,  4.0f,  30.0f, 0.0f,  1.0f },
    { 48000.0,   512,  M2S,   false, true,  2.0f,  20.0f, 35.0f, 0.0f },
    { 44100.0,   173,  M2S,   true,  false, 6.0f,  80.0f, 70.0f, -5.0f },
    { 48000.0,   512,  M,     true,  true,  2.0f,  20.0f, 35.0f, 0.0f },
    { 48000.0,   64,   S,     true,  true,  2.0f,  20.0f, 35.0f, 0.0f, Automation::decay },
    { 44100.0,   0,    S,     false, false, 2.0f,  20.0f, 35.0f, 0.0f, Automation::decay },
    { 48000.0,   173,  S,     true,  true,  2.0f,  20.0f, 35.0f, 0.0f, Automation::everything },
    { 48000.0,   512,  S,     true,  true,  5.0f,  20.0f, 35.0f, 2.0f, Automation::onSwitch },
    { 96000.0,   173,  M2S,   false, false, 5.0f,  0.0f,  50.0f, -3.0f, Automation::onSwitch },
    { 176400.0,  512,  S,     false, false, 1.98f, 0.0f, 100.0f, 0.0f },
    { 176400.0,  0,    M2S,   true,  false, 5.0f,  40.0f, 50.0f, 10.0f },
    { 192000.0,  512,  S,     true,  true,  2.0f,  20.0f, 35.0f, 0.0f },
    { 192000.0,  173,  S,     false, true,  20.0f, 250.0f, 100.0f, -10.0f },
    { 48000.0,   64,   S,     true,  true,  2.0f,  20.0f, 35.0f, 0.0f, Automation::everyBlock },
    { 44100.0,   0,    M2S,   false, false, 5.0f,  40.0f, 50.0f, 3.0f, Automation::everyBlock },
    { 48000.0,   512,  S,     false, true,  2.0f,  20.0f, 35.0f, 0.0f, Automation::everyBlockOnHeld },
    { 96000.0,   173,  M,     true,  false, 8.0f,  60.0f, 70.0f, -5.0f, Automation::everyBlockOnHeld },
    { 192000.0,  512,  S,     true,  true,  3.0f,  20.0f, 35.0f, 2.0f, Automation::everyBlockOnHeld },
    // A steady bright tone, where float rounding in the host-rate filters once came out as noise.
    { 48000.0,   512,  S,     true,  false, 0.5f,  0.0f,  100.0f, 0.0f, Automation::none, Input::sine7k },
};

// Noise bursts at three levels with silences between them, then a silent tail; seconds.
struct Burst { double start, length; float level; };
constexpr Burst bursts[] { { 0.0, 0.3, 0.5f }, { 0.6, 0.2, 0.15f }, { 1.0, 0.1, 0.35f } };

double renderSeconds (double rate)
{
    return rate > 50000.0 ? 2.5 : 3.0;
}

// Built from the generator's bits, not std::uniform_real_distribution, so every standard library
// gives the same input.
float uniform (std::mt19937& rng, float level)
{
    const auto unit = (float) (rng() >> 8) * (1.0f / 16777216.0f);
    return level * (2.0f * unit - 1.0f);
}

juce::AudioBuffer<float> makeInput (const Config& c)
{
    const auto rate = c.rate;
    const auto n = (int) std::lround (rate * renderSeconds (rate));
    juce::AudioBuffer<float> buffer (2, n);
    buffer.clear();

    if (c.input == Input::sine7k)
    {
        // 0.25 at 7 kHz on both channels, from the first sample on, the phase computed in double.
        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * 7000.0 * i / rate)));

        return buffer;
    }
    std::mt19937 rng (20261219);

    for (const auto& b : bursts)
    {
        const auto start = (int) std::lround (b.start * rate);
        const auto end = juce::jmin (n, start + (int) std::lround (b.length * rate));

        for (int i = start; i < end; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, uniform (rng, b.level));
    }

    return buffer;
}

// What a configuration's automation or input adds to its row name and its description.
struct RowText { const char* nameSuffix; const char* description; };
constexpr RowText automationTexts[] {
    { "", "" },
    { "_decayAutomated", ", decay automated every block" },
    { "_allAutomated", ", decay, pre-delay, mix and character automated every block, IN and modulation switched" },
    { "_onSwitched", ", ON switched off and on again" },
    { "_everyBlock", ", all seven parameters moved every block" },
    { "_everyBlockOnHeld", ", all parameters but ON moved every block" },
};

constexpr RowText inputTexts[] {
    { "", "" },
    { "_sine7k", ", a steady 7 kHz sine in place of the noise bursts" },
};

std::string number (float value)
{
    auto text = juce::String (value, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return text.replace ("-", "minus").replace (".", "p").toStdString();
}

std::string nameOf (const Config& c)
{
    std::ostringstream s;
    s << (c.rate == 44100.0 ? std::string ("44k1") : c.rate == 37800.0 ? std::string ("37k8")
                                                                          : std::to_string ((int) (c.rate / 1000.0)) + "k")
      << (c.block == 0 ? std::string ("_varying") : "_b" + std::to_string (c.block))
      << (c.buses == Buses::stereo ? "_stereo" : c.buses == Buses::monoToStereo ? "_monoToStereo" : "_mono")
      << (c.stereoInput ? "_inStereo" : "_inMono") << (c.modulation ? "_modOn" : "_modOff")
      << "_decay" << number (c.decaySeconds) << "_pre" << number (c.preDelayMs) << "_mix" << number (c.mix)
      << "_char" << number (c.character);

    s << automationTexts[(size_t) c.automation].nameSuffix << inputTexts[(size_t) c.input].nameSuffix;
    return s.str();
}

std::string describe (const Config& c)
{
    std::ostringstream s;
    s << c.rate << " Hz, " << (c.block == 0 ? std::string ("varying blocks") : "blocks of " + std::to_string (c.block))
      << ", " << (c.buses == Buses::stereo ? "stereo in, stereo out" : c.buses == Buses::monoToStereo ? "mono in, stereo out" : "mono in, mono out")
      << ", IN " << (c.stereoInput ? "stereo" : "mono") << ", modulation " << (c.modulation ? "on" : "off")
      << ", decay " << c.decaySeconds << " s, pre-delay " << c.preDelayMs << " ms, mix " << c.mix
      << " %, character " << c.character;

    s << automationTexts[(size_t) c.automation].description << inputTexts[(size_t) c.input].description;
    return s.str();
}

// gtest prints the parameter of a failing row with this.
void PrintTo (const Config& c, std::ostream* os)
{
    *os << describe (c);
}

// 0, 1, ..., period, period - 1, ..., 1, 0, 1, ...: a sweep that moves by one step every block.
int triangle (int k, int period)
{
    const auto phase = k % (2 * period);
    return phase <= period ? phase : 2 * period - phase;
}

// Sets a parameter the way a host does and raises the flag the mapping waits for; only when the
// value changes, so a block without a change is the same for a processor that detects changes itself.
void setIfChanged (Processor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter (id);
    const auto before = p.parameters.getRawParameterValue (id)->load();
    param->setValueNotifyingHost (param->convertTo0to1 (plain));

    if (p.parameters.getRawParameterValue (id)->load() != before)
        p.parametersChanged = true;
}

// The host's changes before block k, which starts at the given sample.
void automate (Processor& p, const Config& c, int k, int start)
{
    switch (c.automation)
    {
        case Automation::none:
            break;

        case Automation::decay:
            // 0.1 to 0.9 (about 0.6 to 16 s) and back, a step of 0.002 every block.
            setIfChanged (p, "DECAY", 0.1f + 0.002f * (float) triangle (k, 400));
            break;

        case Automation::everything:
            setIfChanged (p, "DECAY", 0.1f + 0.002f * (float) triangle (k, 400));
            setIfChanged (p, "PREDELAYMS", 0.5f * (float) triangle (k, 500));
            setIfChanged (p, "MIX", 0.2f * (float) triangle (k + 100, 500));
            setIfChanged (p, "CHARACTER", -10.0f + 0.05f * (float) triangle (k + 200, 400));
            setIfChanged (p, "IN", (k / 97) % 2 == 0 ? (c.stereoInput ? 1.0f : 0.0f) : (c.stereoInput ? 0.0f : 1.0f));
            setIfChanged (p, "USEMODULATION", (k / 151) % 2 == 0 ? (c.modulation ? 1.0f : 0.0f) : (c.modulation ? 0.0f : 1.0f));
            break;

        case Automation::everyBlock:
        case Automation::everyBlockOnHeld:
        {
            // Every value differs from the previous block's: the sweeps move by one step a block
            // and the switches flip on every block.
            const auto flip = [k] (bool initial) { return (k % 2 == 0) == initial ? 1.0f : 0.0f; };
            setIfChanged (p, "DECAY", 0.1f + 0.002f * (float) triangle (k, 400));
            setIfChanged (p, "PREDELAYMS", 0.5f * (float) triangle (k, 500));
            setIfChanged (p, "MIX", 0.2f * (float) triangle (k + 100, 500));
            setIfChanged (p, "CHARACTER", -10.0f + 0.05f * (float) triangle (k + 200, 400));
            setIfChanged (p, "IN", flip (c.stereoInput));
            setIfChanged (p, "USEMODULATION", flip (c.modulation));

            if (c.automation == Automation::everyBlock)
                setIfChanged (p, "ON", flip (true));

            break;
        }

        case Automation::onSwitch:
        {
            // Off from 0.7 s (in a silence) to 1.05 s (inside the third burst).
            const auto t = start / c.rate;
            setIfChanged (p, "ON", t >= 0.7 && t < 1.05 ? 0.0f : 1.0f);
            break;
        }
    }
}

juce::AudioBuffer<float> render (const Config& c)
{
    Processor p;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto buses = c.buses == Buses::stereo ? layout (stereo, stereo)
                     : c.buses == Buses::monoToStereo ? layout (mono, stereo) : layout (mono, mono);

    if (! p.setBusesLayout (buses))
        ADD_FAILURE() << "layout refused: " << describe (c);

    p.prepareToPlay (c.rate, c.block == 0 ? varyingAnnounced : c.block);

    setPlain (p, "DECAY", Parameters::decaySecondsToValue (c.decaySeconds));
    setPlain (p, "PREDELAYMS", c.preDelayMs);
    setPlain (p, "MIX", c.mix);
    setPlain (p, "IN", c.stereoInput ? 1.0f : 0.0f);
    setPlain (p, "CHARACTER", c.character);
    setPlain (p, "USEMODULATION", c.modulation ? 1.0f : 0.0f);
    setPlain (p, "ON", 1.0f);

    // A mono bus's second channel in a stereo-out buffer holds whatever the host left there; the
    // processor overwrites it, so the second noise channel stays in.
    auto buffer = makeInput (c);

    if (c.buses == Buses::mono)
        buffer.setSize (1, buffer.getNumSamples(), true);

    juce::MidiBuffer midi;
    int k = 0;

    for (int start = 0; start < buffer.getNumSamples(); ++k)
    {
        const auto size = c.block == 0 ? varyingBlocks[(size_t) k % std::size (varyingBlocks)] : c.block;
        const auto length = juce::jmin (size, buffer.getNumSamples() - start);

        if (k > 0)
            automate (p, c, k, start);

        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        p.processBlock (view, midi);
        start += length;
    }

    return buffer;
}

std::uint64_t fnv1a (const juce::AudioBuffer<float>& b)
{
    std::uint64_t hash = 14695981039346656037ull;

    for (int ch = 0; ch < b.getNumChannels(); ++ch)
    {
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const auto x = b.getSample (ch, i);
            std::uint32_t bits;
            std::memcpy (&bits, &x, sizeof (bits));

            for (int byte = 0; byte < 4; ++byte)
            {
                hash ^= (bits >> (8 * byte)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    }

    return hash;
}

std::string hex (std::uint64_t hash)
{
    char text[32];
    std::snprintf (text, sizeof (text), "0x%016" PRIx64, hash);
    return text;
}

const StoredRender* storedRender (const std::string& name)
{
    for (const auto& row : goldenRenders)
        if (name == row.name)
            return &row;

    return nullptr;
}

[[maybe_unused]] bool withinRelative (double a, double b, double tolerance)
{
    return std::abs (a - b) <= tolerance * std::fmax (std::abs (a), std::abs (b));
}

class GoldenRender : public ::testing::TestWithParam<Config> {};

TEST_P (GoldenRender, MatchesTheStoredRender)
{
    const auto& c = GetParam();
    const auto name = nameOf (c);
    const auto output = render (c);

    ASSERT_EQ (firstNonFinite (output), -1) << describe (c);

    const auto hash = fnv1a (output);
    const auto e = energy (output);
    const auto pk = (double) peak (output);

    if (const auto* folder = std::getenv ("ORVAMO_GOLDEN_DUMP"); folder != nullptr && *folder != 0)
    {
        const auto file = juce::File (folder).getChildFile (name + ".f32");
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk() && stream.setPosition (0) && stream.truncate().wasOk()) << file.getFullPathName();

        for (int ch = 0; ch < output.getNumChannels(); ++ch)
            stream.write (output.getReadPointer (ch), sizeof (float) * (size_t) output.getNumSamples());
    }

    if (const auto* path = std::getenv ("ORVAMO_GOLDEN_WRITE"); path != nullptr && *path != 0)
    {
        char row[512];
        std::snprintf (row, sizeof (row), "    { \"%s\", 0x%016" PRIx64 "ull, %.17g, %.9g },\n", name.c_str(), hash, e, pk);

        auto* file = std::fopen (path, "a");
        ASSERT_NE (file, nullptr) << path;
        std::fputs (row, file);
        std::fclose (file);
        return;
    }

    const auto* stored = storedRender (name);
    ASSERT_NE (stored, nullptr) << "no stored render named " << name << " (" << describe (c) << "); render: hash "
                                << hex (hash) << ", energy " << e << ", peak " << pk;

    std::ostringstream report;
    report.precision (17);
    report << describe (c) << "\n  render: hash " << hex (hash) << ", energy " << e << ", peak " << pk
           << "\n  stored: hash " << hex (stored->hash) << ", energy " << stored->energy << ", peak " << stored->peak;

#if ORVAMO_GOLDEN_EXACT
    EXPECT_TRUE (hash == stored->hash) << report.str();
#else
    EXPECT_TRUE (withinRelative (e, stored->energy, 1e-4) && withinRelative (pk, stored->peak, 1e-4)) << report.str();
#endif
}

INSTANTIATE_TEST_SUITE_P (Configurations, GoldenRender, ::testing::ValuesIn (configs),
                          [] (const ::testing::TestParamInfo<Config>& row) { return nameOf (row.param); });

// The table and the configurations name each other one to one, so a renamed or dropped
// configuration cannot leave a row that nothing checks.
TEST (GoldenRenderTable, HasOneRowPerConfiguration)
{
    if (const auto* path = std::getenv ("ORVAMO_GOLDEN_WRITE"); path != nullptr && *path != 0)
        GTEST_SKIP() << "writing rows to " << path;

    std::set<std::string> names;

    for (const auto& c : configs)
    {
        EXPECT_TRUE (names.insert (nameOf (c)).second) << "two configurations named " << nameOf (c);
        EXPECT_NE (storedRender (nameOf (c)), nullptr) << nameOf (c);
    }

    std::set<std::string> rows;

    for (const auto& row : goldenRenders)
    {
        EXPECT_TRUE (rows.insert (row.name).second) << "two rows named " << row.name;
        EXPECT_EQ (names.count (row.name), 1u) << "row without a configuration: " << row.name;
    }
}
} // namespace
