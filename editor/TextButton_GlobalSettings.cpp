/*
 * Sets up the settings panel's push button with the same colours in its on and off states, so a
 * toggled button would look no different.
 */
#include "editor/TextButton_GlobalSettings.h"

TextButton_GlobalSettings::TextButton_GlobalSettings (const juce::String& buttonText)
    : juce::TextButton (juce::String())
{
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xffcfcfcf));
    setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffcfcfcf));
    setColour (juce::TextButton::textColourOffId, juce::Colours::black);
    setColour (juce::TextButton::textColourOnId, juce::Colours::black);
    // Sets the visible text only; the component name stays empty.
    setButtonText (buttonText);
    setWantsKeyboardFocus (false);
}

TextButton_GlobalSettings::~TextButton_GlobalSettings() = default;
