#include "processor/Processor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <malloc.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

// The cost of the whole processor (mapping, engine, mix) on noise bursts with silences, per host
// rate, input mode, modulation and block size; juce::dsp::Reverb on the same input as a reference;
// and the engine's stages one by one. Each iteration processes one block; the counters give the
// CPU time per second of audio and the real-time factor (seconds of audio per CPU second).
namespace
{
constexpr double inputSeconds = 2.0;

// Noise bursts at about -12 dBFS, 0.3 s on and 0.7 s off, different on each channel.
juce::AudioBuffer<float> realisticInput (double rate)
{
    const auto n = (int) (rate * inputSeconds);
    const auto burst = (int) (rate * 0.3), period = (int) rate;
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> dist (-0.25f, 0.25f);
    juce::AudioBuffer<float> buffer (2, n);

    for (int i = 0; i < n; ++i)
        for (int ch = 0; ch < 2; ++ch)
            buffer.setSample (ch, i, i % period < burst ? dist (rng) : 0.0f);

    return buffer;
}

// Bytes the C allocator has handed out and not taken back, mapped blocks included.
size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void setPlain (Processor& p, const juce::String& id, float value)
{
    auto* param = p.parameters.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
    p.parametersChanged = true;
}

struct Config
{
    double rate;
    bool stereoInput;
    bool modulation;
    int block;
};

// The plug-in as a new instance has it: every parameter at its default (mono input mode, modulation off).
void configureDefaults (Processor& p, const Config& c)
{
    p.prepareToPlay (c.rate, c.block);
}

void configure (Processor& p, const Config& c)
{
    p.prepareToPlay (c.rate, c.block);
    setPlain (p, "DECAY", 0.5f);      // 5 s
    setPlain (p, "PREDELAYMS", 20.0f);
    setPlain (p, "MIX", 30.0f);
    setPlain (p, "CHARACTER", 2.0f);
    setPlain (p, "IN", c.stereoInput ? 1.0f : 0.0f);
    setPlain (p, "USEMODULATION", c.modulation ? 1.0f : 0.0f);
}

// Copies the next block of the looped input into the work buffer.
class InputLoop
{
public:
    InputLoop (double rate, int blockSize) : input (realisticInput (rate)), work (2, blockSize), block (blockSize) {}

    juce::AudioBuffer<float>& next()
    {
        if (position + block > input.getNumSamples())
            position = 0;

        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, input, ch, position, block);

        position += block;
        return work;
    }

    juce::AudioBuffer<float> input, work;
    int block, position = 0;
};

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
}

// The CPU time of the timed loop, taken around it, against the audio it processed.
class AudioCounters
{
public:
    AudioCounters() : start (threadCpuSeconds()) {}

    void finish (benchmark::State& state, double rate, int block) const
    {
        const auto cpu = threadCpuSeconds() - start;
        const auto audioSeconds = (double) state.iterations() * block / rate;
        state.counters["cpu_ms_per_audio_s"] = 1000.0 * cpu / audioSeconds;
        state.counters["rt_factor"] = audioSeconds / cpu;
    }

private:
    double start;
};

void warmUp (Processor& p, InputLoop& loop, double rate)
{
    juce::MidiBuffer midi;

    for (int done = 0; done < (int) rate; done += loop.block)
        p.processBlock (loop.next(), midi);
}

void processorBenchmark (benchmark::State& state, Config c, bool automate, bool defaults)
{
    Processor p;

    if (defaults)
        configureDefaults (p, c);
    else
        configure (p, c);

    InputLoop loop (c.rate, c.block);
    warmUp (p, loop, c.rate);
    juce::MidiBuffer midi;
    auto* decay = p.parameters.getParameter ("DECAY");
    float sweep = 0.0f;
    const AudioCounters counters;

    for (auto _ : state)
    {
        if (automate)
        {
            // A slow sweep of the decay between 2 and 10 s, a new value every block.
            sweep += 0.001f;
            decay->setValueNotifyingHost (0.3333f + 0.3333f * (0.5f + 0.5f * std::sin (sweep)));
            p.parametersChanged = true;
        }

        p.processBlock (loop.next(), midi);
        benchmark::DoNotOptimize (loop.work.getReadPointer (0));
    }

    counters.finish (state, c.rate, c.block);
}

void juceReverbBenchmark (benchmark::State& state, double rate, int block)
{
    juce::dsp::Reverb reverb;
    reverb.prepare ({ rate, (juce::uint32) block, 2 });
    InputLoop loop (rate, block);
    const AudioCounters counters;

    for (auto _ : state)
    {
        juce::dsp::AudioBlock<float> audio (loop.next());
        reverb.process (juce::dsp::ProcessContextReplacing<float> (audio));
        benchmark::DoNotOptimize (loop.work.getReadPointer (0));
    }

    counters.finish (state, rate, block);
}

