#include "editor/ImageFader.h"

ImageFader::ImageFader (bool vertical)
    : isVertical (vertical)
{
    setSliderStyle (vertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal);
}

ImageFader::~ImageFader() = default;

void ImageFader::setHandleImage (const juce::Image& image)
{
    handle = image;
    imageHeight = image.getHeight();
    imageWidth = image.getWidth();
    repaint();
}

bool ImageFader::hasHandle() const
{
    return handle.isValid() && imageWidth > 0 && imageHeight > 0;
}

ImageFader::Travel ImageFader::getTravel() const
{
    const auto w = getWidth();
    const auto h = getHeight();

    if (isVertical)
    {
        // Drawn at its unscaled height while the travel is shortened by the scaled one.
        const auto handleHeight = imageHeight * w / imageWidth;
        const auto travel = (float) h - (float) handleHeight * handleScale;
        return { handleHeight, (double) travel };
    }

    const auto scaledWidth = (float) (imageWidth * h / imageHeight) * handleScale;
    return { (int) scaledWidth, (double) w - (double) scaledWidth };
}

void ImageFader::paint (juce::Graphics& g)
{
    const auto proportion = getValueProportion();

    if (! isEnabled())
        g.setOpacity (0.333f);

    if (! hasHandle())
        return;

    const auto travel = getTravel();

    if (isVertical)
    {
        const auto y = (int) (travel.length - proportion * travel.length);
        g.drawImage (handle, 0, y, getWidth(), travel.handleLength, 0, 0, imageWidth, imageHeight);
    }
    else
    {
        const auto x = (int) (proportion * travel.length);
        g.drawImage (handle, x, 0, travel.handleLength, (int) ((float) getHeight() * handleScale),
                     0, 0, imageWidth, imageHeight);
    }
}

double ImageFader::getProportionUnderPointer (juce::Point<float> pointer) const
{
    const auto travel = getTravel();

    // The handle's index line runs through its middle. Its drawn position is a whole pixel, so
    // aim at the middle of the proportions that draw the line on the pointer's pixel.
    const auto start = (double) (isVertical ? pointer.y : pointer.x) - (double) travel.handleLength * 0.5 + 0.5;
    const auto proportion = start / travel.length;
    return juce::jlimit (0.0, 1.0, isVertical ? 1.0 - proportion : proportion);
}

juce::MouseEvent ImageFader::withHandleUnderPointer (const juce::MouseEvent& e) const
{
    // juce::Slider maps the pointer over its own, shorter slider area, and only in its absolute
    // (snapping) mode; velocity and relative drags keep the pointer as it is.
    const auto dragsByVelocity = getVelocityBasedMode()
                              != (getVelocityModeIsSwappable() && e.mods.testFlags (juce::ModifierKeys::ctrlAltCommandModifiers));

    if (! getSliderSnapsToMousePosition() || dragsByVelocity || ! hasHandle()
        || getTravel().length <= 0.0 || getMaximum() <= getMinimum())
        return e;

    // Hand the slider the point of its own area that stands for the value under the pointer.
    const auto position = getPositionOfValue (getValueForProportion (getProportionUnderPointer (e.position)));
    return e.withNewPosition (isVertical ? juce::Point<float> (e.position.x, position)
                                         : juce::Point<float> (position, e.position.y));
}

void ImageFader::mouseDown (const juce::MouseEvent& e)
{
    SliderVelmarind::mouseDown (withHandleUnderPointer (e));
}

void ImageFader::mouseDrag (const juce::MouseEvent& e)
{
    SliderVelmarind::mouseDrag (withHandleUnderPointer (e));
}
