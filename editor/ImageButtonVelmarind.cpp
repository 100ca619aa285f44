/*
 * Builds an untitled image button that flips its state on each click and caches its painting.
 */
#include "editor/ImageButtonVelmarind.h"

ImageButtonVelmarind::ImageButtonVelmarind()
    : juce::ImageButton (juce::String())
{
    setBufferedToImage (true);
    setClickingTogglesState (true);
}

ImageButtonVelmarind::~ImageButtonVelmarind() = default;
