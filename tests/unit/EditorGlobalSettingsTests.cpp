#include "EditorTestSupport.h"

#include "editor/Editor.h"
#include "editor/GlobalSettingsComponent.h"
#include "editor/ImageFader.h"
#include "editor/TextButton_GlobalSettings.h"
#include "editor/ToggleButton_GlobalSettings.h"
#include "processor/Processor.h"

#include <sys/stat.h>

using namespace EditorTestSupport;

namespace
{
    // The settings panel's children in the order it adds them.
    enum { closeIndex, saveIndex, linkIndex, showEditValuesIndex, faderSnapsIndex, panelChildCount };

    struct PanelParts
    {
        explicit PanelParts (GlobalSettingsComponent& p)
            : panel (p),
              close (*childAs<TextButton_GlobalSettings> (p, closeIndex)),
              save (*childAs<TextButton_GlobalSettings> (p, saveIndex)),
              link (*childAs<juce::HyperlinkButton> (p, linkIndex)),
              showEditValues (*childAs<ToggleButton_GlobalSettings> (p, showEditValuesIndex)),
              faderSnaps (*childAs<ToggleButton_GlobalSettings> (p, faderSnapsIndex)) {}

        GlobalSettingsComponent& panel;
        TextButton_GlobalSettings& close;
        TextButton_GlobalSettings& save;
        juce::HyperlinkButton& link;
        ToggleButton_GlobalSettings& showEditValues;
        ToggleButton_GlobalSettings& faderSnaps;
    };

    // One plug-in instance with its window open.
    struct OpenInstance
    {
        OpenInstance() : editor (processor) {}

        juce::Component& mainPanel() { return *editor.getChildComponent (0); }
        GlobalSettingsComponent& settingsPanel() { return *childAs<GlobalSettingsComponent> (mainPanel(), 8); }
        PanelParts parts() { return PanelParts (settingsPanel()); }
        ImageFader& decayFader() { return *childAs<ImageFader> (mainPanel(), 1); }
        ImageFader& characterFader() { return *childAs<ImageFader> (mainPanel(), 5); }

        Processor processor;
        Editor editor;
    };

    void writeSettingsFile (const juce::String& text)
    {
        const auto file = getGlobalSettingsFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    void click (juce::Button& button)
    {
        button.triggerClick();
        runMessageLoop (30);
    }

    bool ownerMayWrite (const juce::File& file)
    {
        struct stat info {};
        return stat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IWUSR) != 0;
    }

    using EditorGlobalSettings = EditorTest;
}

