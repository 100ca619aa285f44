#pragma once

#include "editor/SliderVelmarind.h"

// A rotary knob drawn as one frame of a vertical strip of pre-rendered frames
// (frame 0 at the minimum, the last frame at the maximum).
class FilmstripSlider : public SliderVelmarind
{
public:
    FilmstripSlider();
    ~FilmstripSlider() override;

    void paint (juce::Graphics& g) override;

    void setFilmstrip (const juce::Image& image, int frames);

    // Drawn whole over the frame, into the same area; empty by default.
    void setOverlay (const juce::Image& image);

    // The frame chosen by the last paint.
    int getCurrentFrame() const noexcept { return currentFrame; }

private:
    juce::Image filmstrip;
    juce::Image overlay;

public:
    // Fraction of the width left free around the frame, half on each side; set before the bounds.
    float margin = 0.11f;

private:
    int numFrames = 144;
    int frameWidth = 0;
    int frameHeight = 0;
    int currentFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmstripSlider)
};
