#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

// Every test process gets its own home folder (JUCE derives the user application-data folder,
// ~/.config on Linux, from HOME), so no test reads or writes the real user's settings.
int main (int argc, char** argv)
{
    char pattern[] = "/tmp/orvamo-tests-XXXXXX";

    if (const auto* folder = mkdtemp (pattern))
    {
        setenv ("HOME", folder, 1);
        setenv ("XDG_CONFIG_HOME", (std::string (folder) + "/.config").c_str(), 1);
    }

    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();

    juce::File (pattern).deleteRecursively();
    return result;
}
