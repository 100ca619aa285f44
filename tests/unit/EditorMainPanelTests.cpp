/*
 * Drives a real editor, built on a real processor, and checks its single panel: size, child
 * layout, parameter binding, value boxes, mouse handling and the images painted. The fixture
 * builds a new processor and editor for each test and reaches controls by their position in the
 * panel's stacking order. Tests change parameters in their own units, or send mouse events
 * straight to a control, then compare slider values, parameter values and recorded or rendered
 * drawing. Shared settings reach the controls through a poll, and triggered clicks arrive as
 * messages, so such steps run the message loop before checking.
 */
#include "EditorTestSupport.h"

#include "editor/Editor.h"
#include "editor/FilmstripSlider.h"
#include "editor/GlobalSettingsComponent.h"
#include "editor/ImageButtonVelmarind.h"
#include "editor/ImageFader.h"
#include "editor/InvisibleButton.h"
#include "processor/Processor.h"
#include "resources/generator/PanelLayout.h"

#include "BinaryData.h"

#include <cstring>

using namespace EditorTestSupport;

namespace
{
    // The panel's children in stacking order, bottom first.
    enum ChildIndex
    {
        // The values double as arguments to getChildComponent, so their order has to match the
        // order in which the panel holds its children. childCount stays last because it serves as
        // the expected number of children.
        backgroundIndex, decayIndex, preDelayIndex, mixIndex, inputIndex, characterIndex,
        modulationIndex, onIndex, settingsPanelIndex, settingsButtonIndex, childCount
    };

    // Accessors look the child up again at each call and dereference it at once, so an index has
    // to exist and its child has to have the requested type.
    class EditorMainPanel : public EditorTest
    {
    protected:
        void SetUp() override
        {
            EditorTest::SetUp();

            // A fatal assertion in the base set-up only returns from that function. Without this
            // check the code would go on to build a processor and editor on a failed set-up.
            if (HasFatalFailure())
                return;

            processor = std::make_unique<Processor>();
            // The editor is built on a reference to the processor, so the processor has to exist
            // first.
            editor = std::make_unique<Editor> (*processor);
        }

        void TearDown() override
        {
            // Tear-down runs in reverse: the editor goes while the processor it refers to is still
            // alive, and the base fixture's own clean-up comes after both.
            editor.reset();
            processor.reset();
            EditorTest::TearDown();
        }

        // The panel is the editor's first child and carries the scale transform, so coordinates
        // taken from it are unscaled ones, 665 x 1022.
        juce::Component& panel() { return *editor->getChildComponent (0); }
        ImageFader& decayFader() { return *childAs<ImageFader> (panel(), decayIndex); }
        FilmstripSlider& preDelayKnob() { return *childAs<FilmstripSlider> (panel(), preDelayIndex); }
        FilmstripSlider& mixKnob() { return *childAs<FilmstripSlider> (panel(), mixIndex); }
        ImageFader& characterFader() { return *childAs<ImageFader> (panel(), characterIndex); }
        ImageButtonVelmarind& button (int index) { return *childAs<ImageButtonVelmarind> (panel(), index); }
        juce::Component& settingsPanel() { return *panel().getChildComponent (settingsPanelIndex); }
        InvisibleButton& settingsButton() { return *childAs<InvisibleButton> (panel(), settingsButtonIndex); }

        // The order is decay, pre-delay, mix, character. The test of the defaults pairs its case
        // table with this list by index, so the two have to change together.
        std::vector<juce::Slider*> sliders() { return { &decayFader(), &preDelayKnob(), &mixKnob(), &characterFader() }; }

        // getParameter returns null for an unknown id and the result is dereferenced, so the id
        // has to be one the processor has registered.
        juce::RangedAudioParameter& parameter (const juce::String& id) { return *processor->parameters.getParameter (id); }

        // Takes the value in the parameter's own units and converts it, because the host call
        // expects 0 to 1. PREDELAYMS 125, for example, goes out as about 0.5946 because that range
        // is skewed. Listeners are notified, which is how the attached control follows.
        void setParameter (const juce::String& id, float value)
        {
            auto& p = parameter (id);
            p.setValueNotifyingHost (p.convertTo0to1 (value));
        }

        // Converts back from the stored 0 to 1 value, so results compare directly with what
        // setParameter was given.
        float parameterValue (const juce::String& id)
        {
            auto& p = parameter (id);
            return p.convertFrom0to1 (p.getValue());
        }

        // Members are destroyed in reverse order of declaration, so keeping the processor first
        // lets the editor go before it even when the pointers have not been reset.
        std::unique_ptr<Processor> processor;
        std::unique_ptr<Editor> editor;
    };
}

