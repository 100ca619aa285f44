/*
 * Draws a rotary knob from a strip of images: setFilmstrip stores the strip and works out the size
 * of one frame, and paint turns the slider's value into a frame index and scales that frame into
 * the inset area.
 */
#include "editor/FilmstripSlider.h"

FilmstripSlider::FilmstripSlider()
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setMouseDragSensitivity (600);
}

FilmstripSlider::~FilmstripSlider() = default;

void FilmstripSlider::setFilmstrip (const juce::Image& image, int frames)
{
    filmstrip = image;
    numFrames = frames;
    // A frame count of 0 gives height 0 here, and paint then skips the strip.
    frameHeight = frames > 0 ? image.getHeight() / frames : 0;
    frameWidth = image.getWidth();
    repaint();
}

void FilmstripSlider::setOverlay (const juce::Image& image)
{
    overlay = image;
    repaint();
}

void FilmstripSlider::paint (juce::Graphics& g)
{
    const auto proportion = getValueProportion();
    // Scaling by numFrames - 1 makes proportion 1 land on the last frame: index 143 of 144.
    currentFrame = juce::roundToInt ((double) (numFrames - 1) * proportion);

    if (! isEnabled())
        g.setOpacity (0.333f);

    // Both axes take their inset from the width: 100 px at margin 0.11 gives 5 px a side.
    const auto inset = (int) ((double) margin * 0.5 * (double) getWidth());
    const juce::Rectangle<int> destination (inset, inset,
                                            juce::jmax (0, getWidth() - 2 * inset),
                                            juce::jmax (0, getHeight() - 2 * inset));

    if (filmstrip.isValid() && frameWidth > 0 && frameHeight > 0)
        g.drawImage (filmstrip, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                     0, currentFrame * frameHeight, frameWidth, frameHeight);

    if (overlay.isValid())
        g.drawImage (overlay, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                     0, 0, overlay.getWidth(), overlay.getHeight());
}
