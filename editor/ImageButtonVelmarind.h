#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A toggling image button; its owner supplies the normal and down images through setImages.
class ImageButtonVelmarind : public juce::ImageButton
{
public:
    ImageButtonVelmarind();
    ~ImageButtonVelmarind() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageButtonVelmarind)
};
