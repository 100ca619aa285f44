#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A toggle with light grey text, used by the settings panel.
class ToggleButton_GlobalSettings : public juce::ToggleButton
{
public:
    explicit ToggleButton_GlobalSettings (const juce::String& buttonText);
    ~ToggleButton_GlobalSettings() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleButton_GlobalSettings)
};
