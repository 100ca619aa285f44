/*
 * Checks the colours, fonts and shapes that the editor's custom JUCE look and feel produces, on
 * its own and as set up by the bundle. The colour and font tests ask the look and feel directly,
 * while the drawing tests call one draw method on a fresh Recording. That object supplies the
 * graphics to draw into, then offers the paths and glyphs in drawing order, with bounds, colour
 * and font height, plus a target image for reading single pixels. Components are never put on
 * screen: bounds, toggle state and enablement are set by hand before the draw call, because the
 * expected numbers follow from them.
 */
#include "EditorTestSupport.h"

#include "editor/LookAndFeelBundle.h"
#include "editor/LookAndFeelVelmarind.h"

using namespace EditorTestSupport;

namespace
{
    // JUCE colour ids are plain ints, so the name travels along to make a failed comparison
    // readable.
    struct ColourRow { int id; const char* name; };

    // The recoloured ids, in the order they are set; each expected value follows from the two text colours.
    juce::Colour expectedColour (int id, juce::Colour text)
    {
        using namespace juce;
        // Colours compare by their whole ARGB value, so a transparent colour with another RGB part
        // would not match this black one.
        const auto transparent = Colours::black.withAlpha ((uint8) 0);

        switch (id)
        {
            case TextButton::buttonColourId:                 return transparent;
            case Label::textColourId:                        return text;
            case TextButton::textColourOnId:                 return text;
            case TextButton::textColourOffId:                return text;
            case ComboBox::textColourId:                     return text;
            case ComboBox::backgroundColourId:               return transparent;
            case PopupMenu::headerTextColourId:              return Colours::black;
            case PopupMenu::textColourId:                    return Colours::black;
            // Menus invert the usual scheme: black on the text colour, and the highlighted item
            // swaps the two back.
            case PopupMenu::backgroundColourId:              return text;
            case PopupMenu::highlightedBackgroundColourId:   return Colours::black;
            case PopupMenu::highlightedTextColourId:         return text;
            case Slider::textBoxTextColourId:                return text;
            case Slider::textBoxBackgroundColourId:          return Colours::black.withAlpha ((uint8) 0x1a);
            case TextEditor::textColourId:                   return Colours::black;
            // A default Colour is transparent black, the same value as `transparent` above. A new
            // row in colourRows therefore needs its own case here, or it is compared with
            // transparent black.
            default:                                         return {};
        }
    }

    // Keep these rows in step with the switch in expectedColour, which supplies the value each row
    // is checked against.
    const ColourRow colourRows[] = {
        { juce::TextButton::buttonColourId, "TextButton::buttonColourId" },
        { juce::Label::textColourId, "Label::textColourId" },
        { juce::TextButton::textColourOnId, "TextButton::textColourOnId" },
        { juce::TextButton::textColourOffId, "TextButton::textColourOffId" },
        { juce::ComboBox::textColourId, "ComboBox::textColourId" },
        { juce::ComboBox::backgroundColourId, "ComboBox::backgroundColourId" },
        { juce::PopupMenu::headerTextColourId, "PopupMenu::headerTextColourId" },
        { juce::PopupMenu::textColourId, "PopupMenu::textColourId" },
        { juce::PopupMenu::backgroundColourId, "PopupMenu::backgroundColourId" },
        { juce::PopupMenu::highlightedBackgroundColourId, "PopupMenu::highlightedBackgroundColourId" },
        { juce::PopupMenu::highlightedTextColourId, "PopupMenu::highlightedTextColourId" },
        { juce::Slider::textBoxTextColourId, "Slider::textBoxTextColourId" },
        { juce::Slider::textBoxBackgroundColourId, "Slider::textBoxBackgroundColourId" },
        { juce::TextEditor::textColourId, "TextEditor::textColourId" },
    };

