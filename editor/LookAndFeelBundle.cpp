/*
 * Hands both colours, already set by their member initialisers, to the look and feel.
 */
#include "editor/LookAndFeelBundle.h"

LookAndFeelBundle::LookAndFeelBundle()
{
    lookAndFeel.setTextColours (textColour, primaryTextColour);
    lookAndFeel.fontHeight = 26.0f;
}