TEST_F (EditorMainPanel, WindowStaysAt399x613ShowingTheWholePanelAtSixtyPercent)
{
    // The window is the panel at 0.6: 665 x 0.6 = 399 and 1022 x 0.6 = 613.2, of which the window
    // keeps 613 whole pixels.
    EXPECT_EQ (editor->getWidth(), 399);
    EXPECT_EQ (editor->getHeight(), 613);
    EXPECT_FALSE (editor->isResizable());
    ASSERT_EQ (editor->getNumChildComponents(), 1);

    EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (0, 0, 665, 1022));
    EXPECT_EQ (panel().getTransform(), juce::AffineTransform::scale (0.6f));
    EXPECT_TRUE (near (panel().getLocalBounds().toFloat().transformedBy (panel().getTransform()), { 0.0f, 0.0f, 399.0f, 613.2f }));

    // One size is too large, one too small, and the last is the panel's unscaled size. Each
    // request has to end at the fixed size.
    for (const auto& size : { juce::Point<int> (800, 900), juce::Point<int> (100, 100), juce::Point<int> (665, 1022) })
    {
        editor->setSize (size.x, size.y);
        EXPECT_EQ (editor->getWidth(), 399);
        EXPECT_EQ (editor->getHeight(), 613);
    }

    // A host may move the editor and resize it in one call: the position is taken over, the size
    // is not, and the panel's scale stays as it was.
    editor->setBounds (20, 30, 1000, 1000);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (20, 30, 399, 613));
    EXPECT_EQ (panel().getTransform(), juce::AffineTransform::scale (0.6f));

    // The host gets this editor from the processor.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor->createEditor());
    EXPECT_NE (dynamic_cast<Editor*> (created.get()), nullptr);
    EXPECT_EQ (created->getWidth(), 399);
}

TEST_F (EditorMainPanel, ChildrenAreStackedAndLaidOutOnThePanel)
{
    // Bounds are in unscaled panel pixels. The settings panel starts at y 87 and is 935 high, so
    // it ends exactly at the panel's lower edge, 1022, and leaves the click area above it (y 0 to
    // 85) uncovered.
    struct Expected { int index; juce::Rectangle<int> bounds; bool visible; };
    const Expected expected[] = {
        { backgroundIndex, { 0, 0, 665, 1022 }, true },
        { decayIndex, { 62, 182, 262, 526 }, true },
        { preDelayIndex, { 363, 178, 229, 229 }, true },
        { mixIndex, { 363, 480, 229, 229 }, true },
        { inputIndex, { 51, 772, 79, 208 }, true },
        { characterIndex, { 147, 841, 371, 143 }, true },
        { modulationIndex, { 189, 119, 70, 70 }, true },
        { onIndex, { 523, 772, 97, 208 }, true },
        { settingsPanelIndex, { 0, 87, 665, 935 }, false },
        { settingsButtonIndex, { 0, 0, 249, 86 }, true },
    };

    // Fatal on purpose: getChildComponent returns null for an index out of range, and the loops
    // below dereference what it returns.
    ASSERT_EQ (panel().getNumChildComponents(), (int) childCount);
    EXPECT_NE (childAs<juce::ImageComponent> (panel(), backgroundIndex), nullptr);
    EXPECT_NE (childAs<ImageFader> (panel(), decayIndex), nullptr);
    EXPECT_NE (childAs<FilmstripSlider> (panel(), preDelayIndex), nullptr);
    EXPECT_NE (childAs<FilmstripSlider> (panel(), mixIndex), nullptr);
    EXPECT_NE (childAs<ImageFader> (panel(), characterIndex), nullptr);
    for (const auto index : { inputIndex, modulationIndex, onIndex })
        EXPECT_NE (childAs<ImageButtonVelmarind> (panel(), index), nullptr);
    EXPECT_NE (childAs<GlobalSettingsComponent> (panel(), settingsPanelIndex), nullptr);
    EXPECT_NE (childAs<InvisibleButton> (panel(), settingsButtonIndex), nullptr);

    for (const auto& e : expected)
    {
        EXPECT_EQ (panel().getChildComponent (e.index)->getBounds(), e.bounds) << "child " << e.index;
        EXPECT_EQ (panel().getChildComponent (e.index)->isVisible(), e.visible) << "child " << e.index;
    }

    EXPECT_FLOAT_EQ (preDelayKnob().margin, 0.33f);
    EXPECT_FLOAT_EQ (mixKnob().margin, 0.33f);
    EXPECT_FLOAT_EQ (decayFader().handleScale, 0.95f);
    EXPECT_FLOAT_EQ (characterFader().handleScale, 1.1f);
    EXPECT_EQ (decayFader().getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (characterFader().getSliderStyle(), juce::Slider::LinearHorizontal);
    // The sensitivity is the drag distance in pixels that covers the full range. At 450, a drag of
    // 225 pixels moves the decay fader by half its range, which the snapping test relies on.
    EXPECT_EQ (decayFader().getMouseDragSensitivity(), 450);
    EXPECT_EQ (characterFader().getMouseDragSensitivity(), 300);
    EXPECT_EQ (preDelayKnob().getMouseDragSensitivity(), 600);

    const std::pair<int, const char*> tooltips[] = {
        { decayIndex, "decay time in seconds" },
        { preDelayIndex, "pre-delay in ms, i.e. the delay time before the signal hits the actual reverb engine" },
        { mixIndex, "effect mix in %" },
        { inputIndex, "sets the input mode to either mono or stereo" },
        { characterIndex, "character of the reverb" },
        { modulationIndex, "modulate reverb" },
        { onIndex, "when lit the reverb is on, when unlit the reverb is bypassed" },
    };

    for (const auto& [index, tip] : tooltips)
        EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient*> (panel().getChildComponent (index))->getTooltip(), juce::String (tip));

    // The children draw with the panel's look and feel: value boxes in a 26-high font.
    EXPECT_EQ (&decayFader().getLookAndFeel(), &panel().getLookAndFeel());
    // Fatal, because the next line casts to a reference, and that would throw if the type were
    // wrong.
    ASSERT_NE (dynamic_cast<LookAndFeelVelmarind*> (&panel().getLookAndFeel()), nullptr);
    EXPECT_FLOAT_EQ (dynamic_cast<LookAndFeelVelmarind&> (panel().getLookAndFeel()).fontHeight, 26.0f);
}

