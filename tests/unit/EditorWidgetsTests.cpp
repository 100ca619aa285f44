/*
 * Checks the editor's widgets on their own, with no Editor or Processor around them. The slider
 * tests hand synthetic mouse and wheel events straight to the handlers and read the value back,
 * while the drawing tests call paint() with a Recording and look at the images and pixels it
 * caught. Clicks from triggerClick() and the fader's return to its default are delivered
 * asynchronously, so the message loop has to run before their effects are checked.
 */
#include "EditorTestSupport.h"

#include "editor/FilmstripSlider.h"
#include "editor/ImageButtonVelmarind.h"
#include "editor/ImageFader.h"
#include "editor/InvisibleButton.h"
#include "editor/TextButton_Velmarind.h"

using namespace EditorTestSupport;

namespace
{
    // Frame k of this strip is filled with the colour frameColour (k).
    juce::Colour frameColour (int k) { return juce::Colour ((juce::uint8) 255, (juce::uint8) k, (juce::uint8) (255 - k), (juce::uint8) 255); }

    // Stacks the frames from top to bottom: 145 frames of 154 pixels make a strip 154 wide and
    // 22330 high. As the colour carries the frame's index, one pixel of the drawn knob tells which
    // frame was picked. The index goes through an 8-bit channel, so colours stay distinct up to
    // 256 frames.
    juce::Image codedFilmstrip (int frames, int frameSize)
    {
        juce::Image strip (juce::Image::ARGB, frameSize, frames * frameSize, true);
        juce::Graphics g (strip);

        for (int k = 0; k < frames; ++k)
        {
            g.setColour (frameColour (k));
            g.fillRect (0, k * frameSize, frameSize, frameSize);
        }

        return strip;
    }

    juce::Image solidImage (int w, int h, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        image.clear (image.getBounds(), colour);
        return image;
    }

    // Counts callbacks, not distances moved, and one object can listen to sliders and buttons at
    // once.
    struct CountingListener : juce::Slider::Listener, juce::Button::Listener
    {
        void sliderValueChanged (juce::Slider*) override { ++sliderChanges; }
        void buttonClicked (juce::Button*) override { ++clicks; }
        int sliderChanges = 0;
        int clicks = 0;
    };

    // An image without pixels also passes, so the component needs a size before its snapshot is
    // taken.
    bool isFullyTransparent (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                    return false;

        return true;
    }
}