    // Records the tick box call, then draws it as usual.
    struct TickBoxSpy : LookAndFeelVelmarind
    {
        // drawToggleButton arrives here through the virtual call, so the spy sees the rectangle it
        // worked out. Forwarding to the base class is needed too, since the test also counts and
        // measures the paths that the real tick box leaves in the recording.
        void drawTickBox (juce::Graphics& g, juce::Component& c, float x, float y, float w, float h,
                          bool ticked, bool isEnabled, bool highlighted, bool down) override
        {
            tickBox = { x, y, w, h };
            tickedArgument = ticked;
            LookAndFeelVelmarind::drawTickBox (g, c, x, y, w, h, ticked, isEnabled, highlighted, down);
        }

        // Stays empty until the override runs, so a toggle drawn without that call would fail
        // against the 35.2 wide box the test expects.
        juce::Rectangle<float> tickBox;
        bool tickedArgument = false;
    };
}

TEST (EditorLookAndFeel, ColourTableFollowsTheTextColours)
{
    LookAndFeelVelmarind plain;
    LookAndFeelBundle bundle;
    // An unmodified JUCE look and feel supplies the expected values for ids outside the table, so
    // none of them are spelled out here.
    const juce::LookAndFeel_V4 dark;

    for (const auto& row : colourRows)
    {
        // The same table serves both objects; just the text colour passed in differs, 0xffe1dcce
        // for the plain one and 0xffd8d6d1 for the bundle's.
        EXPECT_EQ (plain.findColour (row.id), expectedColour (row.id, juce::Colour (0xffe1dcce))) << row.name;
        EXPECT_EQ (bundle.lookAndFeel.findColour (row.id), expectedColour (row.id, juce::Colour (0xffd8d6d1))) << row.name;
    }

    // Everything else keeps JUCE's dark scheme.
    for (const auto id : { (int) juce::Slider::thumbColourId, (int) juce::TextButton::buttonOnColourId,
                           (int) juce::ToggleButton::textColourId, (int) juce::Label::backgroundColourId,
                           (int) juce::TextEditor::backgroundColourId, (int) juce::ResizableWindow::backgroundColourId })
    {
        EXPECT_EQ (plain.findColour (id), dark.findColour (id)) << std::hex << id;
        EXPECT_EQ (bundle.lookAndFeel.findColour (id), dark.findColour (id)) << std::hex << id;
    }

    EXPECT_EQ (plain.primaryTextColour, juce::Colours::white);
    EXPECT_FLOAT_EQ (plain.fontHeight, 37.0f);
    EXPECT_EQ (bundle.textColour, juce::Colour (0xffd8d6d1));
    EXPECT_EQ (bundle.primaryTextColour, juce::Colour (0xff989191));
    // The bundle's look and feel has to carry the bundle's own primary colour, not the white a
    // plain one starts with; its font height likewise changes from 37 to 26.
    EXPECT_EQ (bundle.lookAndFeel.primaryTextColour, juce::Colour (0xff989191));
    EXPECT_FLOAT_EQ (bundle.lookAndFeel.fontHeight, 26.0f);
}

TEST (EditorLookAndFeel, EveryFontHasTheOneHeight)
{
    LookAndFeelVelmarind lf;
    // Differs from the starting height of 37, so a font that ignored the field would show up. The
    // button height of 80 passed below must have no influence either.
    lf.fontHeight = 32.0f;

    juce::TextButton button;
    juce::ComboBox box;
    juce::Label label;
    juce::Slider slider;

    for (const auto& font : { lf.getTextButtonFont (button, 80), lf.getPopupMenuFont(), lf.getComboBoxFont (box), lf.getLabelFont (label) })
    {
        EXPECT_FLOAT_EQ (font.getHeight(), 32.0f);
        EXPECT_FALSE (font.isBold());
    }

    const auto popupFont = lf.getSliderPopupFont (slider);
    EXPECT_FLOAT_EQ (popupFont.getHeight(), 32.0f);
    EXPECT_TRUE (popupFont.isBold());
}

