/*
 * Applies the settings panel's text colour and keeps clicks from moving keyboard focus to the
 * toggle.
 */
#include "editor/ToggleButton_GlobalSettings.h"

ToggleButton_GlobalSettings::ToggleButton_GlobalSettings (const juce::String& buttonText)
    : juce::ToggleButton (buttonText)
{
    setColour (juce::ToggleButton::textColourId, juce::Colour (0xffcfcfcf));
    setWantsKeyboardFocus (false);
}

ToggleButton_GlobalSettings::~ToggleButton_GlobalSettings() = default;
