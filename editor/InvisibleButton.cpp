#include "editor/InvisibleButton.h"

InvisibleButton::InvisibleButton()
    : TextButton_Velmarind (juce::String())
{
}

InvisibleButton::~InvisibleButton() = default;

// Replaces juce::Button's painting, so neither paintButton nor the look and feel ever runs.
void InvisibleButton::paint (juce::Graphics&) {}