TEST_F (EditorGlobalSettings, PanelHoldsItsButtonsLinkAndTogglesInPlace)
{
    Processor processor;
    GlobalSettingsComponent panel (processor);

    EXPECT_EQ (panel.getWidth(), 665);
    EXPECT_EQ (panel.getHeight(), 550);
    ASSERT_EQ (panel.getNumChildComponents(), (int) panelChildCount);

    PanelParts parts (panel);
    EXPECT_EQ (parts.close.getButtonText(), "X");
    EXPECT_EQ (parts.save.getButtonText(), "save");
    EXPECT_EQ (parts.showEditValues.getButtonText(), "show & edit values");
    EXPECT_EQ (parts.faderSnaps.getButtonText(), "fader snaps to mouse position");

    for (juce::Button* b : { static_cast<juce::Button*> (&parts.close), static_cast<juce::Button*> (&parts.save) })
    {
        EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId), juce::Colour (0xffcfcfcf));
        EXPECT_EQ (b->findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffcfcfcf));
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOffId), juce::Colours::black);
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOnId), juce::Colours::black);
        EXPECT_FALSE (b->getWantsKeyboardFocus());
        EXPECT_FALSE (b->getClickingTogglesState());
    }

    for (juce::Button* b : { static_cast<juce::Button*> (&parts.showEditValues), static_cast<juce::Button*> (&parts.faderSnaps) })
    {
        EXPECT_EQ (b->findColour (juce::ToggleButton::textColourId), juce::Colour (0xffcfcfcf));
        EXPECT_FALSE (b->getWantsKeyboardFocus());
        EXPECT_TRUE (b->getClickingTogglesState());
    }

    // The website link points at the maker's own example host, nobody else's.
    EXPECT_EQ (parts.link.getButtonText(), "velmarind.example");
    EXPECT_EQ (parts.link.getURL().toString (false), "http://velmarind.example");
    EXPECT_EQ (parts.link.getTooltip(), "http://velmarind.example");
    EXPECT_EQ (parts.link.findColour (juce::HyperlinkButton::textColourId), juce::Colour (0xffcfcfcf));

    auto* lookAndFeel = dynamic_cast<LookAndFeelVelmarind*> (&parts.showEditValues.getLookAndFeel());
    ASSERT_NE (lookAndFeel, nullptr);
    EXPECT_FLOAT_EQ (lookAndFeel->fontHeight, 32.0f);
    EXPECT_EQ (lookAndFeel->primaryTextColour, juce::Colours::white);

    // The bounds the main panel gives: the save button hangs 10 pixels over the bottom edge.
    panel.setBounds (0, 87, 665, 935);
    EXPECT_EQ (parts.close.getBounds(), juce::Rectangle<int> (625, 0, 40, 40));
    EXPECT_EQ (parts.link.getBounds(), juce::Rectangle<int> (303, 339, 322, 40));
    EXPECT_EQ (parts.showEditValues.getBounds(), juce::Rectangle<int> (100, 540, 665, 50));
    EXPECT_EQ (parts.faderSnaps.getBounds(), juce::Rectangle<int> (100, 590, 665, 50));
    EXPECT_EQ (parts.save.getBounds(), juce::Rectangle<int> (252, 865, 160, 80));
}

TEST_F (EditorGlobalSettings, CloseButtonStandsOutFromItsBar)
{
    Processor processor;
    GlobalSettingsComponent panel (processor);
    panel.setBounds (0, 87, 665, 935);
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds());

    const auto luminance = [&] (int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return 0.2126f * c.getRed() + 0.7152f * c.getGreen() + 0.0722f * c.getBlue();
    };

    // The grey pill (x 627 to 663, y 2 to 38 around its "X") against the bar beside it, and
    // against the ring the background draws just outside it.
    const auto pill = luminance (645, 5);
    EXPECT_NEAR (pill, 207.0f, 3.0f);
    EXPECT_GE (luminance (600, 20) - pill, 30.0f);
    EXPECT_GE (pill - luminance (625, 20), 8.0f);
}

TEST_F (EditorGlobalSettings, NewPanelStartsFromAFreshReadOfTheFile)
{
    Processor processor;
    EXPECT_TRUE (processor.globalSettings->showEditValues);
    EXPECT_FALSE (processor.globalSettings->faderSnapsToMousePosition);

    writeSettingsFile ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<VelmarindORVAmoSettings showEditValues=\"0\" faderSnapsToMousePosition=\"1\"/>\n");

    OpenInstance window;
    EXPECT_FALSE (window.parts().showEditValues.getToggleState());
    EXPECT_TRUE (window.parts().faderSnaps.getToggleState());

    // The panel's read reached the shared settings before the main panel applied them.
    EXPECT_FALSE (processor.globalSettings->showEditValues);
    EXPECT_EQ (valueBoxOf (window.decayFader()), nullptr);
    EXPECT_TRUE (window.decayFader().getSliderSnapsToMousePosition());
}

