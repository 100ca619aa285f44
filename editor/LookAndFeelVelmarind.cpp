/*
 * Draws buttons, toggles, combo boxes, labels and slider text boxes in one style of rounded pills
 * and round tick marks. setTextColours fills the colour table that the drawing methods and JUCE's
 * own look-ups read, and the constructor runs it once with default colours, so an object works as
 * built. fontHeight is the shared text size, read each time a font is asked for. Slider text boxes
 * differ: createSliderTextBox copies colours into the label when it is made, so both colours
 * should be set before the sliders are built.
 */
#include "editor/LookAndFeelVelmarind.h"

LookAndFeelVelmarind::LookAndFeelVelmarind()
    : primaryTextColour (juce::Colours::transparentBlack)
{
    // Fills the whole table and replaces the transparent placeholder; a later call with other
    // colours overwrites the same rows.
    setTextColours (juce::Colour (0xffe1dcce), juce::Colours::white);
}

LookAndFeelVelmarind::~LookAndFeelVelmarind() = default;

void LookAndFeelVelmarind::setTextColours (juce::Colour text, juce::Colour primary)
{
    // Rows that repeat another colour read it back from this table, so they follow it.
    setColour (juce::TextButton::buttonColourId, juce::Colours::black.withAlpha ((juce::uint8) 0));
    // Has to precede the rows that look it up: findColour returns the value held at that moment,
    // so changing this row alone later does not update the copies.
    setColour (juce::Label::textColourId, text);
    setColour (juce::TextButton::textColourOnId, findColour (juce::Label::textColourId));
    setColour (juce::TextButton::textColourOffId, findColour (juce::Label::textColourId));
    setColour (juce::ComboBox::textColourId, findColour (juce::Label::textColourId));
    setColour (juce::ComboBox::backgroundColourId, findColour (juce::TextButton::buttonColourId));
    setColour (juce::PopupMenu::headerTextColourId, juce::Colours::black);
    setColour (juce::PopupMenu::textColourId, juce::Colours::black);
    setColour (juce::PopupMenu::backgroundColourId, findColour (juce::Label::textColourId));
    // A highlighted menu row swaps the normal pair: black behind, with the text in the label
    // colour.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, findColour (juce::PopupMenu::textColourId));
    setColour (juce::PopupMenu::highlightedTextColourId, findColour (juce::PopupMenu::backgroundColourId));
    setColour (juce::Slider::textBoxTextColourId, findColour (juce::Label::textColourId));
    // Alpha 0x1a is 26 of 255, a black tint of about 10 %.
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 0x1a));
    setColour (juce::TextEditor::textColourId, juce::Colours::black);

    // Kept outside the table; createSliderTextBox reads it when it makes a box, so existing boxes
    // keep the colour they were given.
    primaryTextColour = primary;
}

void LookAndFeelVelmarind::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                 const juce::Colour& backgroundColour,
                                                 bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // A button that is toggled on is drawn 1 px smaller on each side.
    const auto inset = button.getToggleState() ? 3.0f : 2.0f;
    const auto area = button.getLocalBounds().toFloat().reduced (inset);

    auto colour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                  .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f);

    // contrasting() lays black or white over the colour at the given strength, so even the fully
    // transparent default fill becomes a faint pill under the mouse and a stronger one when
    // pressed. Pressed wins when both flags are set.
    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        colour = colour.contrasting (shouldDrawButtonAsDown ? 0.2f : 0.05f);

    g.setColour (colour);
    // A corner radius of half the height turns the rectangle into a pill.
    g.fillRoundedRectangle (area, area.getHeight() * 0.5f);
}

juce::Font LookAndFeelVelmarind::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (fontHeight);
}

void LookAndFeelVelmarind::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                             bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto h = (float) button.getHeight();
    // Low buttons shrink the text but not the tick box. With fontHeight 32, a height of 40 gives
    // 30 px text and a height of 50 gives the full 32, while the box stays 35.2 px wide in both.
    const auto fontSize = juce::jmin (0.75f * h, fontHeight);
    const auto tickWidth = fontHeight * 1.1f;

    drawTickBox (g, button, 4.0f, (h - tickWidth) * 0.5f, tickWidth, tickWidth, button.getToggleState(),
                 button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (fontSize);

    // Has to follow setColour, which would replace the opacity along with the colour.
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // Text starts 10 px right of the tick box's width: at fontHeight 32, 35 + 10 = 45.
    const auto textLeft = juce::roundToInt (tickWidth) + 10;
    g.drawFittedText (button.getButtonText(),
                      juce::Rectangle<int> (textLeft, 0, juce::jmax (0, button.getWidth() - textLeft - 2), button.getHeight()),
                      juce::Justification::centredLeft, 10);
}

