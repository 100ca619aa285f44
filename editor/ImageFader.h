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

    // With snapping on, a click or drag puts the handle's index line under the pointer: the
    // pointer is mapped through the geometry that paints the handle.
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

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

    // The drawn handle's size along the travel axis, and the distance its start moves over.
    struct Travel { int handleLength; double length; };

    bool hasHandle() const;
    Travel getTravel() const;
    double getProportionUnderPointer (juce::Point<float> pointer) const;
    juce::MouseEvent withHandleUnderPointer (const juce::MouseEvent& e) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageFader)
};
