#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A slider that returns to a default value on alt-click or on a multiple click, and whose
// wheel steps are ten times finer while shift is held (vertical wheel, or the horizontal one
// when shift turned the wheel sideways). Only its image-drawing subclasses are used.
class SliderVelmarind : public juce::Slider
{
public:
    SliderVelmarind();
    ~SliderVelmarind() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    // Value, in the slider's own units, restored by alt-click and by double-click.
    void setDefaultValue (double value);

protected:
    // Position of the value in the slider's range and skew, limited to 0..1.
    double getValueProportion() const;

    // The value at a position in the slider's range and skew: the inverse of getValueProportion.
    double getValueForProportion (double proportion) const;

private:
    juce::NormalisableRange<double> getProportionRange() const;

    double defaultValue = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderVelmarind)
};