TEST_F (EditorMainPanel, ControlsAreBoundToTheirParameters)
{
    // The slider limits are in parameter units, so a slider value can be compared with a parameter
    // value without conversion. Decay is the exception in meaning: it runs from 0 to 1, and its
    // text supplies the displayed number.
    EXPECT_DOUBLE_EQ (decayFader().getMaximum(), 1.0);
    EXPECT_DOUBLE_EQ (preDelayKnob().getMaximum(), 250.0);
    EXPECT_DOUBLE_EQ (preDelayKnob().getSkewFactor(), 0.75);
    EXPECT_DOUBLE_EQ (mixKnob().getMaximum(), 100.0);
    EXPECT_DOUBLE_EQ (characterFader().getMinimum(), -10.0);

    setParameter ("PREDELAYMS", 80.0f);
    EXPECT_NEAR (preDelayKnob().getValue(), 80.0, 1.0e-4);

    // A toggle flips its parameter and its image between normal and down.
    struct Case { int index; const char* id; float initial; };
    // Two toggles start off and one starts on, so flipping from the initial state covers both
    // directions. The expected parameter value afterwards is 1 - initial.
    for (const auto& c : { Case { inputIndex, "IN", 0.0f }, Case { modulationIndex, "USEMODULATION", 0.0f }, Case { onIndex, "ON", 1.0f } })
    {
        auto& b = button (c.index);
        EXPECT_EQ (b.getToggleState(), c.initial > 0.5f) << c.id;
        const auto before = b.createComponentSnapshot (b.getLocalBounds());

        // A triggered click flashes the button down until 100 ms after it has been painted.
        b.triggerClick();
        // triggerClick only posts the click, so the loop has to run for it to arrive. The snapshot
        // then counts as the paint that starts the 100 ms, and 200 ms outlasts it. If the flash
        // were still showing, the ON button, going from lit to unlit, would still draw its down
        // image and look unchanged.
        runMessageLoop (30);
        b.createComponentSnapshot (b.getLocalBounds());
        runMessageLoop (200);

        EXPECT_EQ (b.getToggleState(), c.initial < 0.5f) << c.id;
        EXPECT_FLOAT_EQ (parameterValue (c.id), 1.0f - c.initial) << c.id;
        const auto after = b.createComponentSnapshot (b.getLocalBounds());

        // One pixel is enough here to show that the picture changed; which artwork is drawn in
        // which state is compared over the full area in a separate test.
        const auto centre = b.getLocalBounds().getCentre();
        EXPECT_NE (before.getPixelAt (centre.x, centre.y), after.getPixelAt (centre.x, centre.y)) << c.id;
    }
}

namespace
{
    // The largest difference of any channel over all pixels of two images of one size.
    int largestPixelDifference (const juce::Image& a, const juce::Image& b)
    {
        // Starts at 0, so identical images give 0. The loops take their limits from the first
        // image, which is why both need the same size.
        int largest = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                largest = juce::jmax (largest, largestChannelDifference (a.getPixelAt (x, y), b.getPixelAt (x, y)));

        return largest;
    }

    // An artwork image drawn over the whole of a button, as an image button scales it.
    juce::Image drawnInto (juce::Rectangle<int> bounds, const char* data, int size)
    {
        const auto artwork = juce::ImageCache::getFromMemory (data, size);
        // The last argument clears the image to transparent, so the artwork's own alpha survives
        // and can be compared with a component snapshot.
        juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
        juce::Graphics g (image);
        // Maps the whole source onto the whole target, stretching each axis on its own without
        // keeping the aspect ratio.
        g.drawImage (artwork, 0, 0, bounds.getWidth(), bounds.getHeight(), 0, 0, artwork.getWidth(), artwork.getHeight());
        return image;
    }
}

TEST_F (EditorMainPanel, ButtonsShowTheirOwnNormalAndDownImages)
{
    struct Case { int index; const char* id; const char* normal; int normalSize; const char* down; int downSize; };
    const Case cases[] = {
        { inputIndex, "IN", BinaryData::inputButtonNormal_png, BinaryData::inputButtonNormal_pngSize,
          BinaryData::inputButtonDown_png, BinaryData::inputButtonDown_pngSize },
        { modulationIndex, "USEMODULATION", BinaryData::modulationButtonNormal_png, BinaryData::modulationButtonNormal_pngSize,
          BinaryData::modulationButtonDown_png, BinaryData::modulationButtonDown_pngSize },
        { onIndex, "ON", BinaryData::onButtonNormal_png, BinaryData::onButtonNormal_pngSize,
          BinaryData::onButtonDown_png, BinaryData::onButtonDown_pngSize },
    };

    for (const auto& c : cases)
    {
        auto& b = button (c.index);
        const auto normal = drawnInto (b.getLocalBounds(), c.normal, c.normalSize);
        const auto down = drawnInto (b.getLocalBounds(), c.down, c.downSize);
        // Makes sure the two artworks can be told apart at all. Without a clear difference, the
        // check below that the other image is not shown would say nothing about the button.
        ASSERT_GT (largestPixelDifference (normal, down), 64) << c.id;

        // Each state names the image that has to appear and the one that must not. A button shows
        // its down image when it is toggled on and also when it is merely held while off.
        struct State { bool on; bool pressed; const juce::Image& expected; const juce::Image& other; const char* name; };
        const State states[] = {
            { false, false, normal, down, "off" },
            { true, false, down, normal, "on" },
            { false, true, down, normal, "pressed" },
        };

        for (const auto& state : states)
        {
            // The toggle state is set through the parameter and has to have followed before the
            // press is simulated. setState changes just the visual state and sends no click, so
            // the toggle stays as the parameter left it.
            setParameter (c.id, state.on ? 1.0f : 0.0f);
            ASSERT_EQ (b.getToggleState(), state.on) << c.id;
            b.setState (state.pressed ? juce::Button::buttonDown : juce::Button::buttonNormal);

            const auto drawn = b.createComponentSnapshot (b.getLocalBounds());
            // A difference of up to 2 per channel allows for rounding in scaling and blending,
            // while the wrong image has to be off by more than 64 somewhere.
            EXPECT_LE (largestPixelDifference (drawn, state.expected), 2) << c.id << " " << state.name;
            EXPECT_GT (largestPixelDifference (drawn, state.other), 64) << c.id << " " << state.name;
        }

        // The last state leaves the button held down, so it is released before the next case.
        b.setState (juce::Button::buttonNormal);
    }
}