// The mark is a ring, with a dot inside when ticked; the unnamed state flags play no part. For a
// 35.2 px box the ring measures 27.2 px and the dot 19.2 px, and jmax keeps tiny boxes from giving
// negative sizes.
void LookAndFeelVelmarind::drawTickBox (juce::Graphics& g, juce::Component& component,
                                        float x, float y, float w, float h,
                                        bool ticked, bool, bool, bool)
{
    g.setColour (component.findColour (juce::ToggleButton::textColourId));
    g.drawEllipse ({ x + 4.0f, y + 4.0f, juce::jmax (0.0f, w - 8.0f), juce::jmax (0.0f, h - 8.0f) }, 2.0f);

    if (ticked)
        g.fillEllipse ({ x + 8.0f, y + 8.0f, juce::jmax (0.0f, w - 16.0f), juce::jmax (0.0f, h - 16.0f) });
}

juce::Font LookAndFeelVelmarind::getPopupMenuFont()
{
    return juce::Font (fontHeight);
}

void LookAndFeelVelmarind::drawComboBox (juce::Graphics& g, int, int, bool, int, int, int, int, juce::ComboBox& box)
{
    // Looked up in this look and feel, not in the box, so a background set on one combo box has no
    // effect here. The table's own value has alpha 0, which leaves the pill invisible until
    // another colour is set.
    const auto colour = findColour (juce::ComboBox::backgroundColourId)
                            .withMultipliedSaturation (box.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                            .withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.5f);

    const juce::Rectangle<float> area (2.0f, 2.0f,
                                       (float) juce::jmax (0, box.getWidth() - 4),
                                       (float) juce::jmax (0, box.getHeight() - 4));
    g.setColour (colour);
    g.fillRoundedRectangle (area, area.getHeight() * 0.5f);
}

juce::Font LookAndFeelVelmarind::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (fontHeight);
}

void LookAndFeelVelmarind::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // drawComboBox paints no arrow, so the text may use the full width.
    label.setBounds (0, 0, box.getWidth(), box.getHeight());
}

void LookAndFeelVelmarind::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Only editable labels get the pill; others are drawn as bare text.
    if (label.isEditable())
    {
        g.setColour (label.findColour (juce::Label::backgroundColourId));
        g.fillRoundedRectangle (label.getLocalBounds().toFloat(), (float) label.getHeight() * 0.5f);
    }

    // While editing, the label's text editor draws the text.
    if (label.isBeingEdited())
        return;

    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
    const auto font = getLabelFont (label);

    g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
    g.setFont (font);

    const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    // Allows as many lines as fit, and at least one: a 60 px area with a 26 px font gives 2.
    g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                      juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
}

juce::Font LookAndFeelVelmarind::getLabelFont (juce::Label&)
{
    return juce::Font (fontHeight);
}

juce::Label* LookAndFeelVelmarind::createSliderTextBox (juce::Slider& slider)
{
    auto* label = juce::LookAndFeel_V2::createSliderTextBox (slider);

    if (slider.getSliderStyle() == juce::Slider::LinearBarVertical)
    {
        // In this style the text lies over the bar itself, so it gets no background of its own.
        label->setColour (juce::Label::textColourId, findColour (juce::Label::textColourId));
        label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    }
    else
    {
        label->setColour (juce::Label::textColourId, primaryTextColour);
        // Alpha 0x40 is 64 of 255, about 25 %; drawLabel fills the pill with it when the box is
        // editable.
        label->setColour (juce::Label::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 0x40));
    }

    // While one types, the box keeps its pill: the text editor over it is see-through, has no
    // outline and sets the text as the box shows it.
    for (const int id : { (int) juce::TextEditor::backgroundColourId, (int) juce::TextEditor::outlineColourId,
                          (int) juce::TextEditor::focusedOutlineColourId, (int) juce::Label::backgroundWhenEditingColourId,
                          (int) juce::Label::outlineWhenEditingColourId })
        label->setColour (id, juce::Colours::transparentBlack);

    // Read back from the label, so it must come after the branches above, whichever one set the
    // colour.
    label->setColour (juce::Label::textWhenEditingColourId, label->findColour (juce::Label::textColourId));
    // The raw pointer is sound because the label itself holds this callback. The editor exists
    // only during editing, so its justification is set each time it opens.
    label->onEditorShow = [label]
    {
        if (auto* editor = label->getCurrentTextEditor())
            editor->setJustification (label->getJustificationType());
    };

    return label;
}

juce::Font LookAndFeelVelmarind::getSliderPopupFont (juce::Slider&)
{
    return juce::Font (fontHeight, juce::Font::bold);
}