TEST (EditorLookAndFeel, TickBoxGeometryDependsOnTheFontHeightOnly)
{
    // With a font height of 32 the box is 32 * 1.1 = 35.2 wide and centred vertically: (50 - 35.2)
    // / 2 = 7.4, and (20 - 35.2) / 2 = -7.6. The outline's shape lies 3 pixels inside the box,
    // 35.2 - 6 = 29.2, and the fill 8 pixels inside, 35.2 - 16 = 19.2.
    struct Case
    {
        int buttonHeight;
        bool on;
        // The text's height, not the box's. 15 is three quarters of a height of 20; three quarters
        // of 50 would be 37.5, above the 32 set, and there the text keeps 32.
        float fontSize;
        juce::Rectangle<float> tickBox, outline, fill;
    };

    // The outline is a 2-pixel line centred on the ellipse, so its filled shape reaches 1 pixel further.
    const Case cases[] = {
        { 50, true, 32.0f, { 4.0f, 7.4f, 35.2f, 35.2f }, { 7.0f, 10.4f, 29.2f, 29.2f }, { 12.0f, 15.4f, 19.2f, 19.2f } },
        { 50, false, 32.0f, { 4.0f, 7.4f, 35.2f, 35.2f }, { 7.0f, 10.4f, 29.2f, 29.2f }, {} },
        // 20 high: the font shrinks to 15, the box keeps its width and overhangs top and bottom by 7.6.
        { 20, true, 15.0f, { 4.0f, -7.6f, 35.2f, 35.2f }, { 7.0f, -4.6f, 29.2f, 29.2f }, { 12.0f, 0.4f, 19.2f, 19.2f } },
    };

    for (const auto& c : cases)
    {
        TickBoxSpy lf;
        lf.fontHeight = 32.0f;

        juce::ToggleButton toggle ("show & edit values");
        toggle.setColour (juce::ToggleButton::textColourId, juce::Colour (0xffcfcfcf));
        toggle.setBounds (0, 0, 665, c.buttonHeight);
        toggle.setToggleState (c.on, juce::dontSendNotification);

        Recording recording;
        lf.drawToggleButton (recording.graphics, toggle, false, false);

        EXPECT_TRUE (near (lf.tickBox, c.tickBox, 1.0e-4f)) << c.buttonHeight;
        EXPECT_EQ (lf.tickedArgument, c.on);

        // The outline comes first and the fill second, the latter just when ticked. This has to be
        // an ASSERT, because the indexing below would run past the end of a shorter list.
        ASSERT_EQ (recording.context.paths.size(), c.on ? 2u : 1u);
        // Curved, stroked shapes do not give exact bounds, hence a wider tolerance than for the
        // rectangle handed to drawTickBox.
        EXPECT_TRUE (near (recording.context.paths[0].bounds, c.outline, 0.02f)) << c.buttonHeight;
        EXPECT_EQ (recording.context.paths[0].colour, juce::Colour (0xffcfcfcf));

        if (c.on)
        {
            EXPECT_TRUE (near (recording.context.paths[1].bounds, c.fill, 0.02f)) << c.buttonHeight;
            EXPECT_EQ (recording.context.paths[1].colour, juce::Colour (0xffcfcfcf));
        }

        // The text starts at roundToInt (35.2) + 10.
        ASSERT_FALSE (recording.context.glyphs.empty());
        EXPECT_FLOAT_EQ (recording.context.glyphs.front().x, 45.0f);
        EXPECT_FLOAT_EQ (recording.context.glyphs.front().fontHeight, c.fontSize);
    }
}