TEST_F (EditorMainPanel, ValueBoxesFollowShowEditValuesWithTheParameterTexts)
{
    // No settings file: value boxes on.
    for (auto* slider : sliders())
    {
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (slider->isTextBoxEditable());
        auto* box = valueBoxOf (*slider);
        ASSERT_NE (box, nullptr);
        // The box is 86 x 36, centred on the slider's lower edge. For the 262 x 526 decay fader
        // that gives x = (262 - 86) / 2 = 88 and y = 526 - 36 = 490; for a 229 wide knob the
        // integer division gives x = 71.
        EXPECT_EQ (box->getBounds(), juce::Rectangle<int> ((slider->getWidth() - 86) / 2, slider->getHeight() - 36, 86, 36));
        EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colour (0xff989191));
    }

    // These are the defaults as the parameters word them, not raw numbers: decay 0.33 reads "2.0",
    // pre-delay 0 reads "OFF" and mix 100 reads "WET".
    EXPECT_EQ (valueBoxOf (decayFader())->getText(), "2.0");
    EXPECT_EQ (valueBoxOf (preDelayKnob())->getText(), "OFF");
    EXPECT_EQ (valueBoxOf (mixKnob())->getText(), "WET");
    EXPECT_EQ (valueBoxOf (characterFader())->getText(), parameter ("CHARACTER").getCurrentValueAsText());

    // Covers the other end of the mix range, which also has a word, and a pre-delay away from 0,
    // which reads as a number. The boxes have to follow parameter changes that did not come from
    // the mouse.
    setParameter ("MIX", 0.0f);
    setParameter ("PREDELAYMS", 125.0f);
    setParameter ("DECAY", 0.5f);
    EXPECT_EQ (valueBoxOf (mixKnob())->getText(), "DRY");
    EXPECT_EQ (valueBoxOf (preDelayKnob())->getText(), "125.0");
    EXPECT_EQ (valueBoxOf (decayFader())->getText(), "5.0");

    // The poll applies a change of the shared settings within one period.
    processor->globalSettings->showEditValues = false;
    // The wait ends when the condition holds or its time runs out. The checks that follow report a
    // box that is still there.
    runMessageLoopUntil ([&] { return valueBoxOf (decayFader()) == nullptr; });

    for (auto* slider : sliders())
    {
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (valueBoxOf (*slider), nullptr);
    }

    // A layout pass keeps the current choice.
    panel().setSize (665, 1022);
    // Setting a size the panel already has does not trigger a layout in JUCE, so resized is called
    // directly to force one.
    panel().resized();
    EXPECT_EQ (valueBoxOf (decayFader()), nullptr);

    processor->globalSettings->showEditValues = true;
    runMessageLoopUntil ([&] { return valueBoxOf (mixKnob()) != nullptr; });
    ASSERT_NE (valueBoxOf (mixKnob()), nullptr);
    // The box had gone, so its text has to be filled in afresh from the current value: mix is
    // still at the 0 set earlier.
    EXPECT_EQ (valueBoxOf (mixKnob())->getText(), "DRY");
}

