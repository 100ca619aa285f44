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

void ImageFader::paint (juce::Graphics& g)
{
    const auto proportion = getValueProportion();

    if (! isEnabled())
        g.setOpacity (0.333f);

    if (! handle.isValid() || imageWidth <= 0 || imageHeight <= 0)
        return;

    const auto w = getWidth();
    const auto h = getHeight();

    if (isVertical)
    {
        // Drawn at its unscaled height while the travel is shortened by the scaled one.
        const auto handleHeight = imageHeight * w / imageWidth;
        const auto travel = (float) h - (float) handleHeight * handleScale;
        const auto y = (int) ((double) travel - proportion * (double) travel);
        g.drawImage (handle, 0, y, w, handleHeight, 0, 0, imageWidth, imageHeight);
    }
    else
    {
        const auto scaledWidth = (float) (imageWidth * h / imageHeight) * handleScale;
        const auto x = (int) (proportion * ((double) w - (double) scaledWidth));
        g.drawImage (handle, x, 0, (int) scaledWidth, (int) ((float) h * handleScale), 0, 0, imageWidth, imageHeight);
    }
}