TEST (EditorLookAndFeel, DisabledToggleDimsItsTextButNotItsTickBox)
{
    LookAndFeelVelmarind lf;
    lf.fontHeight = 32.0f;

    juce::ToggleButton toggle ("fader snaps to mouse position");
    toggle.setColour (juce::ToggleButton::textColourId, juce::Colour (0xffcfcfcf));
    toggle.setBounds (0, 0, 665, 50);
    toggle.setToggleState (true, juce::dontSendNotification);
    // Ticked as well as disabled, so both the outline and the fill are there to be checked for
    // full opacity.
    toggle.setEnabled (false);

    Recording recording;
    lf.drawToggleButton (recording.graphics, toggle, false, false);

    ASSERT_EQ (recording.context.paths.size(), 2u);
    EXPECT_EQ (recording.context.paths[0].colour.getAlpha(), 255);
    EXPECT_EQ (recording.context.paths[1].colour.getAlpha(), 255);

    // Glyphs are filled with the current colour: find a text pixel and check its alpha.
    int brightest = 0;
    // Starting at x = 45 skips the tick box, which ends at 4 + 35.2 = 39.2 and would give 255. The
    // maximum is taken because glyph edges are antialiased; a fully covered pixel shows the real
    // text alpha.
    for (int y = 0; y < 50; ++y)
        for (int x = 45; x < 600; ++x)
            brightest = juce::jmax (brightest, (int) recording.target.getPixelAt (x, y).getAlpha());

    // Half of 255 is 127.5; the tolerance absorbs rounding.
    EXPECT_NEAR (brightest, 128, 2);
}

TEST (EditorLookAndFeel, ButtonBackgroundIsAPillInsetByToggleState)
{
    LookAndFeelVelmarind lf;
    juce::TextButton button ("save");
    button.setBounds (0, 0, 160, 80);

    const juce::Colour base (0xffcfcfcf);
    // The button has no keyboard focus here, and the expected fill then has its saturation scaled
    // by 0.9. The base is a pure grey with saturation 0, so it stays grey.
    const auto unfocused = base.withMultipliedSaturation (0.9f);

    // The inset is 2 pixels when off, 160 - 4 = 156 by 80 - 4 = 76, and 3 when on, giving 154 by
    // 74. Hovering and pressing change the colour, not the area, and pressing wins when both flags
    // are set.
    struct Case { bool on; bool highlighted; bool down; bool enabled; juce::Rectangle<float> area; juce::Colour colour; };
    const Case cases[] = {
        { false, false, false, true, { 2.0f, 2.0f, 156.0f, 76.0f }, unfocused },
        { true, false, false, true, { 3.0f, 3.0f, 154.0f, 74.0f }, unfocused },
        { false, true, false, true, { 2.0f, 2.0f, 156.0f, 76.0f }, unfocused.contrasting (0.05f) },
        { false, true, true, true, { 2.0f, 2.0f, 156.0f, 76.0f }, unfocused.contrasting (0.2f) },
        { false, false, false, false, { 2.0f, 2.0f, 156.0f, 76.0f }, unfocused.withMultipliedAlpha (0.5f) },
    };

    for (const auto& c : cases)
    {
        // One button serves all the cases, so both states are set anew each time.
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);

        Recording recording;
        lf.drawButtonBackground (recording.graphics, button, base, c.highlighted, c.down);

        // A single path means a fill without an outline. For the first case its corner radius is
        // 76 / 2 = 38 around (40, 40), which leaves pixel (4, 4), about 50 away, uncovered.
        ASSERT_EQ (recording.context.paths.size(), 1u);
        EXPECT_TRUE (near (recording.context.paths[0].bounds, c.area));
        EXPECT_EQ (recording.context.paths[0].colour, c.colour);
        // Half-height corners: the pill's left end is round, so its corner pixel stays empty.
        EXPECT_EQ (recording.target.getPixelAt ((int) c.area.getX() + 2, (int) c.area.getY() + 2).getAlpha(), 0);
    }
}

