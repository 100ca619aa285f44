#pragma once

#include <juce_graphics/juce_graphics.h>

// The still artwork: the main panel's background with its names and scales, the settings
// panel's background and the logo.
namespace PanelArt
{
    juce::Image mainBackground();
    juce::Image settingsBackground();
    juce::Image settingsLogo();
}
