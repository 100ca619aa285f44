#pragma once

#include <juce_graphics/juce_graphics.h>

// The artwork of the panel's moving parts: knob filmstrips, fader handles and the three buttons
// in their off and lit states.
namespace ControlArt
{
    // 145 frames of 154 x 154 stacked top to bottom; frame 0 shows the minimum.
    juce::Image knobFilmstrip();

    // One knob frame at a proportion of its travel, for previews.
    void paintKnobFrame (juce::Graphics& g, double proportion);

    juce::Image decayHandle();
    juce::Image characterHandle();

    juce::Image inputButton (bool lit);
    juce::Image modulationButton (bool lit);
    juce::Image onButton (bool lit);
}
