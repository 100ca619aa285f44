#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Every test process gets its own application-data folder, so no test reads or writes
// the real user's settings.
int main (int argc, char** argv)
{
    char pattern[] = "/tmp/orvamo-tests-XXXXXX";

    if (const auto* folder = mkdtemp (pattern))
        setenv ("XDG_CONFIG_HOME", folder, 1);

    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto result = RUN_ALL_TESTS();

    juce::File (pattern).deleteRecursively();
    return result;
}