enum class Stage { converters, sectionB, sectionA, outputShelves, inputGuard, dryMultiplyByZero, dryZeroKeepingSign, preDelayOff };

// One stage of a warmed-up engine, run on what it would be given in the middle of a run.
void stageBenchmark (benchmark::State& state, Config c, Stage stage)
{
    Processor p;
    configure (p, c);
    InputLoop loop (c.rate, c.block);
    warmUp (p, loop, c.rate);

    auto& engine = *p.engine;
    auto& core = *engine.core;
    const auto n = (size_t) c.block;

    // The decimated blocks that the sections receive.
    auto& hostBlock = loop.next();
    juce::dsp::AudioBlock<float> host (hostBlock);
    const auto nB = core.converterB->decimate (host);
    const auto nA = core.converterA->decimate (host);
    juce::AudioBuffer<float> decimatedB (core.converterB->buffer), decimatedA (core.converterA->buffer);
    // As in the processor's block callback: the stages never see denormals there.
    const juce::ScopedNoDenormals noDenormals;
    const AudioCounters counters;

    for (auto _ : state)
    {
        switch (stage)
        {
            case Stage::converters:
            {
                juce::dsp::AudioBlock<float> block (loop.next());
                core.converterB->decimate (block);
                core.converterA->decimate (block);
                core.converterB->interpolate (juce::dsp::AudioBlock<float> (core.outputB).getSubBlock (0, n));
                core.converterA->interpolate (juce::dsp::AudioBlock<float> (core.outputA).getSubBlock (0, n));
                break;
            }
            case Stage::sectionB:
                for (int ch = 0; ch < 2; ++ch)
                    core.converterB->buffer.copyFrom (ch, 0, decimatedB, ch, 0, nB);
                core.sectionB->process (core.converterB->buffer, nB);
                break;
            case Stage::sectionA:
                for (int ch = 0; ch < 2; ++ch)
                    core.converterA->buffer.copyFrom (ch, 0, decimatedA, ch, 0, nA);
                core.sectionA->process (core.converterA->buffer, nA);
                break;
            case Stage::outputShelves:
            {
                juce::dsp::AudioBlock<float> block (loop.next());
                Engine::Shelf::processInSeries (engine.lowFilter, engine.highFilter, block);
                break;
            }
            case Stage::inputGuard:
            {
                auto& block = loop.next();
                for (int ch = 0; ch < 2; ++ch)
                    Engine::silenceUnusable (block.getWritePointer (ch), block.getNumSamples());
                break;
            }
            // The dry path at MIX 100: the vector multiply by the dry gain 0 it ran before, and the
            // sign-keeping zero it runs now.
            case Stage::dryMultiplyByZero:
            {
                auto& block = loop.next();
                for (int ch = 0; ch < 2; ++ch)
                    juce::FloatVectorOperations::multiply (block.getWritePointer (ch), 0.0f, block.getNumSamples());
                break;
            }
            case Stage::dryZeroKeepingSign:
            {
                auto& block = loop.next();
                for (int ch = 0; ch < 2; ++ch)
                    Engine::zeroKeepingSign (block.getWritePointer (ch), block.getNumSamples());
                break;
            }
            // The pre-delay switched off: its line is still written, without reads.
            case Stage::preDelayOff:
            {
                auto& block = loop.next();
                for (int ch = 0; ch < 2; ++ch)
                    engine.preDelay->pushBlockWithoutReading (ch, block.getReadPointer (ch), block.getNumSamples());
                break;
            }
        }

        benchmark::ClobberMemory();
    }

    counters.finish (state, c.rate, c.block);
}

// One run of the parameter mapping with one value moved, as a host's automation runs it at the
// start of every block: the value alternates between two nearby settings, so every run changes it.
// The time per run is the figure (no audio is processed).
void mappingBenchmark (benchmark::State& state, Config c, int movedIndex, float from, float to)
{
    Processor p;
    configure (p, c);
    InputLoop loop (c.rate, c.block);
    warmUp (p, loop, c.rate);

    auto* moved = p.parameters.getParameter (p.paramIDs[movedIndex]);
    const juce::ScopedNoDenormals noDenormals;
    bool flip = false;

    for (auto _ : state)
    {
        flip = ! flip;
        moved->setValueNotifyingHost (flip ? to : from);
        p.updateEngineParameters();
        benchmark::ClobberMemory();
    }
}

// prepareToPlay on a new instance, and the heap it leaves in use (bytes_in_use: what the instance
// holds after prepare beyond what it held before).
void prepareBenchmark (benchmark::State& state, double rate, int block)
{
    double bytes = 0.0;

    for (auto _ : state)
    {
        state.PauseTiming();
        auto p = std::make_unique<Processor>();
        const auto before = heapInUse();
        state.ResumeTiming();

        p->prepareToPlay (rate, block);

        state.PauseTiming();
        bytes = (double) heapInUse() - (double) before;
        p.reset();
        state.ResumeTiming();
    }

    state.counters["bytes_in_use"] = bytes;
}

