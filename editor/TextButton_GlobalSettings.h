#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A light grey pill with black text, used by the settings panel.
class TextButton_GlobalSettings : public juce::TextButton
{
public:
    explicit TextButton_GlobalSettings (const juce::String& buttonText);
    ~TextButton_GlobalSettings() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextButton_GlobalSettings)
};
