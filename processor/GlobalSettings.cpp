#include "processor/GlobalSettings.h"
#include "processor/Processor.h"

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
        juce::XmlDocument document (file);

        if (auto element = document.getDocumentElement())
        {
            globalSettings->showEditValues = element->getBoolAttribute (GlobalSettingsXml::showEditValues, false);
            globalSettings->faderSnapsToMousePosition = element->getBoolAttribute (GlobalSettingsXml::faderSnapsToMousePosition, false);
        }
    }

    return {};
}
