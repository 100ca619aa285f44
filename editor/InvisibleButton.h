#pragma once

#include "editor/TextButton_Velmarind.h"

// A transparent click area: it draws nothing, yet takes clicks over its whole bounds.
class InvisibleButton : public TextButton_Velmarind
{
public:
    InvisibleButton();
    ~InvisibleButton() override;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InvisibleButton)
};
