#include "processor/Processor.h"
#include "processor/XmlSafety.h"

#include <cmath>

namespace
{
    // The blob format of juce::AudioProcessor::copyXmlToBinary: magic, length, UTF-8 text.
    constexpr juce::uint32 blobMagic = 0x21324356;

    // The text of a blob as JUCE's getXmlFromBinary reads it, or nothing when the header is not ours.
    juce::String blobText (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != blobMagic)
            return {};

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return {};

        return juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length));
    }
}

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();

    // A parameter that holds a host's NaN keeps it, and shows it, but the engine plays on with the
    // value the mapping last read: that value is saved in its place, so a reload sounds as this
    // session does (a NaN saved would load as the default). The copy is checked too, since a host
    // may set a new value after it was taken; a loaded "inf", which the parameter clamped, stays.
    // Only each value itself needs to be whole, so relaxed reads do.
    for (auto child : state)
    {
        const auto index = paramIDs.indexOf (child.getProperty ("id").toString());
        const auto* value = child.getPropertyPointer ("value");

        if (index >= 0 && value != nullptr
            && (! std::isfinite (rawValues[(size_t) index]->load()) || std::isnan ((double) *value)))
            child.setProperty ("value", (double) mappedValues[(size_t) index].load (std::memory_order_relaxed), nullptr);
    }

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    // Copies the text and parses it into a new element tree (allocates); hostile text that could
    // overflow the stack inside JUCE's recursive reader is refused before parsing.
    const auto xml = XmlSafety::parse (blobText (data, sizeInBytes));

    if (xml == nullptr)
        return;

    // Builds the new tree (allocates).
    auto state = juce::ValueTree::fromXml (*xml);

    // A parameter's value that reads as NaN would pass its range's clamping unchanged; it loads the
    // default, as a missing value does. Children of no parameter are kept as they came.
    for (auto child : state)
        if (paramIDs.contains (child.getProperty ("id").toString()))
            if (const auto* value = child.getPropertyPointer ("value"))
                if (std::isnan ((double) *value))
                    child.removeProperty ("value", nullptr);

    parameters.replaceState (state);
    parametersChanged = true;
}
