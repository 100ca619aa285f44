/*
 * Checks how a Processor reads its two global flags from an XML settings file, both when it is
 * constructed and when loadGlobalSettings() is called later. The tests write a file, create or
 * reload a processor, then read the flags. Processors alive at the same time share one settings
 * object, so a test that needs a fresh start must let every earlier processor go first. The
 * fixture removes the settings folder before and after each test, so no file carries over.
 */
#include "processor/GlobalSettings.h"
#include "processor/Processor.h"

#include <gtest/gtest.h>

namespace
{
class GlobalSettingsFile : public ::testing::Test
{
protected:
    void SetUp() override { removeMakerFolder(); }
    void TearDown() override { removeMakerFolder(); }

    // A failed ASSERT returns from this function before anything is deleted. Called from SetUp, it
    // also makes gtest skip the test body, so nothing is written outside the temporary folder.
    static void removeMakerFolder()
    {
        // Two levels up from the file: settings.xml lies in the product folder, which lies in the
        // maker folder.
        const auto makerFolder = getGlobalSettingsFile().getParentDirectory().getParentDirectory();

        // Never touch a real user's settings: the test main points HOME at a temporary folder.
        ASSERT_TRUE (makerFolder.getFullPathName().startsWith ("/tmp/orvamo-tests-"));
        makerFolder.deleteRecursively();
    }

    // The folder is created first because the fixture has removed it; an existing file is replaced
    // whole, so a test can call this repeatedly.
    static void write (const juce::String& text)
    {
        const auto file = getGlobalSettingsFile();
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    // Builds a single self-closing root element. The attributes go in as given, without escaping,
    // so callers supply the quotes themselves.
    static juce::String document (const juce::String& attributes, const juce::String& tag = "VelmarindORVAmoSettings")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + tag + " " + attributes + "/>\n";
    }
};

TEST_F (GlobalSettingsFile, LivesUnderTheMakerAndProductFolders)
{
    const auto file = getGlobalSettingsFile();
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    EXPECT_EQ (file.getFullPathName(), appData.getFullPathName() + "/Velmarind/ORVAmo/settings.xml");
    EXPECT_TRUE (appData.getFullPathName().startsWith ("/tmp/orvamo-tests-"));
}

// Without a file, edit values are shown and fader snapping is off. Constructing a processor must
// not leave even an empty maker folder behind.
TEST_F (GlobalSettingsFile, FirstStartUsesDefaultsAndCreatesNothing)
{
    Processor processor;
    EXPECT_TRUE (processor.globalSettings->showEditValues.load());
    EXPECT_FALSE (processor.globalSettings->faderSnapsToMousePosition.load());
    EXPECT_FALSE (getGlobalSettingsFile().getParentDirectory().getParentDirectory().exists());
}

// After leading spaces, a first character of 1, t or y in either case means true, so " 1" is true.
// Anything else is false, including an empty value, "2" and "x1".
TEST_F (GlobalSettingsFile, ReadsFlagsByTheirFirstCharacter)
{
    struct Case { const char* value; bool expected; };
    const Case cases[] = {
        { "1", true }, { "yes", true }, { "TRUE", true }, { " 1", true }, { "t", true }, { "Y", true },
        { "0", false }, { "false", false }, { "no", false }, { "", false }, { "2", false }, { "x1", false },
    };

    for (const auto& c : cases)
    {
        // The opposite value in the other flag shows each attribute is read on its own.
        const juce::String other = c.expected ? "0" : "1";
        write (document (juce::String ("showEditValues=\"") + c.value + "\" faderSnapsToMousePosition=\"" + other + "\""));
        Processor processor;
        EXPECT_EQ (processor.globalSettings->showEditValues.load(), c.expected) << '"' << c.value << '"';
        EXPECT_EQ (processor.globalSettings->faderSnapsToMousePosition.load(), ! c.expected) << '"' << c.value << '"';

        // The second half swaps the roles and the order of the attributes, and goes through an
        // explicit reload instead of the constructor.
        write (document (juce::String ("faderSnapsToMousePosition=\"") + c.value + "\" showEditValues=\"" + other + "\""));
        processor.loadGlobalSettings();
        EXPECT_EQ (processor.globalSettings->faderSnapsToMousePosition.load(), c.expected) << '"' << c.value << '"';
        EXPECT_EQ (processor.globalSettings->showEditValues.load(), ! c.expected) << '"' << c.value << '"';
    }
}

// The root's name is not checked. A readable file without the attributes gives false for both
// flags, unlike a missing file, which leaves showEditValues at its default of true.
TEST_F (GlobalSettingsFile, ForeignRootAndMissingAttributes)
{
    write (document ("showEditValues=\"yes\" faderSnapsToMousePosition=\"TRUE\"", "SomeOtherRoot"));
    Processor processor;
    EXPECT_TRUE (processor.globalSettings->showEditValues.load());
    EXPECT_TRUE (processor.globalSettings->faderSnapsToMousePosition.load());

    write (document (""));
    processor.loadGlobalSettings();
    EXPECT_FALSE (processor.globalSettings->showEditValues.load());
    EXPECT_FALSE (processor.globalSettings->faderSnapsToMousePosition.load());
}

TEST_F (GlobalSettingsFile, UnreadableFilesKeepThePreviousValues)
{
    // Both values are the opposite of the defaults, so falling back to the defaults would be
    // noticed.
    write (document ("showEditValues=\"0\" faderSnapsToMousePosition=\"1\""));
    Processor processor;
    ASSERT_FALSE (processor.globalSettings->showEditValues.load());
    ASSERT_TRUE (processor.globalSettings->faderSnapsToMousePosition.load());

    write ("this is not XML <<");
    processor.loadGlobalSettings();
    EXPECT_FALSE (processor.globalSettings->showEditValues.load());
    EXPECT_TRUE (processor.globalSettings->faderSnapsToMousePosition.load());

    write ("");
    processor.loadGlobalSettings();
    EXPECT_TRUE (processor.globalSettings->faderSnapsToMousePosition.load());

    // A folder in place of the file gives a path that exists but cannot be read as a document. The
    // file has to go first to free the name.
    ASSERT_TRUE (getGlobalSettingsFile().deleteFile());
    ASSERT_TRUE (getGlobalSettingsFile().createDirectory().wasOk());
    processor.loadGlobalSettings();
    EXPECT_FALSE (processor.globalSettings->showEditValues.load());
    EXPECT_TRUE (processor.globalSettings->faderSnapsToMousePosition.load());
}

TEST_F (GlobalSettingsFile, InstancesShareOneSettingsObjectUntilTheLastIsGone)
{
    write (document ("showEditValues=\"0\" faderSnapsToMousePosition=\"1\""));

    {
        Processor first;
        Processor second;
        EXPECT_EQ (&*first.globalSettings, &*second.globalSettings);

        // Written after both processors exist and reloaded through the first only; the second sees
        // the change because the object is shared.
        write (document ("showEditValues=\"1\" faderSnapsToMousePosition=\"1\""));
        const auto returned = first.loadGlobalSettings();
        EXPECT_EQ (&*returned, &*second.globalSettings);
        EXPECT_TRUE (second.globalSettings->showEditValues.load());
    }

    // With the file gone, only a newly made object has the defaults. One that outlived the block
    // would still have fader snapping on.
    ASSERT_TRUE (getGlobalSettingsFile().deleteFile());
    Processor fresh;
    EXPECT_TRUE (fresh.globalSettings->showEditValues.load());
    EXPECT_FALSE (fresh.globalSettings->faderSnapsToMousePosition.load());
}
} // namespace
