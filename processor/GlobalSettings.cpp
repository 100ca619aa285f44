#include "processor/GlobalSettings.h"
#include "processor/Processor.h"
#include "processor/XmlSafety.h"

juce::File getGlobalSettingsFile()
{
    const auto path = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName()
                      + "/Velmarind/" + "ORVAmo" + "/" + "settings.xml";
    return juce::File (path);
}

// Blocking file input: called at construction, when a settings panel is built and after it saves.
juce::SharedResourcePointer<GlobalSettings> Processor::loadGlobalSettings()
{
    const auto file = getGlobalSettingsFile();

    if (file.exists())
    {
        // Reads the whole file and parses it (allocates); the text is checked before JUCE's recursive
        // reader sees it, and parsed from memory so the reader never opens a file the text names.
        if (auto element = XmlSafety::parse (file.loadFileAsString()))
        {
            globalSettings->showEditValues = element->getBoolAttribute (GlobalSettingsXml::showEditValues, false);
            globalSettings->faderSnapsToMousePosition = element->getBoolAttribute (GlobalSettingsXml::faderSnapsToMousePosition, false);
        }
    }

    return {};
}
