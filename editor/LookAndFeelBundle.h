#pragma once

#include "editor/LookAndFeelVelmarind.h"

// The main panel's look and feel with its two text colours.
struct LookAndFeelBundle
{
    LookAndFeelBundle();

    juce::Colour textColour { 0xffd8d6d1 };
    juce::Colour primaryTextColour { 0xff989191 };
    LookAndFeelVelmarind lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE (LookAndFeelBundle)
};
