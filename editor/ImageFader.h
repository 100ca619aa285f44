#pragma once

#include "editor/SliderVelmarind.h"

// A linear fader drawn as a handle image that travels along the control:
// bottom to top when vertical, left to right when horizontal.
class ImageFader : public SliderVelmarind
{
public:
    explicit ImageFader (bool vertical);
    ~ImageFader() override;

    void paint (juce::Graphics& g) override;

    void setHandleImage (const juce::Image& image);

private:
    juce::Image handle;

public:
    // Size factor of the handle; set before the bounds.
    float handleScale = 0.5f;

private:
    int imageHeight = 0;
    int imageWidth = 0;
    bool isVertical;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageFader)
};