namespace
{
    // Bounds of the pixels where two images differ: the text drawn into one of them.
    juce::Rectangle<int> differingBounds (const juce::Image& a, const juce::Image& b)
    {
        // Stays empty when nothing differs, which the caller asserts against. Pixels differing by
        // 24 or less are ignored, so faint edges of the text do not widen the result. Differences
        // at (10, 5) and (14, 8) give x 10, y 5, width 5, height 4.
        juce::Rectangle<int> bounds;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (largestChannelDifference (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 24)
                    bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : bounds.getUnion ({ x, y, 1, 1 });

        return bounds;
    }
}

TEST_F (EditorMainPanel, ValueBoxBeingEditedKeepsItsPillAndCentredText)
{
    for (auto* slider : sliders())
    {
        auto* box = valueBoxOf (*slider);
        ASSERT_NE (box, nullptr);
        const auto text = box->getText();
        // The box's bounds are relative to its slider, so they are converted to panel coordinates.
        // Snapshots are taken of the panel, not of the box, so that they include what shows
        // through around the pill.
        const auto area = panel().getLocalArea (slider, box->getBounds());

        // The box as shown, and its pill alone over the panel.
        const auto shown = panel().createComponentSnapshot (area);
        // The text is removed without a notification, so the slider does not read the empty string
        // as a new value, and it is put back before editing starts.
        box->setText ({}, juce::dontSendNotification);
        const auto pill = panel().createComponentSnapshot (area);
        box->setText (text, juce::dontSendNotification);

        box->showEditor();
        auto* textEditor = box->getCurrentTextEditor();
        ASSERT_NE (textEditor, nullptr);
        textEditor->setHighlightedRegion ({}); // no selection fill behind the text
        EXPECT_EQ (textEditor->getText(), text);
        const auto editing = panel().createComponentSnapshot (area);

        // The text sits where the box shows it: centred, not moved to the left.
        const auto shownInk = differingBounds (shown, pill);
        const auto editingInk = differingBounds (editing, pill);
        ASSERT_FALSE (shownInk.isEmpty()) << text;
        ASSERT_FALSE (editingInk.isEmpty()) << text;
        // The area is 86 wide, so the ink has to be centred at 43, give or take 2. The next checks
        // compare it with the text as shown before editing, which also catches a change of font
        // size or a vertical shift.
        EXPECT_NEAR (editingInk.getCentreX(), area.getWidth() / 2, 2) << text << " " << editingInk.toString();
        EXPECT_NEAR (editingInk.getCentreX(), shownInk.getCentreX(), 1) << text;
        EXPECT_NEAR (editingInk.getCentreY(), shownInk.getCentreY(), 2) << text;
        EXPECT_NEAR (editingInk.getWidth(), shownInk.getWidth(), 2) << text;

        // Away from the text every pixel is the pill's, or the panel's beyond its rounded ends:
        // no square behind the editor and no outline around it.
        const auto textArea = shownInk.getUnion (editingInk).expanded (2);
        int differing = 0;

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                if (! textArea.contains (x, y) && largestChannelDifference (pill.getPixelAt (x, y), editing.getPixelAt (x, y)) > 2)
                    ++differing;

        EXPECT_EQ (differing, 0) << text;

        // For the 86 x 36 box these are (1, 1), (84, 34), (4, 18) and (81, 18): two opposite
        // corners beyond the rounding and a point near each end of the pill. They are tested
        // whatever the text area covers.
        for (const auto& corner : { juce::Point<int> (1, 1), juce::Point<int> (area.getWidth() - 2, area.getHeight() - 2),
                                    juce::Point<int> (4, area.getHeight() / 2), juce::Point<int> (area.getWidth() - 5, area.getHeight() / 2) })
            EXPECT_LE (largestChannelDifference (pill.getPixelAt (corner.x, corner.y), editing.getPixelAt (corner.x, corner.y)), 2)
                << text << " " << corner.toString();

        // Passing true discards the editor's contents, so closing it does not write a value back.
        box->hideEditor (true);
    }
}

TEST_F (EditorMainPanel, FaderSnappingFollowsTheSettingKnobsKeepTheirOwn)
{
    auto& decay = decayFader();
    // Starts at the minimum, so that the value after the drag is exactly the share of the range
    // that was covered.
    setParameter ("DECAY", 0.0f);

    // Off (the default): a click on the track moves nothing, 225 pixels of drag cover half the range.
    EXPECT_FALSE (decay.getSliderSnapsToMousePosition());
    EXPECT_FALSE (characterFader().getSliderSnapsToMousePosition());
    EXPECT_TRUE (preDelayKnob().getSliderSnapsToMousePosition());
    EXPECT_TRUE (mixKnob().getSliderSnapsToMousePosition());

    // The point is on the fader's centre line near the top, where a snapping click would give a
    // value close to the maximum. Staying at 0 therefore shows that the click did not snap.
    decay.mouseDown (mouseEvent (decay, { 131.0f, 20.0f }, leftButton));
    EXPECT_DOUBLE_EQ (decay.getValue(), 0.0);
    // Up is towards smaller y, so the drag ends at y = -205, outside the fader. That is fine, as
    // just the distance counts here: 225 of 450 pixels gives 0.5.
    decay.mouseDrag (mouseEvent (decay, { 131.0f, 20.0f - 225.0f }, leftButton));
    decay.mouseUp (mouseEvent (decay, { 131.0f, 20.0f - 225.0f }, leftButton));
    EXPECT_NEAR (decay.getValue(), 0.5, 0.0011);
    EXPECT_NEAR (parameterValue ("DECAY"), 0.5f, 0.0011f);

    processor->globalSettings->faderSnapsToMousePosition = true;
    runMessageLoopUntil ([&] { return decay.getSliderSnapsToMousePosition(); });

    EXPECT_TRUE (decay.getSliderSnapsToMousePosition());
    EXPECT_TRUE (characterFader().getSliderSnapsToMousePosition());

    // On: the click point sets the value at once (the top of the track is the maximum).
    decay.mouseDown (mouseEvent (decay, { 131.0f, 0.0f }, leftButton));
    decay.mouseUp (mouseEvent (decay, { 131.0f, 0.0f }, leftButton));
    EXPECT_DOUBLE_EQ (decay.getValue(), 1.0);

    auto& character = characterFader();
    // The same at the left end of the horizontal fader, where the minimum lies.
    character.mouseDown (mouseEvent (character, { 0.0f, 50.0f }, leftButton));
    character.mouseUp (mouseEvent (character, { 0.0f, 50.0f }, leftButton));
    EXPECT_DOUBLE_EQ (character.getValue(), -10.0);

    processor->globalSettings->faderSnapsToMousePosition = false;
    runMessageLoopUntil ([&] { return ! decay.getSliderSnapsToMousePosition(); });
    EXPECT_FALSE (decay.getSliderSnapsToMousePosition());
    EXPECT_TRUE (mixKnob().getSliderSnapsToMousePosition());
}

TEST_F (EditorMainPanel, SnappingClickOnAScaleMarkPutsTheHandleOnIt)
{
    processor->globalSettings->faderSnapsToMousePosition = true;
    // Fatal, because the clicks below would leave the values alone if the setting had not arrived
    // yet.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return decayFader().getSliderSnapsToMousePosition(); }));

    // The marks' positions come from the layout the background's scales were drawn from.
    struct Mark { ImageFader& fader; const char* id; const char* text; juce::Point<float> onPanel; double pixelsOfTravel; };
    std::vector<Mark> marks;

    // The decay marks lie on a scale of six equal steps, so k = 2 stands for 2/6 = 0.333 of the
    // range and reads "2". The character marks are placed through the proportion of their value.
    const auto decayX = (float) PanelLayout::decayFader.getCentreX();
    for (const auto& [k, text] : { std::pair { 0, "0.5" }, std::pair { 2, "2" }, std::pair { 4, "10" }, std::pair { 6, "20" } })
        marks.push_back ({ decayFader(), "DECAY", text, { decayX, PanelLayout::decayIndexY ((double) k / 6.0) }, 434.8 });

    const auto characterY = (float) PanelLayout::characterFader.getCentreY();
    for (const auto& [value, text] : { std::pair { -10, "-10" }, std::pair { 0, "0" }, std::pair { 10, "10" } })
        marks.push_back ({ characterFader(), "CHARACTER", text,
                           { PanelLayout::characterIndexX (PanelLayout::characterProportion (value)), characterY }, 268.7 });

    // The host's window shows the editor at its own scale.
    juce::Component window;
    // Large enough for the editor at 2x, which takes up 798 x 1226.
    window.setSize (800, 1230);
    window.setVisible (true);
    window.addAndMakeVisible (*editor);

    // With and without value boxes, which shorten the slider's own area, and at 1x and 2x.
    for (const auto& [valueBoxes, scale] : { std::pair { true, 1.0f }, std::pair { true, 2.0f }, std::pair { false, 1.0f } })
    {
        processor->globalSettings->showEditValues = valueBoxes;
        // The setting is applied by the poll, and it changes the slider's own area, so the clicks
        // wait until the boxes have appeared or gone.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return (valueBoxOf (decayFader()) != nullptr) == valueBoxes; }));
        editor->setScaleFactor (scale);

        for (const auto& mark : marks)
        {
            const auto where = juce::String (mark.id) + " " + mark.text + " at " + juce::String (scale) + "x"
                               + (valueBoxes ? "" : " without value boxes");
            auto& fader = mark.fader;

            // Start away from the mark, so that the click has to move the value there.
            setParameter (mark.id, std::strcmp (mark.id, "DECAY") == 0 ? 0.9f : 5.0f);

            // The conversion passes through both the panel's 0.6 and the editor's own scale
            // factor. The check that follows confirms that their product is what separates panel
            // from window pixels.
            const auto inWindow = window.getLocalPoint (&panel(), mark.onPanel);
            ASSERT_TRUE (near ({ inWindow.x, inWindow.y, 0.0f, 0.0f }, { mark.onPanel.x * 0.6f * scale, mark.onPanel.y * 0.6f * scale, 0.0f, 0.0f }, 0.01f)) << where;
            // The events below go straight to the fader, so this shows separately that a real
            // pointer at the mark would reach it and not a component lying above.
            ASSERT_EQ (window.getComponentAt (inWindow.toInt()), &fader) << where;

            const auto onFader = fader.getLocalPoint (&window, inWindow);
            fader.mouseDown (mouseEvent (fader, onFader, leftButton));
            fader.mouseUp (mouseEvent (fader, onFader, leftButton));

            // One pixel of the window at this scale, in units of the fader's value.
            auto& p = parameter (mark.id);
            const auto range = p.getNormalisableRange();
            // A click cannot be placed more finely than one window pixel, so that is the
            // tolerance. At 1x, decay allows 1 / (434.8 x 0.6) = 0.0038 and character 20 / (268.7
            // x 0.6) = 0.124; at 2x, half of that.
            const auto onePixel = (range.end - range.start) / (mark.pixelsOfTravel * 0.6 * scale);
            const auto expected = p.convertFrom0to1 (p.getValueForText (mark.text));
            EXPECT_NEAR (fader.getValue(), expected, onePixel) << where;
            EXPECT_NEAR (parameterValue (mark.id), expected, onePixel) << where;

            // The painted handle's index line, its middle, lies on the pointer.
            Recording recording;
            // Paints into a recording context, which keeps the destination of the drawn handle in
            // the fader's own coordinates, the same ones the click point is in.
            fader.paint (recording.graphics);
            ASSERT_EQ (recording.context.images.size(), 1u) << where;
            const auto& handle = recording.context.images[0].destination;
            const auto vertical = &fader == &decayFader();
            EXPECT_NEAR (vertical ? handle.getCentreY() : handle.getCentreX(), vertical ? onFader.y : onFader.x, 1.0f) << where;
        }

        // A drag in snap mode keeps the handle under the pointer: from the "2" mark to the "10" mark.
        auto& decay = decayFader();
        // marks[1] and marks[2] are the decay marks "2" and "10", at k = 2 and k = 4, so the drag
        // has to end at 4/6. This depends on the order in which the marks were added.
        const auto from = decay.getLocalPoint (&panel(), marks[1].onPanel);
        const auto to = decay.getLocalPoint (&panel(), marks[2].onPanel);
        decay.mouseDown (mouseEvent (decay, from, leftButton));
        decay.mouseDrag (mouseEvent (decay, (from + to) * 0.5f, leftButton));
        decay.mouseDrag (mouseEvent (decay, to, leftButton));
        decay.mouseUp (mouseEvent (decay, to, leftButton));
        EXPECT_NEAR (decay.getValue(), 4.0 / 6.0, 1.0 / 434.8) << scale << "x";
    }

    // The fixture owns the editor and the window is local to this test, so the editor is detached
    // before the window is destroyed.
    window.removeChildComponent (editor.get());
    editor->setScaleFactor (1.0f);
}

TEST_F (EditorMainPanel, AltClickAndDoubleClickRestoreTheDefaults)
{
    struct Case { const char* id; float other; double defaultValue; };
    // Each row has a value away from the default and the default to return to, in the order of
    // sliders().
    const Case cases[] = { { "DECAY", 0.8f, 0.33 }, { "PREDELAYMS", 100.0f, 0.0 }, { "MIX", 30.0f, 100.0 }, { "CHARACTER", 7.0f, 0.0 } };
    const auto all = sliders();

    for (const bool doubleClick : { false, true })
    {
        for (size_t i = 0; i < 4; ++i)
        {
            const auto& c = cases[i];
            auto& slider = *all[i];
            setParameter (c.id, c.other);
            // The slider has to have left its default first; otherwise the reset below would have
            // nothing to show.
            ASSERT_NEAR (slider.getValue(), c.other, 1.0e-3) << c.id;

            const auto centre = slider.getLocalBounds().getCentre().toFloat();
            // Both gestures are recognised in mouseDown: a double click arrives with a click count
            // of 2, an alt click with the modifier. The button is released plainly in either case.
            slider.mouseDown (doubleClick ? mouseEvent (slider, centre, leftButton, 2)
                                          : mouseEvent (slider, centre, altLeftButton));
            slider.mouseUp (mouseEvent (slider, centre, leftButton));
            runMessageLoop (30);

            EXPECT_NEAR (slider.getValue(), c.defaultValue, 1.0e-6) << c.id << (doubleClick ? " double" : " alt");
            EXPECT_NEAR (parameterValue (c.id), c.defaultValue, 1.0e-4) << c.id;
        }

        EXPECT_EQ (valueBoxOf (decayFader())->getText(), "2.0");
        EXPECT_EQ (valueBoxOf (preDelayKnob())->getText(), "OFF");
        EXPECT_EQ (valueBoxOf (mixKnob())->getText(), "WET");
    }
}

TEST_F (EditorMainPanel, KnobsShowTheFrameOfTheirValue)
{
    struct Case { FilmstripSlider& knob; const char* id; float value; int frame; };
    // Frames run from 0 to 144 and the nearest one is taken: mix 50 gives 0.5 x 144 = 72, and
    // pre-delay 125 gives 0.5946 x 144 = 85.6, so 86.
    const Case cases[] = {
        { mixKnob(), "MIX", 0.0f, 0 },
        { mixKnob(), "MIX", 50.0f, 72 },
        { mixKnob(), "MIX", 100.0f, 144 },
        { preDelayKnob(), "PREDELAYMS", 0.0f, 0 },
        { preDelayKnob(), "PREDELAYMS", 125.0f, 86 }, // (125 / 250)^0.75 = 0.5946 of 144 frames
        { preDelayKnob(), "PREDELAYMS", 250.0f, 144 },
    };

    // Start of the strip's pixel data, remembered from the first case, which draws frame 0. The
    // pre-delay cases can be measured against the mix knob's pointer too, because both knobs draw
    // from the same pixels.
    const juce::uint8* firstFrame = nullptr;

    for (const auto& c : cases)
    {
        setParameter (c.id, c.value);
        Recording recording;
        c.knob.paint (recording.graphics);

        EXPECT_EQ (c.knob.getCurrentFrame(), c.frame) << c.id << " " << c.value;
        ASSERT_EQ (recording.context.images.size(), 1u);
        const auto& draw = recording.context.images.front();
        // The 229 pixel knob with a margin of 0.33 leaves 229 x 0.33 / 2 = 37.8 on each side, so
        // the image spans 37.8 to 191.2. Widened to whole pixels, that is 37 to 192, or 155.
        EXPECT_TRUE (near (draw.destination, { 37.0f, 37.0f, 155.0f, 155.0f }));
        EXPECT_EQ (draw.sourceWidth, 154);
        EXPECT_EQ (draw.sourceHeight, 154);

        // The drawn frame is cut from row frame x 154 of the strip.
        if (c.frame == 0)
            firstFrame = draw.firstPixel;

        ASSERT_NE (firstFrame, nullptr);
        // The distance in bytes divided by the line stride gives the number of rows skipped. Frame
        // 72 therefore has to start 72 x 154 = 11088 rows down.
        EXPECT_EQ ((draw.firstPixel - firstFrame) / draw.lineStride, (std::ptrdiff_t) c.frame * 154) << c.id << " " << c.value;
    }
}

TEST_F (EditorMainPanel, BothKnobsDrawFromOneDecodedFilmstripSharedByEveryPanel)
{
    // The first pixel of the frame each knob draws, at its minimum (frame 0: the strip's own start).
    const auto stripStart = [] (FilmstripSlider& knob)
    {
        // The pointer is used for comparison alone, so it may outlive the recording. A knob that
        // draws nothing gives null, which the assertion below catches.
        Recording recording;
        knob.paint (recording.graphics);
        return recording.context.images.empty() ? nullptr : recording.context.images.front().firstPixel;
    };

    // Both knobs have to be at frame 0, or their pointers would differ by the frame offset even
    // within one strip.
    setParameter ("PREDELAYMS", 0.0f);
    setParameter ("MIX", 0.0f);
    const auto* preDelayPixels = stripStart (preDelayKnob());
    ASSERT_NE (preDelayPixels, nullptr);
    EXPECT_EQ (stripStart (mixKnob()), preDelayPixels);

    // A second window of the process draws from the same memory again.
    Processor other;
    auto* otherMix = other.parameters.getParameter ("MIX");
    // Mix defaults to 100, which is the last frame, so it is moved to 0. Pre-delay already
    // defaults to 0 and needs no change.
    otherMix->setValueNotifyingHost (0.0f);
    Editor otherEditor (other);
    auto& otherPanel = *otherEditor.getChildComponent (0);
    EXPECT_EQ (stripStart (*childAs<FilmstripSlider> (otherPanel, preDelayIndex)), preDelayPixels);
    EXPECT_EQ (stripStart (*childAs<FilmstripSlider> (otherPanel, mixIndex)), preDelayPixels);
}

TEST_F (EditorMainPanel, FaderHandlesTravelAlongTheirFaders)
{
    // The handle's offset is its travel times the distance from the starting end, cut to whole
    // pixels. Decay counts from the top: 0.33 gives (1 - 0.33) x 434.8 = 291.3, drawn at 291.
    // Character counts from the left: 0 is the middle of its range, 0.5 x 268.7 = 134.35, drawn at
    // 134.
    struct Case { ImageFader& fader; const char* id; float value; juce::Rectangle<float> handle; };
    const Case cases[] = {
        // 262 x 526, handle 235 x 87 drawn 262 x 96, travel 434.8.
        { decayFader(), "DECAY", 0.0f, { 0.0f, 434.0f, 262.0f, 96.0f } },
        { decayFader(), "DECAY", 0.33f, { 0.0f, 291.0f, 262.0f, 96.0f } },
        { decayFader(), "DECAY", 0.5f, { 0.0f, 217.0f, 262.0f, 96.0f } },
        { decayFader(), "DECAY", 1.0f, { 0.0f, 0.0f, 262.0f, 96.0f } },
        // 371 x 143, handle 82 x 126 drawn 102 x 157.
        { characterFader(), "CHARACTER", -10.0f, { 0.0f, 0.0f, 102.0f, 157.0f } },
        { characterFader(), "CHARACTER", 0.0f, { 134.0f, 0.0f, 102.0f, 157.0f } },
        { characterFader(), "CHARACTER", 10.0f, { 268.0f, 0.0f, 102.0f, 157.0f } },
    };

    for (const auto& c : cases)
    {
        setParameter (c.id, c.value);
        Recording recording;
        c.fader.paint (recording.graphics);

        ASSERT_EQ (recording.context.images.size(), 1u) << c.id;
        EXPECT_TRUE (near (recording.context.images[0].destination, c.handle)) << c.id << " " << c.value;
        EXPECT_FLOAT_EQ (recording.context.images[0].opacity, 1.0f);
    }
}

TEST_F (EditorMainPanel, SettingsAreaShowsAndHidesTheSettingsPanel)
{
    // The click area lies above everything in the top-left 249 x 86 pixels.
    for (const auto& point : { juce::Point<int> (0, 0), juce::Point<int> (200, 70), juce::Point<int> (248, 85) })
        EXPECT_EQ (panel().getComponentAt (point), &settingsButton()) << point.toString();
    // The bounds exclude their far edge: x 248 and y 85 still belong to the area, x 249 and y 86
    // no longer do.
    EXPECT_NE (panel().getComponentAt (249, 40), &settingsButton());
    EXPECT_NE (panel().getComponentAt (100, 86), &settingsButton());

    EXPECT_FALSE (settingsPanel().isVisible());
    settingsButton().triggerClick();
    // The click is delivered as a message, so the loop has to run before the visibility is read.
    runMessageLoop (30);
    EXPECT_TRUE (settingsPanel().isVisible());

    // While shown it covers every control below y 87; the click area above it stays live.
    EXPECT_TRUE (settingsPanel().isParentOf (panel().getComponentAt (300, 300)) || panel().getComponentAt (300, 300) == &settingsPanel());
    EXPECT_EQ (panel().getComponentAt (100, 40), &settingsButton());

    settingsButton().triggerClick();
    runMessageLoop (30);
    EXPECT_FALSE (settingsPanel().isVisible());

    // After the panel has hidden itself, one click shows it again, whatever the area's own toggle state.
    settingsButton().triggerClick();
    runMessageLoop (30);
    ASSERT_TRUE (settingsPanel().isVisible());
    // Recorded to show that closing the panel from inside leaves the area's toggle state alone.
    // The state then no longer tells whether the panel is showing, yet the next single click still
    // has to show it.
    const auto toggleStateBefore = settingsButton().getToggleState();
    // The close button is found as the settings panel's first child, so it has to stay the first
    // one added; the text check confirms that the right button was picked.
    auto* closeButton = dynamic_cast<juce::Button*> (settingsPanel().getChildComponent (0));
    ASSERT_NE (closeButton, nullptr);
    EXPECT_EQ (closeButton->getButtonText(), "X");
    closeButton->triggerClick();
    runMessageLoop (30);
    EXPECT_FALSE (settingsPanel().isVisible());
    EXPECT_EQ (settingsButton().getToggleState(), toggleStateBefore);

    settingsButton().triggerClick();
    runMessageLoop (30);
    EXPECT_TRUE (settingsPanel().isVisible());
}
