/*
 * Adds reset gestures, a fine wheel step and range conversions to the JUCE slider. The conversions
 * rebuild the range from the slider's current limits, interval and skew on each call, so they
 * follow any later change to these.
 */
#include "editor/SliderVelmarind.h"

SliderVelmarind::SliderVelmarind()
    : juce::Slider (juce::String())
{
    setBufferedToImage (true);
    setWantsKeyboardFocus (false);
    setSliderSnapsToMousePosition (true);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 180, 80);
}

SliderVelmarind::~SliderVelmarind() = default;

void SliderVelmarind::setDefaultValue (double value)
{
    defaultValue = value;
    setDoubleClickReturnValue (true, value, juce::ModifierKeys::altModifier);
}

void SliderVelmarind::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown() || e.getNumberOfClicks() >= 2)
    {
        // Returns before the base class sees the press; listeners are told asynchronously, after
        // this handler.
        setValue (defaultValue, juce::sendNotificationAsync);
        return;
    }

    juce::Slider::mouseDown (e);
}

void SliderVelmarind::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    auto finerWheel = wheel;

    if (e.mods.isShiftDown())
    {
        // With shift held macOS turns a vertical wheel into a horizontal one; the fine step then
        // applies to the horizontal motion it reports.
        if (finerWheel.deltaY == 0.0f)
            finerWheel.deltaX *= 0.1f;
        else
            finerWheel.deltaY *= 0.1f;
    }

    juce::Slider::mouseWheelMove (e, finerWheel);
}

juce::NormalisableRange<double> SliderVelmarind::getProportionRange() const
{
    return { getMinimum(), getMaximum(), getInterval(), getSkewFactor() };
}

// With a range of 0 to 10 and skew 0.5, value 2.5 gives 0.25 to the power 0.5, which is 0.5.
double SliderVelmarind::getValueProportion() const
{
    return getProportionRange().convertTo0to1 (getValue());
}

double SliderVelmarind::getValueForProportion (double proportion) const
{
    return getProportionRange().convertFrom0to1 (proportion);
}