TEST_F (EditorGlobalSettings, FirstSaveCreatesTheFoldersAndTheFileWithBothAttributes)
{
    ASSERT_FALSE (makerFolder().exists());

    OpenInstance window;
    auto parts = window.parts();
    window.settingsPanel().setVisible (true);

    click (parts.showEditValues);
    click (parts.faderSnaps);
    EXPECT_FALSE (parts.showEditValues.getToggleState());
    EXPECT_TRUE (parts.faderSnaps.getToggleState());

    // Clicking the toggles alone writes and changes nothing.
    EXPECT_FALSE (makerFolder().exists());
    EXPECT_TRUE (window.processor.globalSettings->showEditValues);

    click (parts.save);

    const auto file = getGlobalSettingsFile();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory().getFileName(), "ORVAmo");
    EXPECT_EQ (makerFolder().getFileName(), "Velmarind");
    EXPECT_EQ (file.getFileName(), "settings.xml");

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << text;
    EXPECT_TRUE (text.contains ("<VelmarindORVAmoSettings showEditValues=\"0\" faderSnapsToMousePosition=\"1\"/>")) << text;

    const auto element = juce::XmlDocument::parse (file);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getTagName(), "VelmarindORVAmoSettings");
    ASSERT_EQ (element->getNumAttributes(), 2);
    EXPECT_EQ (element->getAttributeName (0), "showEditValues");
    EXPECT_EQ (element->getAttributeName (1), "faderSnapsToMousePosition");
    EXPECT_EQ (element->getNumChildElements(), 0);

    // The shared settings took the new values at once, and the panel hid itself.
    EXPECT_FALSE (window.processor.globalSettings->showEditValues);
    EXPECT_TRUE (window.processor.globalSettings->faderSnapsToMousePosition);
    EXPECT_FALSE (window.settingsPanel().isVisible());

    // Saving again with unchanged toggles rewrites the same values.
    window.settingsPanel().setVisible (true);
    click (parts.save);
    EXPECT_EQ (file.loadFileAsString(), text);
}

TEST_F (EditorGlobalSettings, ReadOnlyFileIsMadeWritableAndOverwritten)
{
    writeSettingsFile ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VelmarindORVAmoSettings showEditValues=\"1\"/>\n");
    const auto file = getGlobalSettingsFile();
    ASSERT_TRUE (file.setReadOnly (true));
    ASSERT_FALSE (ownerMayWrite (file));

    OpenInstance window;
    auto parts = window.parts();
    EXPECT_TRUE (parts.showEditValues.getToggleState());
    EXPECT_FALSE (parts.faderSnaps.getToggleState());

    click (parts.faderSnaps);
    click (parts.save);

    EXPECT_TRUE (ownerMayWrite (file));
    EXPECT_TRUE (file.loadFileAsString().contains ("showEditValues=\"1\" faderSnapsToMousePosition=\"1\""));
    EXPECT_TRUE (window.processor.globalSettings->faderSnapsToMousePosition);
}

TEST_F (EditorGlobalSettings, SaveThatCannotCreateTheFileStillReloadsAndHides)
{
    // A regular file where the "Velmarind" folder should be: neither the folders nor the
    // settings file can be created.
    const auto blocker = makerFolder();
    ASSERT_TRUE (blocker.getParentDirectory().createDirectory());
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));
    const auto siblingsBefore = blocker.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size();

    OpenInstance window;
    auto parts = window.parts();
    window.settingsPanel().setVisible (true);

    click (parts.showEditValues);
    click (parts.faderSnaps);
    click (parts.save);

    // Nothing is reported, the panel hides, and the blocking file is left as it was, with no
    // temporary file beside it.
    EXPECT_FALSE (window.settingsPanel().isVisible());
    EXPECT_TRUE (blocker.existsAsFile());
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");
    EXPECT_FALSE (getGlobalSettingsFile().exists());
    EXPECT_EQ (blocker.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false).size(), siblingsBefore);

    // The reload finds no file, so the shared settings keep their values, and the open panel
    // keeps its value boxes and relative fader drags through the next polls.
    EXPECT_TRUE (window.processor.globalSettings->showEditValues);
    EXPECT_FALSE (window.processor.globalSettings->faderSnapsToMousePosition);
    runMessageLoop (250);
    EXPECT_NE (valueBoxOf (window.decayFader()), nullptr);
    EXPECT_FALSE (window.decayFader().getSliderSnapsToMousePosition());

    // The panel still works: shown again it keeps the clicked toggles, and a later save, once the
    // folder can be made, writes them.
    window.settingsPanel().setVisible (true);
    EXPECT_FALSE (parts.showEditValues.getToggleState());
    EXPECT_TRUE (parts.faderSnaps.getToggleState());
    ASSERT_TRUE (blocker.deleteFile());
    click (parts.save);
    EXPECT_TRUE (getGlobalSettingsFile().loadFileAsString().contains ("showEditValues=\"0\" faderSnapsToMousePosition=\"1\""));
    EXPECT_FALSE (window.processor.globalSettings->showEditValues);
}

