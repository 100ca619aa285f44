/*
 * Builds the panel's controls, binds them to the processor's parameters and lays them out at fixed
 * pixel positions over a bitmap background. Values travel between controls and parameters through
 * the attachments, while the two display settings are polled by a timer, copied into cached flags
 * and applied from there. The constructor depends on its order: controls exist before their
 * attachments, the settings panel before the settings are read, and the artwork before the final
 * layout.
 */
#include "editor/MainComponent.h"

#include "editor/FilmstripSlider.h"
#include "editor/GlobalSettingsComponent.h"
#include "editor/ImageButtonVelmarind.h"
#include "editor/ImageFader.h"
#include "editor/InvisibleButton.h"
#include "editor/LookAndFeelBundle.h"
#include "processor/Processor.h"

#include "BinaryData.h"

namespace
{
    constexpr int knobFrames = 145;
    constexpr int knobFrameSize = 154;
    // Share of a knob's bounds that is not taken up by the frame; resized() enlarges the bounds by
    // 1 / (1 - margin) to make up for it.
    constexpr float knobMargin = 0.33f;
    constexpr int valueBoxWidth = 86;
    constexpr int valueBoxHeight = 36;

    juce::Image loadArtwork (const char* data, int size)
    {
        // The cache identifies an image by the address of its data, so data must point to storage
        // that stays put, as the embedded resources do.
        return juce::ImageCache::getFromMemory (data, size);
    }

    // The first flag resizes the button to the normal image at once, so the layout has to run
    // after this call or the button keeps the size of its artwork.
    void setButtonImages (juce::ImageButton& button, const juce::Image& normal, const juce::Image& down)
    {
        // No separate mouse-over image and no tint; the whole button area takes clicks.
        button.setImages (true, true, true,
                          normal, 1.0f, juce::Colours::transparentWhite,
                          juce::Image(), 1.0f, juce::Colours::transparentWhite,
                          down, 1.0f, juce::Colours::transparentWhite,
                          0.0f);
    }

    // The index is a position in paramIDs, and the constructor's calls fix which control gets
    // which one. The assertion works in debug builds only, so a new index needs a registered
    // parameter behind it.
    juce::RangedAudioParameter& parameterAt (Processor& p, int index)
    {
        auto* parameter = p.parameters.getParameter (p.paramIDs[index]);
        jassert (parameter != nullptr); // every id of paramIDs has a parameter
        return *parameter;
    }
}

