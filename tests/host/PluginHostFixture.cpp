/*
 * Creates plug-in instances from the built bundles and wraps the steps a host repeats on them.
 * Loading goes from format to identifier, then to a description and to the instance; a failure
 * gives null and a message. The other functions act on the instance or parameter passed in, and
 * nothing is stored between calls.
 */
#include "host/PluginHostFixture.h"

namespace PluginHost
{
const char* name (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate, int blockSize, juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> types;
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat;
    juce::String identifier;

    if (format == Format::vst3)
    {
        pluginFormat = std::make_unique<juce::VST3PluginFormat>();
        identifier = ORVAMO_VST3_BUNDLE;
    }
    else
    {
        pluginFormat = std::make_unique<juce::LV2PluginFormat>();
        // LV2 names a plug-in by URI and not by path, so the folder around the bundle is searched
        // first and the URI has to turn up there.
        const auto bundleFolder = juce::File (ORVAMO_LV2_BUNDLE).getParentDirectory();
        const auto found = pluginFormat->searchPathsForPlugins (juce::FileSearchPath (bundleFolder.getFullPathName()), true, false);

        if (! found.contains (ORVAMO_LV2_URI))
        {
            error = "LV2 URI not found in " + bundleFolder.getFullPathName() + ": " + found.joinIntoString (", ");
            return {};
        }

        identifier = ORVAMO_LV2_URI;
    }

    pluginFormat->findAllTypesForFile (types, identifier);

    if (types.isEmpty())
    {
        error = juce::String ("no plug-in found at ") + identifier;
        return {};
    }

    juce::AudioPluginFormatManager manager;
    // The manager takes ownership of the format, hence the release().
    manager.addFormat (pluginFormat.release());
    return manager.createPluginInstance (*types[0], sampleRate, blockSize, error);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (1024) == name)
            return parameter;

    return nullptr;
}

void setNormalised (juce::AudioProcessorParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

juce::AudioBuffer<float> process (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input)
{
    // processBlock() works in place, so the buffer needs the larger of the two channel counts: 2
    // for mono into stereo. Channels without input stay silent, and surplus input channels are
    // left out.
    const auto channels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, input.getNumSamples());
    buffer.clear();

    for (int ch = 0; ch < juce::jmin (channels, input.getNumChannels()); ++ch)
        buffer.copyFrom (ch, 0, input, ch, 0, input.getNumSamples());

    juce::MidiBuffer midi;
    instance.processBlock (buffer, midi);
    return buffer;
}
} // namespace PluginHost