TEST_F (EditorGlobalSettings, CloseChangesNothingButKeepsTheClickedToggles)
{
    writeSettingsFile ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<VelmarindORVAmoSettings showEditValues=\"1\" faderSnapsToMousePosition=\"0\"/>\n");
    const auto file = getGlobalSettingsFile();
    const auto before = file.loadFileAsString();

    {
        OpenInstance window;
        auto parts = window.parts();
        window.settingsPanel().setVisible (true);

        click (parts.showEditValues);
        click (parts.close);

        EXPECT_FALSE (window.settingsPanel().isVisible());
        EXPECT_EQ (file.loadFileAsString(), before);
        EXPECT_TRUE (window.processor.globalSettings->showEditValues);
        EXPECT_FALSE (window.processor.globalSettings->faderSnapsToMousePosition);
        EXPECT_NE (valueBoxOf (window.decayFader()), nullptr);

        // Shown again in the same window: the toggle is still as clicked.
        window.settingsPanel().setVisible (true);
        EXPECT_FALSE (parts.showEditValues.getToggleState());
    }

    // A new window shows the saved value again.
    OpenInstance window;
    EXPECT_TRUE (window.parts().showEditValues.getToggleState());
}

TEST_F (EditorGlobalSettings, SaveInOneInstanceReachesTheOtherOpenEditorWithinOnePoll)
{
    OpenInstance first;
    OpenInstance second;

    ASSERT_NE (valueBoxOf (second.decayFader()), nullptr);
    ASSERT_FALSE (second.decayFader().getSliderSnapsToMousePosition());

    auto firstParts = first.parts();
    click (firstParts.showEditValues);
    click (firstParts.faderSnaps);

    // Saved straight from the click handler, so the wait below starts at the save.
    first.settingsPanel().buttonClicked (&firstParts.save);
    const auto savedAt = juce::Time::getMillisecondCounterHiRes();

    // The other panel applies the shared settings at its next 100 ms poll, not at once.
    EXPECT_NE (valueBoxOf (second.decayFader()), nullptr);

    while (valueBoxOf (second.decayFader()) != nullptr && juce::Time::getMillisecondCounterHiRes() - savedAt < 1000.0)
        runMessageLoop (2);

    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - savedAt;

    // Applied by the running poll, without reopening the window; the bound leaves room for a
    // heavily loaded machine to deliver the 100 ms timer late.
    EXPECT_LT (elapsed, 1000.0);
    EXPECT_EQ (valueBoxOf (second.decayFader()), nullptr);
    EXPECT_EQ (valueBoxOf (second.characterFader()), nullptr);
    EXPECT_TRUE (second.decayFader().getSliderSnapsToMousePosition());
    EXPECT_TRUE (second.characterFader().getSliderSnapsToMousePosition());
    EXPECT_EQ (valueBoxOf (first.decayFader()), nullptr);

    // The other window's own toggles keep the states they were built with ...
    auto secondParts = second.parts();
    EXPECT_TRUE (secondParts.showEditValues.getToggleState());
    EXPECT_FALSE (secondParts.faderSnaps.getToggleState());

    // ... a window opened now starts with the saved values ...
    {
        OpenInstance third;
        EXPECT_FALSE (third.parts().showEditValues.getToggleState());
        EXPECT_TRUE (third.parts().faderSnaps.getToggleState());
        EXPECT_EQ (valueBoxOf (third.decayFader()), nullptr);
    }

    // ... and saving in the other window writes its states back for both.
    click (secondParts.save);
    runMessageLoopUntil ([&] { return valueBoxOf (first.decayFader()) != nullptr; });
    EXPECT_TRUE (getGlobalSettingsFile().loadFileAsString().contains ("showEditValues=\"1\" faderSnapsToMousePosition=\"0\""));
    EXPECT_NE (valueBoxOf (first.decayFader()), nullptr);
    EXPECT_FALSE (first.decayFader().getSliderSnapsToMousePosition());
}