MainComponent::MainComponent (Processor& p)
    : audioProcessor (p)
{
    // Added first, so that it lies behind all the other children.
    background.reset (new juce::ImageComponent (juce::String()));
    addAndMakeVisible (*background);

    decayFader.reset (new ImageFader (true));
    // Pixels of dragging that cover the full range when the fader does not snap to the mouse; a
    // larger number gives finer control.
    decayFader->setMouseDragSensitivity (450);
    decayFader->setTooltip ("decay time in seconds");
    addAndMakeVisible (*decayFader);

    preDelayKnob.reset (new FilmstripSlider());
    preDelayKnob->setTooltip ("pre-delay in ms, i.e. the delay time before the signal hits the actual reverb engine");
    addAndMakeVisible (*preDelayKnob);

    mixKnob.reset (new FilmstripSlider());
    mixKnob->setTooltip ("effect mix in %");
    addAndMakeVisible (*mixKnob);

    inputButton.reset (new ImageButtonVelmarind());
    inputButton->setTooltip ("sets the input mode to either mono or stereo");
    addAndMakeVisible (*inputButton);

    characterFader.reset (new ImageFader (false));
    characterFader->setMouseDragSensitivity (300);
    characterFader->setTooltip ("character of the reverb");
    addAndMakeVisible (*characterFader);

    modulationButton.reset (new ImageButtonVelmarind());
    modulationButton->setTooltip ("modulate reverb");
    addAndMakeVisible (*modulationButton);

    onButton.reset (new ImageButtonVelmarind());
    onButton->setTooltip ("when lit the reverb is on, when unlit the reverb is bypassed");
    addAndMakeVisible (*onButton);

    // Each attachment takes the parameter's range, texts and current value into its control.
    decayAttachment.reset (new juce::SliderParameterAttachment (parameterAt (p, 0), *decayFader));
    preDelayAttachment.reset (new juce::SliderParameterAttachment (parameterAt (p, 1), *preDelayKnob));
    mixAttachment.reset (new juce::SliderParameterAttachment (parameterAt (p, 2), *mixKnob));
    inputAttachment.reset (new juce::ButtonParameterAttachment (parameterAt (p, 3), *inputButton));
    characterAttachment.reset (new juce::SliderParameterAttachment (parameterAt (p, 4), *characterFader));
    modulationAttachment.reset (new juce::ButtonParameterAttachment (parameterAt (p, 5), *modulationButton));
    onAttachment.reset (new juce::ButtonParameterAttachment (parameterAt (p, 6), *onButton));

    // Building the settings panel re-reads the settings file into the shared settings.
    globalSettingsComponent.reset (new GlobalSettingsComponent (p));
    // Added without being made visible: the panel stays hidden until settingsButton is clicked.
    addChildComponent (*globalSettingsComponent);

    // Added last, so it lies above every other child.
    settingsButton.reset (new InvisibleButton());
    addAndMakeVisible (*settingsButton);
    settingsButton->addListener (this);

    // These are the reset targets in each parameter's own units; setting them leaves the values
    // just taken from the parameters alone.
    decayFader->setDefaultValue (0.33);
    preDelayKnob->setDefaultValue (0.0);
    mixKnob->setDefaultValue (100.0);
    characterFader->setDefaultValue (0.0);

    lookAndFeels.reset (new LookAndFeelBundle());
    // The children inherit this look and feel from the panel, so they need no call of their own.
    setLookAndFeel (&lookAndFeels->lookAndFeel);

    // Decoded once per process and shared by every later panel.
    static const juce::Image mainBackground = loadArtwork (BinaryData::mainBackground_png, BinaryData::mainBackground_pngSize);
    // The static handles also keep a reference to each image, so the cache cannot drop the pixels
    // while no panel is open.
    static const juce::Image decayHandle = loadArtwork (BinaryData::decayHandle_png, BinaryData::decayHandle_pngSize);
    // Both knobs show the same artwork, embedded once: the image cache hands the second name the
    // image it decoded for the first from the same data (13 MB of pixels, not 26).
    static const juce::Image preDelayFilmstrip = loadArtwork (BinaryData::knobFilmstrip_png, BinaryData::knobFilmstrip_pngSize);
    static const juce::Image mixFilmstrip = loadArtwork (BinaryData::knobFilmstrip_png, BinaryData::knobFilmstrip_pngSize);
    static const juce::Image inputButtonNormal = loadArtwork (BinaryData::inputButtonNormal_png, BinaryData::inputButtonNormal_pngSize);
    static const juce::Image inputButtonDown = loadArtwork (BinaryData::inputButtonDown_png, BinaryData::inputButtonDown_pngSize);
    static const juce::Image characterHandle = loadArtwork (BinaryData::characterHandle_png, BinaryData::characterHandle_pngSize);
    static const juce::Image modulationButtonNormal = loadArtwork (BinaryData::modulationButtonNormal_png, BinaryData::modulationButtonNormal_pngSize);
    static const juce::Image modulationButtonDown = loadArtwork (BinaryData::modulationButtonDown_png, BinaryData::modulationButtonDown_pngSize);
    static const juce::Image onButtonNormal = loadArtwork (BinaryData::onButtonNormal_png, BinaryData::onButtonNormal_pngSize);
    static const juce::Image onButtonDown = loadArtwork (BinaryData::onButtonDown_png, BinaryData::onButtonDown_pngSize);

    background->setImage (mainBackground);
    decayFader->setHandleImage (decayHandle);
    preDelayKnob->setFilmstrip (preDelayFilmstrip, knobFrames);
    mixKnob->setFilmstrip (mixFilmstrip, knobFrames);
    setButtonImages (*inputButton, inputButtonNormal, inputButtonDown);
    characterFader->setHandleImage (characterHandle);
    setButtonImages (*modulationButton, modulationButtonNormal, modulationButtonDown);
    setButtonImages (*onButton, onButtonNormal, onButtonDown);

    repaint();
    // The panel still has no size here, so children measured from its width and height get a real
    // area only when setSize() below runs the layout again.
    resized();

    // Read only now because building the settings panel has refreshed the shared settings. The
    // cached flag must be set before applyValueBoxes(), which looks at nothing else.
    cachedShowEditValues = audioProcessor.globalSettings->showEditValues.load();
    applyValueBoxes();

    cachedFaderSnapsToMousePosition = audioProcessor.globalSettings->faderSnapsToMousePosition.load();
    applyFaderSnapping();

    // Comes after all children exist, since the size change calls resized(), which dereferences
    // them without checks.
    setSize (panelWidth, panelHeight);
    // Checks the settings every 100 ms, so a change made in the settings panel shows up about a
    // tenth of a second later.
    startTimer (100);
}

