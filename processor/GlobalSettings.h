#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// Editor preferences shared by every plug-in instance of the process.
struct GlobalSettings
{
    std::atomic<bool> showEditValues { true };
    std::atomic<bool> faderSnapsToMousePosition { false };
};

// The per-user settings file: <user application data>/Velmarind/ORVAmo/settings.xml.
juce::File getGlobalSettingsFile();

// Root element name and attribute names of the settings file.
namespace GlobalSettingsXml
{
    inline constexpr const char* rootTag = "VelmarindORVAmoSettings";
    inline constexpr const char* showEditValues = "showEditValues";
    inline constexpr const char* faderSnapsToMousePosition = "faderSnapsToMousePosition";
}
