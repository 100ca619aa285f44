#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in's look and feel: one font height for every font, one text colour for every
// text-bearing widget, pill-shaped buttons, combo boxes and editable labels without outlines,
// and a circular tick box for toggle buttons.
class LookAndFeelVelmarind : public juce::LookAndFeel_V4
{
public:
    LookAndFeelVelmarind();
    ~LookAndFeelVelmarind() override;

    // Recolours the text-bearing widgets from one text colour; primary is the value boxes' text colour.
    void setTextColours (juce::Colour text, juce::Colour primary);

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getPopupMenuFont() override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
    juce::Font getLabelFont (juce::Label& label) override;
    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    juce::Font getSliderPopupFont (juce::Slider& slider) override;

    // Height of every font handed out; also sizes the toggle buttons' tick box.
    float fontHeight = 37.0f;

    // Text colour of slider value boxes.
    juce::Colour primaryTextColour;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelVelmarind)
};