TEST (EditorWidgets, SliderStartsBufferedWithoutValueBoxSnappingAndNoFocus)
{
    ImageFader fader (true);
    FilmstripSlider knob;

    for (juce::Slider* slider : { static_cast<juce::Slider*> (&fader), static_cast<juce::Slider*> (&knob) })
    {
        EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (slider->getTextBoxWidth(), 180);
        EXPECT_EQ (slider->getTextBoxHeight(), 80);
        EXPECT_TRUE (slider->isTextBoxEditable());
        EXPECT_TRUE (slider->getSliderSnapsToMousePosition());
        EXPECT_FALSE (slider->getWantsKeyboardFocus());
        // JUCE attaches a cached image when setBufferedToImage (true) is called, so a non-null
        // pointer means buffering is on.
        EXPECT_NE (slider->getCachedComponentImage(), nullptr);
    }

    EXPECT_EQ (fader.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (ImageFader (false).getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getMouseDragSensitivity(), 600);
}

TEST (EditorWidgets, AltClickAndMultipleClickRestoreTheDefaultWithoutDragging)
{
    ImageFader fader (true);
    fader.setBounds (0, 0, 262, 526);
    fader.setRange (0.0, 1.0, 0.001);
    // 0.33 is a whole number of 0.001 steps, so the slider's rounding to its interval leaves it
    // alone.
    fader.setDefaultValue (0.33);

    EXPECT_TRUE (fader.isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (fader.getDoubleClickReturnValue(), 0.33);

    CountingListener listener;
    fader.addListener (&listener);

    // A plain click drags as juce::Slider does: with snapping on, the value jumps to the click.
    fader.mouseDown (mouseEvent (fader, { 131.0f, 0.0f }, leftButton));
    fader.mouseUp (mouseEvent (fader, { 131.0f, 0.0f }, leftButton));
    EXPECT_DOUBLE_EQ (fader.getValue(), 1.0);
    // Forgets the plain click's callbacks, so the single change expected below belongs to the
    // alt-click.
    listener.sliderChanges = 0;

    // Alt-click: the default, notified asynchronously, and the following drag moves nothing.
    fader.mouseDown (mouseEvent (fader, { 131.0f, 400.0f }, altLeftButton));
    EXPECT_DOUBLE_EQ (fader.getValue(), 0.33);
    EXPECT_EQ (listener.sliderChanges, 0);
    // With snapping on, a live drag to y = 50 would pull the value close to the top of the range;
    // staying at 0.33 shows that the alt-click started no drag.
    fader.mouseDrag (mouseEvent (fader, { 131.0f, 50.0f }, altLeftButton));
    fader.mouseUp (mouseEvent (fader, { 131.0f, 50.0f }, altLeftButton));
    EXPECT_DOUBLE_EQ (fader.getValue(), 0.33);
    runMessageLoop (20);
    EXPECT_EQ (listener.sliderChanges, 1);

    // The second click of a double click restores it as well.
    fader.setValue (0.9);
    fader.mouseDown (mouseEvent (fader, { 131.0f, 100.0f }, leftButton, 2));
    EXPECT_DOUBLE_EQ (fader.getValue(), 0.33);
    fader.mouseDrag (mouseEvent (fader, { 131.0f, 10.0f }, leftButton, 2));
    EXPECT_DOUBLE_EQ (fader.getValue(), 0.33);

    // JUCE's own double-click handling lands on the same value.
    fader.setValue (0.9);
    // This path uses the return value that setDefaultValue() registered with the slider, as
    // checked at the start of the test.
    fader.mouseDoubleClick (mouseEvent (fader, { 131.0f, 100.0f }, leftButton, 2));
    EXPECT_DOUBLE_EQ (fader.getValue(), 0.33);

    // A default outside the range is limited to it.
    fader.setDefaultValue (5.0);
    fader.mouseDown (mouseEvent (fader, { 131.0f, 100.0f }, altLeftButton));
    EXPECT_DOUBLE_EQ (fader.getValue(), 1.0);

    // The listener is declared after the fader and so is destroyed first; removing it keeps the
    // fader from holding a pointer to a dead object.
    fader.removeListener (&listener);
}

TEST (EditorWidgets, ShiftMakesTheWheelStepTenTimesFinerAlsoWhenTurnedSideways)
{
    ImageFader fader (false);
    fader.setBounds (0, 0, 371, 143);
    fader.setRange (-10.0, 10.0, 0.01);

    // The range is 20 wide, so a delta of 0.1 moves 0.1 * 0.15 * 20 = 0.3, or 0.03 with shift.
    // juce::Slider takes the larger of the two deltas and negates the horizontal one, so -0.1
    // sideways goes up. In the last case shift cuts deltaY to 0.01, deltaX stays at -0.2 and wins,
    // giving 0.2 * 0.15 * 20 = 0.6.
    struct Case { float deltaX; float deltaY; bool shift; double expected; };
    const Case cases[] = {
        { 0.0f, 0.1f, false, 0.3 },   // 0.15 of the range per unit of wheel
        { 0.0f, 0.1f, true, 0.03 },
        { -0.1f, 0.0f, false, 0.3 },  // horizontal motion without shift is not scaled
        // Shift with no vertical delta: the wheel the platform turned sideways takes the fine step.
        { -0.1f, 0.0f, true, 0.03 },
        { 0.1f, 0.0f, true, -0.03 },
        // With vertical motion present only that is scaled; the larger horizontal motion then wins as is.
        { -0.2f, 0.1f, true, 0.6 },
    };

    // juce::Slider ignores a wheel event with the same time as the last one it handled, so every
    // case gets a new time stamp.
    int eventTime = 1000;

    for (const auto& c : cases)
    {
        fader.setValue (0.0);
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = c.deltaX;
        wheel.deltaY = c.deltaY;

        const auto mods = c.shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
        fader.mouseWheelMove (mouseEvent (fader, { 100.0f, 70.0f }, mods, 1, juce::Time (eventTime++)), wheel);
        EXPECT_NEAR (fader.getValue(), c.expected, 1.0e-9) << "dx " << c.deltaX << " dy " << c.deltaY << " shift " << c.shift;
    }
}

TEST (EditorWidgets, FilmstripDrawsTheNearestFrameIntoTheInsetArea)
{
    FilmstripSlider knob;
    knob.setRange (0.0, 144.0);
    // The margin is shared by both sides and cut to whole pixels: 229 * 0.33 is 75.57, half of it
    // gives 37, and 229 - 2 * 37 leaves the 155 expected below.
    knob.margin = 0.33f;
    knob.setBounds (0, 0, 229, 229);
    knob.setFilmstrip (codedFilmstrip (145, 154), 145);

    // With 145 frames over 0 to 144, one unit is one frame. Halves go to the even frame, so 1.5
    // and 2.5 both give 2, and 200 is first limited to the range's end.
    struct Case { double value; int frame; };
    const Case cases[] = { { 0.0, 0 }, { 0.5, 0 }, { 1.5, 2 }, { 2.5, 2 }, { 71.6, 72 }, { 144.0, 144 }, { 200.0, 144 } };

    for (const auto& c : cases)
    {
        knob.setValue (c.value, juce::dontSendNotification);
        // A fresh recording per case keeps the image list to one paint and the target transparent
        // outside the knob's drawing.
        Recording recording;
        knob.paint (recording.graphics);

        EXPECT_EQ (knob.getCurrentFrame(), c.frame) << c.value;
        ASSERT_EQ (recording.context.images.size(), 1u);
        const auto& draw = recording.context.images.front();
        EXPECT_TRUE (near (draw.destination, { 37.0f, 37.0f, 155.0f, 155.0f }));
        EXPECT_EQ (draw.sourceWidth, 154);
        EXPECT_EQ (draw.sourceHeight, 154);
        EXPECT_FLOAT_EQ (draw.opacity, 1.0f);
        // The centre lies well inside the frame, where scaling 154 to 155 pixels blends in no
        // other colour; (20, 20) lies in the 37-pixel margin.
        EXPECT_EQ (recording.target.getPixelAt (114, 114), frameColour (c.frame)) << c.value;
        EXPECT_EQ (recording.target.getPixelAt (20, 20).getAlpha(), 0);
    }
}

TEST (EditorWidgets, FilmstripDefaultsOverlayEmptyStripAndDisabledOpacity)
{
    FilmstripSlider knob;
    knob.setRange (0.0, 1.0);
    knob.setBounds (0, 0, 200, 200);

    // No strip yet: nothing is drawn.
    {
        Recording recording;
        knob.paint (recording.graphics);
        EXPECT_TRUE (recording.context.images.empty());
    }

    // The default margin 0.11 (single precision, just below 0.11) leaves 10 pixels on each side
    // of a 200-pixel knob; the overlay goes into the same area.
    knob.setFilmstrip (codedFilmstrip (4, 10), 4);
    knob.setOverlay (solidImage (5, 5, juce::Colours::white));
    knob.setValue (1.0);
    {
        Recording recording;
        knob.paint (recording.graphics);
        EXPECT_EQ (knob.getCurrentFrame(), 3);
        ASSERT_EQ (recording.context.images.size(), 2u);
        // The order matters: the strip's frame comes first and the overlay goes on top of it. The
        // source sizes, 10 and 5, tell the two apart.
        EXPECT_TRUE (near (recording.context.images[0].destination, { 10.0f, 10.0f, 180.0f, 180.0f }));
        EXPECT_EQ (recording.context.images[0].sourceHeight, 10);
        EXPECT_TRUE (near (recording.context.images[1].destination, { 10.0f, 10.0f, 180.0f, 180.0f }));
        EXPECT_EQ (recording.context.images[1].sourceWidth, 5);
    }

    // Disabled through a parent: drawn at a third of full opacity.
    juce::Component parent;
    parent.addAndMakeVisible (knob);
    parent.setEnabled (false);
    {
        Recording recording;
        knob.paint (recording.graphics);
        ASSERT_FALSE (recording.context.images.empty());
        // Opacity is held as 8-bit alpha, so a third becomes 85 / 255 = 0.3333; the tolerance is
        // smaller than one alpha step.
        EXPECT_NEAR (recording.context.images[0].opacity, 0.333f, 0.002f);
    }
    parent.removeChildComponent (&knob);
}

TEST (EditorWidgets, FaderWithoutHandleDrawsNothingAndDimsWhenDisabled)
{
    ImageFader fader (true);
    // The value is left at the minimum, 0, which puts the handle at the bottom further down.
    fader.setRange (0.0, 1.0);
    fader.setBounds (0, 0, 100, 300);

    {
        Recording recording;
        fader.paint (recording.graphics);
        EXPECT_TRUE (recording.context.images.empty());
    }

    fader.setHandleImage (solidImage (50, 20, juce::Colours::red));
    fader.setEnabled (false);
    {
        Recording recording;
        fader.paint (recording.graphics);
        ASSERT_EQ (recording.context.images.size(), 1u);
        EXPECT_NEAR (recording.context.images[0].opacity, 0.333f, 0.002f);
        // Default scale 0.5: a 100 x 40 handle travelling 300 - 20 pixels, at the minimum.
        EXPECT_TRUE (near (recording.context.images[0].destination, { 0.0f, 280.0f, 100.0f, 40.0f }));
    }
}

TEST (EditorWidgets, ImageAndTextButtonsToggleOnClick)
{
    ImageButtonVelmarind imageButton;
    EXPECT_TRUE (imageButton.getClickingTogglesState());
    EXPECT_NE (imageButton.getCachedComponentImage(), nullptr);
    EXPECT_TRUE (imageButton.getName().isEmpty());

    TextButton_Velmarind textButton ("label");
    EXPECT_EQ (textButton.getButtonText(), "label");
    EXPECT_TRUE (textButton.getClickingTogglesState());
    EXPECT_FALSE (textButton.getWantsKeyboardFocus());
    EXPECT_NE (textButton.getCachedComponentImage(), nullptr);

    // triggerClick() only posts a message; the toggle happens while the loop runs.
    imageButton.triggerClick();
    textButton.triggerClick();
    runMessageLoop (20);
    EXPECT_TRUE (imageButton.getToggleState());
    EXPECT_TRUE (textButton.getToggleState());
}

TEST (EditorWidgets, InvisibleButtonDrawsNothingYetReachesItsListeners)
{
    InvisibleButton button;
    button.setBounds (0, 0, 249, 86);
    EXPECT_TRUE (button.getButtonText().isEmpty());

    CountingListener listener;
    button.addListener (&listener);

    for (const bool on : { false, true })
    {
        button.setToggleState (on, juce::dontSendNotification);
        EXPECT_TRUE (isFullyTransparent (button.createComponentSnapshot (button.getLocalBounds())));
    }

    // Starting from off, the final "on" state can only come from the click, and the silent state
    // changes above have left the click count at 0.
    button.setToggleState (false, juce::dontSendNotification);
    button.triggerClick();
    runMessageLoop (20);
    EXPECT_EQ (listener.clicks, 1);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_TRUE (button.hitTest (10, 10));

    button.removeListener (&listener);
}
