#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A toggling text button that never takes keyboard focus.
class TextButton_Velmarind : public juce::TextButton
{
public:
    explicit TextButton_Velmarind (const juce::String& buttonText);
    ~TextButton_Velmarind() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextButton_Velmarind)
};