MainComponent::~MainComponent()
{
    // Detaches the look and feel while it still exists: it is a member and is destroyed before the
    // Component base class that refers to it.
    setLookAndFeel (nullptr);
    // The members then go in reverse order of declaration: the settings panel, the attachments,
    // the controls and last the look and feel.
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void MainComponent::resized()
{
    applyValueBoxes();

    background->setBounds (0, 0, getWidth(), getHeight());
    // Ends above the settings panel, which starts at y = 87, so the same area stays clickable to
    // close the panel again. At full size the panel is 1022 - 87 = 935 pixels high.
    settingsButton->setBounds (0, 0, 249, 86);
    globalSettingsComponent->setBounds (0, 87, getWidth(), getHeight() - 87);

    // The margins must be set before knobSize is derived from them: 154 / (1 - 0.33) is about
    // 229.85, and the cast cuts it to 229.
    preDelayKnob->margin = knobMargin;
    mixKnob->margin = knobMargin;

    // Computed in single precision: 229, so each frame is drawn 155 pixels wide.
    const auto knobSize = (int) ((1.0f / (1.0f - preDelayKnob->margin)) * (float) knobFrameSize);
    preDelayKnob->setBounds (363, 178, knobSize, knobSize);
    mixKnob->setBounds (363, 480, knobSize, knobSize);

    decayFader->handleScale = 0.95f;
    decayFader->setBounds (62, 182, 262, 526);

    inputButton->setBounds (51, 772, 79, 208);

    characterFader->handleScale = 1.1f;
    characterFader->setBounds (147, 841, 371, 143);

    modulationButton->setBounds (189, 119, 70, 70);
    onButton->setBounds (523, 772, 97, 208);
}

void MainComponent::timerCallback()
{
    const bool showEditValues = audioProcessor.globalSettings->showEditValues.load();

    // Compares with the cached copy so that the text boxes are restyled only on a change, not on
    // each tick.
    if (showEditValues != cachedShowEditValues)
    {
        cachedShowEditValues = showEditValues;
        applyValueBoxes();
    }

    const bool faderSnaps = audioProcessor.globalSettings->faderSnapsToMousePosition.load();

    if (faderSnaps != cachedFaderSnapsToMousePosition)
    {
        cachedFaderSnapsToMousePosition = faderSnaps;
        applyFaderSnapping();
    }
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == settingsButton.get())
        globalSettingsComponent->setVisible (! globalSettingsComponent->isVisible());
}

// Shows or hides the value boxes of the four sliders according to the cached flag, so callers
// update the flag first. The false argument keeps the boxes editable.
void MainComponent::applyValueBoxes()
{
    const auto style = cachedShowEditValues ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox;

    // The casts give the list one element type; the two slider classes could not be deduced to a
    // common one.
    for (auto* slider : { static_cast<juce::Slider*> (decayFader.get()), static_cast<juce::Slider*> (preDelayKnob.get()),
                          static_cast<juce::Slider*> (mixKnob.get()), static_cast<juce::Slider*> (characterFader.get()) })
        slider->setTextBoxStyle (style, false, valueBoxWidth, valueBoxHeight);
}

// Passes the cached flag to the two faders only; the knobs keep their own snapping setting.
void MainComponent::applyFaderSnapping()
{
    decayFader->setSliderSnapsToMousePosition (cachedFaderSnapsToMousePosition);
    characterFader->setSliderSnapsToMousePosition (cachedFaderSnapsToMousePosition);
}
