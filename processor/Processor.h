#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "engine/Engine.h"
#include "processor/GlobalSettings.h"

#include <array>
#include <atomic>
#include <memory>

class Processor : public juce::AudioProcessor
{
public:
    Processor();
    ~Processor() override;

    const juce::String getName() const override;

    // Sizes the engine for the host's rate and block size; allocates.
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState::ParameterLayout createParameters();

    // Reads the per-user settings file into the shared settings (blocking file input).
    juce::SharedResourcePointer<GlobalSettings> loadGlobalSettings();

    // Maps the seven parameters onto the engine; audio thread, only when a raw value moved or
    // parametersChanged is set (by prepare, reset and a state load).
    void updateEngineParameters();

    // The tail reported wherever the reverb runs (none where the input passes). Covers what the
    // longest setting (20 s of decay after 250 ms of pre-delay) rings for at every such rate: an
    // impulse falls 60 dB below its peak within 16.2 s at the worst rate measured.
    static constexpr double tailSeconds = 20.0;

    // What prepareToPlay assumes of a host that announces no block size.
    static constexpr int defaultBlockSize = 512;

    // The lowest host rate the reverb runs at; below it the engine is not prepared and every block
    // passes as the bypass passes it.
    // The engine's fixed corners crowd the Nyquist frequency there (the output's 300 Hz low shelf
    // meets it at 600 Hz); it measured sound down to 625 Hz.
    static constexpr double lowestSampleRate = 1000.0;

    // The highest host rate the reverb runs at; above it the engine is not prepared and every block
    // passes as below the lowest rate.
    // An impulse's peak falls with the rate while the float noise floor of the wet path stays where
    // it is: from about 827 kHz an impulse at the longest setting no longer falls 60 dB below its
    // peak within the reported tail. It measured sound at every rate tried up to 822 kHz.
    static constexpr double highestSampleRate = 800000.0;

    juce::StringArray paramIDs;
    juce::AudioProcessorValueTreeState parameters;
    juce::SharedResourcePointer<GlobalSettings> globalSettings;
    bool bypassed = false;
    std::atomic<bool> parametersChanged { true };
    std::unique_ptr<Engine> engine;

private:
    // True when some finite raw value differs, bit for bit, from the one the last mapping read: hosts set
    // values on the audio thread right before a block, long before the tree's flush timer sees them.
    // It is the only trigger a change needs: the flush timer runs by the wall clock, and a mapping
    // it asked for would step a size glide and restart the modulation, so renders would depend on
    // how fast the host runs; every write to the tree reaches the raw values at once anyway.
    bool rawValuesMoved() const noexcept;
    static juce::uint32 bitsOf (float value) noexcept;

    // The parameters' raw values in paramIDs order, and what the last mapping read of each. A host
    // can send a NaN (JUCE's range clamp lets it through); such a value counts as no change, and the
    // mapping goes on with the last finite value it read, the default before the first. A state save
    // reads the record on its own thread, to store that value in place of a NaN, so it is atomic.
    std::array<std::atomic<float>*, 7> rawValues {};
    std::array<std::atomic<float>, 7> mappedValues {};

    // What the last prepareToPlay announced; longer blocks are processed in slices of this size.
    int preparedBlockSize = 0;
    int preparedChannels = 0;
    bool rateSupported = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};