// Other work on the machine only ever adds time, so over repetitions the minimum is the figure to
// compare (run with --benchmark_repetitions=N).
double minimum (const std::vector<double>& v)
{
    return *std::min_element (v.begin(), v.end());
}

void withStatistics (benchmark::internal::Benchmark* b)
{
    b->ComputeStatistics ("min", minimum);
}

std::string rateName (double rate)
{
    return juce::String (rate / 1000.0, rate == 44100.0 ? 1 : 0).toStdString() + "kHz";
}

void registerAll()
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const int block : { 64, 512 })
        {
            for (const bool stereo : { false, true })
            {
                for (const bool modulation : { false, true })
                {
                    const Config c { rate, stereo, modulation, block };
                    const auto name = "Processor/" + rateName (rate) + (stereo ? "/stereo" : "/mono")
                                      + (modulation ? "/mod_on" : "/mod_off") + "/block" + std::to_string (block);
                    withStatistics (benchmark::RegisterBenchmark (name.c_str(), processorBenchmark, c, false, false));
                }
            }

            const auto reference = "JuceReverb/" + rateName (rate) + "/block" + std::to_string (block);
            withStatistics (benchmark::RegisterBenchmark (reference.c_str(), juceReverbBenchmark, rate, block));
        }
    }

    // At 192 kHz both sections run their converters' designed low-passes, the costliest case.
    for (const bool modulation : { false, true })
    {
        const auto name = std::string ("Processor/192kHz/stereo") + (modulation ? "/mod_on" : "/mod_off") + "/block512";
        withStatistics (benchmark::RegisterBenchmark (name.c_str(), processorBenchmark, Config { 192000.0, true, modulation, 512 },
                                                      false, false));
    }

    withStatistics (benchmark::RegisterBenchmark ("JuceReverb/192kHz/block512", juceReverbBenchmark, 192000.0, 512));

    const auto defaults = std::string ("ProcessorDefaults/48kHz/mono/mod_off/block512");
    withStatistics (benchmark::RegisterBenchmark (defaults.c_str(), processorBenchmark, Config { 48000.0, false, false, 512 }, false, true));

    for (const int block : { 64, 512 })
    {
        const auto name = "ProcessorAutomated/48kHz/stereo/mod_on/block" + std::to_string (block);
        withStatistics (benchmark::RegisterBenchmark (name.c_str(), processorBenchmark, Config { 48000.0, true, true, block }, true, false));
    }

    const std::pair<Stage, const char*> stages[] { { Stage::converters, "converters" }, { Stage::sectionB, "sectionB" },
                                                   { Stage::sectionA, "sectionA" }, { Stage::outputShelves, "outputShelves" },
                                                   { Stage::inputGuard, "inputGuard" },
                                                   { Stage::dryMultiplyByZero, "dryMultiplyByZero" },
                                                   { Stage::dryZeroKeepingSign, "dryZeroKeepingSign" },
                                                   { Stage::preDelayOff, "preDelayOff" } };

    for (const double rate : { 48000.0, 192000.0 })
    {
        const auto name = "Stage/prepare/" + rateName (rate) + "/block512";
        withStatistics (benchmark::RegisterBenchmark (name.c_str(), prepareBenchmark, rate, 512));
    }

    // Normalised values either side of the defaults (DECAY 0.33, CHARACTER 0, MIX 100 %).
    struct MovedValue { const char* name; int index; float from, to; };
    const MovedValue movedValues[] { { "MIX", 2, 0.5f, 0.51f }, { "PREDELAYMS", 1, 0.1f, 0.11f },
                                     { "DECAY", 0, 0.33f, 0.34f }, { "CHARACTER", 4, 0.55f, 0.56f } };

    for (const auto& m : movedValues)
    {
        const auto name = std::string ("Stage/mapping/48kHz/stereo/mod_on/") + m.name;
        withStatistics (benchmark::RegisterBenchmark (name.c_str(), mappingBenchmark, Config { 48000.0, true, true, 512 },
                                                      m.index, m.from, m.to));
    }

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const bool stereo : { false, true })
        {
            for (const auto& [stage, stageName] : stages)
            {
                const auto name = std::string ("Stage/") + stageName + "/" + rateName (rate) + (stereo ? "/stereo" : "/mono")
                                  + "/mod_on/block512";
                withStatistics (benchmark::RegisterBenchmark (name.c_str(), stageBenchmark, Config { rate, stereo, true, 512 }, stage));
            }
        }
    }

    // The converters at high rates, where their low-passes are the narrowest share of the host rate.
    for (const double rate : { 192000.0, 768000.0 })
    {
        const auto name = "Stage/converters/" + rateName (rate) + "/stereo/mod_on/block512";
        withStatistics (benchmark::RegisterBenchmark (name.c_str(), stageBenchmark, Config { rate, true, true, 512 }, Stage::converters));
    }
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    registerAll();
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
