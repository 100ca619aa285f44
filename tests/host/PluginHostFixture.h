#pragma once

#include <JuceHeader.h>

#include <memory>

// Loads the built ORVAmo bundles through JUCE's own plug-in hosting, the way a host would.
namespace PluginHost
{
    enum class Format { vst3, lv2 };

    const char* name (Format format);

    // The built bundle's plug-in instance, prepared for nothing yet; null with a message on failure.
    std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate, int blockSize, juce::String& error);

    // The hosted parameter whose name is the given display name, or null.
    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name);

    // Sets a hosted parameter to a plain value through its own text conversion of the normalised range.
    void setNormalised (juce::AudioProcessorParameter& parameter, float normalised);

    // Runs one block of the given input through the instance and returns the output.
    juce::AudioBuffer<float> process (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input);
}