TEST (EditorLookAndFeel, LabelsAndComboBoxesArePillsWithoutOutlines)
{
    LookAndFeelVelmarind lf;
    lf.fontHeight = 26.0f;

    juce::Label label ({}, "2.0");
    label.setBounds (0, 0, 86, 36);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::black.withAlpha ((juce::uint8) 0x40));
    // JUCE's stock drawLabel frames a label in this colour. Opaque red makes such a frame visible
    // to the pixel check at the middle of the left edge.
    label.setColour (juce::Label::outlineColourId, juce::Colours::red);

    // Not editable: text only.
    {
        Recording recording;
        lf.drawLabel (recording.graphics, label);
        EXPECT_TRUE (recording.context.paths.empty());
        EXPECT_FALSE (recording.context.glyphs.empty());
        EXPECT_FLOAT_EQ (recording.context.glyphs.front().fontHeight, 26.0f);
        EXPECT_EQ (recording.target.getPixelAt (0, 18).getAlpha(), 0); // no outline
    }

    // Editable: a pill in the background colour behind the text.
    label.setEditable (true);
    {
        Recording recording;
        lf.drawLabel (recording.graphics, label);
        ASSERT_EQ (recording.context.paths.size(), 1u);
        EXPECT_TRUE (near (recording.context.paths[0].bounds, { 0.0f, 0.0f, 86.0f, 36.0f }));
        EXPECT_EQ (recording.context.paths[0].colour, juce::Colours::black.withAlpha ((juce::uint8) 0x40));
        EXPECT_FALSE (recording.context.glyphs.empty());
    }

    // Being edited: the pill, but no text behind the editor.
    label.showEditor();
    // The next block depends on an open editor, so the test stops here if there is none.
    ASSERT_TRUE (label.isBeingEdited());
    {
        Recording recording;
        lf.drawLabel (recording.graphics, label);
        EXPECT_EQ (recording.context.paths.size(), 1u);
        EXPECT_TRUE (recording.context.glyphs.empty());
    }
    label.hideEditor (true);

    juce::ComboBox box;
    box.setBounds (0, 0, 200, 40);
    juce::Label boxLabel;
    lf.positionComboBoxText (box, boxLabel);
    // The text label covers the whole box, with no strip kept free for an arrow button.
    EXPECT_EQ (boxLabel.getBounds(), juce::Rectangle<int> (0, 0, 200, 40));

    Recording recording;
    lf.drawComboBox (recording.graphics, 200, 40, false, 0, 0, 0, 0, box);
    // One path also rules out an arrow drawn as a second one. The pill is inset by 2 pixels per
    // side, unlike the label's, which fills its bounds.
    ASSERT_EQ (recording.context.paths.size(), 1u);
    EXPECT_TRUE (near (recording.context.paths[0].bounds, { 2.0f, 2.0f, 196.0f, 36.0f }));
}

TEST (EditorLookAndFeel, SliderValueBoxUsesThePrimaryTextColour)
{
    LookAndFeelBundle bundle;

    juce::Slider rotary (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
    // createSliderTextBox returns a new label that the caller owns; no slider adopts it here, so
    // the unique_ptr deletes it.
    std::unique_ptr<juce::Label> box (bundle.lookAndFeel.createSliderTextBox (rotary));
    EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colour (0xff989191));
    // 0x40 is about a quarter opaque, not the 0x1a that the colour table holds for the slider's
    // text box background.
    EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), juce::Colours::black.withAlpha ((juce::uint8) 0x40));

    // Bar sliders are the exception: their box takes the ordinary text colour and a transparent
    // background, so the bar beneath the text stays visible.
    juce::Slider bar (juce::Slider::LinearBarVertical, juce::Slider::TextBoxBelow);
    std::unique_ptr<juce::Label> barBox (bundle.lookAndFeel.createSliderTextBox (bar));
    EXPECT_EQ (barBox->findColour (juce::Label::textColourId), juce::Colour (0xffd8d6d1));
    EXPECT_EQ (barBox->findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
}
