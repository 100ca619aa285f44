/*
 * Builds, paints and lays out the settings overlay. The constructor creates the controls and sets
 * the toggles from the settings file; paint draws the background, the logo, the credits and the
 * two heading bars, while resized() puts the controls at coordinates that have to match that
 * drawing. The toggles only hold a choice until "save" passes both states to GlobalSettingsWriter
 * and has the processor load the file again. Closing and saving both end by hiding the panel, not
 * by destroying it.
 */
#include "editor/GlobalSettingsComponent.h"

#include "editor/GlobalSettingsWriter.h"
#include "editor/TextButton_GlobalSettings.h"
#include "editor/ToggleButton_GlobalSettings.h"
#include "processor/Processor.h"

#include "BinaryData.h"

namespace
{
    // The maker's website: its host as the link text and its address as the target.
    constexpr const char* websiteText = "velmarind.example";
    constexpr const char* websiteAddress = "http://velmarind.example";

    constexpr const char* productName = JucePlugin_Name;
    constexpr const char* versionText = JucePlugin_VersionString;
    constexpr const char* dspCredit = "Velmarind";
    constexpr const char* guiCredit = "Velmarind";

    const juce::Colour lightGrey (0xffcfcfcf);
    // Alpha 0xbf is 191 of 255, about 75 %, so the background shows through the bars and the
    // credits text.
    const juce::Colour barColour = juce::Colours::white.withAlpha ((juce::uint8) 0xbf);

    constexpr int barHeight = 40;
    constexpr int settingsBarY = 480;
    constexpr int rowHeight = 40;
}

GlobalSettingsComponent::GlobalSettingsComponent (Processor& p)
    : linkText (websiteText),
      linkUrl (websiteAddress),
      audioProcessor (&p)
{
    // Children that set no look and feel of their own inherit this one from the panel, with its 32
    // px text.
    panelLookAndFeel.fontHeight = 32.0f;
    setLookAndFeel (&panelLookAndFeel);

    closeButton.reset (new TextButton_GlobalSettings ("X"));
    addAndMakeVisible (*closeButton);
    closeButton->addListener (this);

    saveButton.reset (new TextButton_GlobalSettings ("save"));
    addAndMakeVisible (*saveButton);
    saveButton->addListener (this);

    // JUCE's link button opens the address in the system's browser; the panel does not listen to it.
    websiteLink.reset (new juce::HyperlinkButton (linkText, juce::URL (linkUrl)));
    addAndMakeVisible (*websiteLink);
    websiteLink->setTooltip (linkUrl);
    websiteLink->setColour (juce::HyperlinkButton::textColourId, lightGrey);

    // Each toggle starts from a fresh read of the settings file.
    showEditValuesToggle.reset (new ToggleButton_GlobalSettings ("show & edit values"));
    showEditValuesToggle->setToggleState (audioProcessor->loadGlobalSettings()->showEditValues.load(),
                                          juce::dontSendNotification);
    addAndMakeVisible (*showEditValuesToggle);
    // buttonClicked has no branch for the toggles, so a click changes nothing but the button until
    // "save" reads its state.
    showEditValuesToggle->addListener (this);

    faderSnapsToggle.reset (new ToggleButton_GlobalSettings ("fader snaps to mouse position"));
    faderSnapsToggle->setToggleState (audioProcessor->loadGlobalSettings()->faderSnapsToMousePosition.load(),
                                      juce::dontSendNotification);
    addAndMakeVisible (*faderSnapsToggle);
    faderSnapsToggle->addListener (this);

    backgroundImage = juce::ImageCache::getFromMemory (BinaryData::settingsBackground_png, BinaryData::settingsBackground_pngSize);
    logoImage = juce::ImageCache::getFromMemory (BinaryData::settingsLogo_png, BinaryData::settingsLogo_pngSize);

    // Must stay last: setSize calls resized() at once, and that dereferences every control created
    // above.
    setSize (665, 550);
}

GlobalSettingsComponent::~GlobalSettingsComponent()
{
    // The component must let go of panelLookAndFeel before that member is destroyed.
    setLookAndFeel (nullptr);
}

void GlobalSettingsComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto halfWidth = w / 2;

    if (backgroundImage.isValid())
        g.drawImage (backgroundImage, 0, 0, w, h, 0, 0, backgroundImage.getWidth(), backgroundImage.getHeight());

    if (logoImage.isValid())
    {
        const auto logoWidth = (int) (logoImage.getWidth() * 0.4);
        const auto logoHeight = (int) (logoImage.getHeight() * 0.4);
        g.drawImage (logoImage, (w - logoWidth) / 2, 65, logoWidth, logoHeight,
                     0, 0, logoImage.getWidth(), logoImage.getHeight());
    }

    const auto headingFont = juce::Font (36.0f, juce::Font::plain).withTypefaceStyle ("Bold");

    g.setColour (barColour);
    g.fillRect (0, 0, w, barHeight);
    g.setFont (headingFont);
    g.setColour (juce::Colours::black);
    g.drawText ("CREDITS", 0, 0, w, barHeight, juce::Justification::centred, true);

    g.setFont (juce::Font (30.0f, juce::Font::plain));
    g.setColour (barColour);

    const std::pair<const char*, juce::String> rows[] = {
        { "model:", productName },
        { "version:", versionText },
        { "DSP:", dspCredit },
        { "GUI:", guiCredit },
        { "website:", {} }, // the link button lies right of this label
    };

    // The five rows start at 140, 190, 240, 290 and 340. The link's fixed y of 339 in resized()
    // belongs to the last one, so move both together.
    auto y = 140;

    for (const auto& [label, value] : rows)
    {
        // At a width of 665, halfWidth is 332: labels end at x 322 and values start at 342, which
        // leaves a 20 px gutter.
        g.drawText (label, 0, y, halfWidth - 10, rowHeight, juce::Justification::centredRight, true);

        if (value.isNotEmpty())
            g.drawText (value, halfWidth + 10, y, halfWidth - 10, rowHeight, juce::Justification::centredLeft, true);

        y += 50;
    }

    g.setColour (barColour);
    g.fillRect (0, settingsBarY, w, barHeight);
    g.setFont (headingFont);
    g.setColour (juce::Colours::black);
    g.drawText ("GLOBAL SETTINGS", 0, settingsBarY, w, barHeight, juce::Justification::centred, true);
}

void GlobalSettingsComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    // Fills the right end of the credits bar, whose height is also 40.
    closeButton->setBounds (w - 40, 0, 40, 40);
    websiteLink->setBounds (303, 339, w / 2 - 10, 40);
    showEditValuesToggle->setBounds (100, 540, w, 50);
    faderSnapsToggle->setBounds (100, 590, w, 50);
    saveButton->setBounds (w / 2 - 80, h - 70, 160, 80);
}

void GlobalSettingsComponent::buttonClicked (juce::Button* button)
{
    if (button == closeButton.get())
    {
        // The toggles are not set back here, so unsaved clicks stay on the buttons and a later
        // "save" in this panel writes them.
        setVisible (false);
        return;
    }

    if (button == saveButton.get())
    {
        // The file is replaced whole, so both states go in one call. It has to come before the
        // reload, which would otherwise read the old values.
        GlobalSettingsWriter::write (showEditValuesToggle->getToggleState(), faderSnapsToggle->getToggleState());

        // The shared settings take the new values at once; every open panel applies them at its next poll.
        audioProcessor->loadGlobalSettings();
        setVisible (false);
    }
}
