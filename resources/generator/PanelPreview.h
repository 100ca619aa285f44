#pragma once

#include <juce_graphics/juce_graphics.h>

// Composes the artwork the way the editor shows it, to judge the images together: the panel with
// its controls at chosen values, and the same panel with the settings overlay open.
namespace PanelPreview
{
    struct Images
    {
        juce::Image background, settingsBackground, settingsLogo, decayHandle, characterHandle,
                    knobStrip, inputNormal, inputDown, modulationNormal, modulationDown,
                    onNormal, onDown;
    };

    juce::Image panel (const Images& images);
    juce::Image settings (const Images& images);

    // The moving parts at twice their size: knob frames across the sweep, both handles, and each
    // button off and lit.
    juce::Image controls (const Images& images);
}
