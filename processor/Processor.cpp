#include "processor/Processor.h"

#include "editor/Editor.h"

#include <cmath>
#include <cstring>

Processor::Processor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      paramIDs { "DECAY", "PREDELAYMS", "MIX", "IN", "CHARACTER", "USEMODULATION", "ON" },
      parameters (*this, nullptr, juce::Identifier ("VelmarindORVAmo"), createParameters()),
      engine (std::make_unique<Engine>())
{
    for (size_t k = 0; k < rawValues.size(); ++k)
    {
        rawValues[k] = parameters.getRawParameterValue (paramIDs[(int) k]);
        mappedValues[k].store (rawValues[k]->load(), std::memory_order_relaxed);
    }

    loadGlobalSettings();
}

Processor::~Processor() = default;

const juce::String Processor::getName() const
{
    return "ORVAmo";
}

void Processor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    preparedBlockSize = samplesPerBlock > 0 ? samplesPerBlock : defaultBlockSize;
    preparedChannels = getTotalNumOutputChannels();
    rateSupported = sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate;

    // Outside the rates it runs at the engine never runs, so it is neither sized nor designed for them.
    if (rateSupported)
        engine->prepare ({ sampleRate, (juce::uint32) preparedBlockSize, (juce::uint32) preparedChannels });

    parametersChanged = true;
}

void Processor::releaseResources() {}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    // Before any prepare the engine has no buffers: the block stays as the host gave it.
    if (preparedBlockSize <= 0 || preparedChannels <= 0)
        return;

    // Runs ahead of the bypass test below because the mapping is what sets bypassed; otherwise
    // switching back on would never be noticed.
    if (rateSupported && (parametersChanged.load() || rawValuesMoved()))
        updateEngineParameters();

    auto input = getBusBuffer (buffer, true, 0);
    auto output = getBusBuffer (buffer, false, 0);
    const auto numSamples = buffer.getNumSamples();

    const auto* inputBus = getBus (true, 0);
    const auto* outputBus = getBus (false, 0);
    const bool inputIsMono = inputBus != nullptr && inputBus->getNumberOfChannels() == 1;
    const bool outputIsMono = outputBus != nullptr && outputBus->getNumberOfChannels() == 1;

    // Input and output share the host's buffer, so channel 0 already holds the mono signal and
    // only channel 1 needs filling. This comes before the bypass return so that a bypassed block
    // also sounds on both sides.
    if (inputIsMono && ! outputIsMono && numSamples > 0 && output.getNumChannels() > 1)
        output.copyFrom (1, 0, input, 0, 0, numSamples);

    if (bypassed || ! rateSupported)
        return;

    // The engine is sized by prepareToPlay; a host that breaks its own announcement gets the
    // block processed in slices of the prepared size, over no more channels than were prepared.

    juce::dsp::AudioBlock<float> block (output);
    block = block.getSubsetChannelBlock (0, (size_t) juce::jmin ((int) block.getNumChannels(), preparedChannels));

    for (int start = 0; start < numSamples; start += preparedBlockSize)
    {
        // The last slice takes the remainder: 1200 samples prepared for 512 run as 512, 512 and
        // 176.
        const auto length = juce::jmin (preparedBlockSize, numSamples - start);
        engine->process (block.getSubBlock ((size_t) start, (size_t) length));
    }
}

// Where the input passes unchanged nothing rings on after it. Hosts ask once they have set the rate
// (JUCE's VST3 wrapper has no way to say that it changed); before any prepare the rate counts as
// one the reverb runs at.
double Processor::getTailLengthSeconds() const { return rateSupported ? tailSeconds : 0.0; }
bool Processor::acceptsMidi() const { return false; }
bool Processor::producesMidi() const { return false; }
bool Processor::isMidiEffect() const { return false; }

void Processor::reset()
{
    parametersChanged = true;
    engine->reset();
}

juce::AudioProcessorEditor* Processor::createEditor()
{
    return new Editor (*this);
}

bool Processor::hasEditor() const { return true; }

int Processor::getNumPrograms() { return 1; }
int Processor::getCurrentProgram() { return 0; }
void Processor::setCurrentProgram (int) {}
const juce::String Processor::getProgramName (int) { return {}; }
void Processor::changeProgramName (int, const juce::String&) {}

// Stereo into mono is refused, and so is a disabled main bus, since its empty channel set matches
// neither layout.
bool Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (in == mono && out == mono)
        return true;

    if (in == mono && out == stereo)
        return true;

    return in == stereo && out == stereo;
}

// Comparing bits lets a NaN equal itself; compared as floats, it would look moved on every block
// and force a new mapping each time.
juce::uint32 Processor::bitsOf (float value) noexcept
{
    juce::uint32 bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

bool Processor::rawValuesMoved() const noexcept
{
    for (size_t k = 0; k < rawValues.size(); ++k)
        if (const auto value = rawValues[k]->load();
            std::isfinite (value) && bitsOf (value) != bitsOf (mappedValues[k].load (std::memory_order_relaxed)))
            return true;

    return false;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Processor();
}
