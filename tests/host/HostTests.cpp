#include "host/PluginHostFixture.h"
#include <gtest/gtest.h>
TEST (Host, Placeholder) { EXPECT_TRUE (true); }
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
