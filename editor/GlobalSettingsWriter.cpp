#include "editor/GlobalSettingsWriter.h"

#include "processor/GlobalSettings.h"

void GlobalSettingsWriter::write (bool showEditValues, bool faderSnapsToMousePosition)
{
    auto file = getGlobalSettingsFile();

    if (! file.exists())
        file.create();

    if (! file.hasWriteAccess())
        file.setReadOnly (false);

    juce::XmlElement settings (GlobalSettingsXml::rootTag);
    settings.setAttribute (GlobalSettingsXml::showEditValues, showEditValues ? 1 : 0);
    settings.setAttribute (GlobalSettingsXml::faderSnapsToMousePosition, faderSnapsToMousePosition ? 1 : 0);

    // JUCE writes a temporary file beside the target and moves it into place, so a reader
    // sees either the old or the new document.
    settings.writeTo (file);
}
