/*
 * Configures a button that flips its state on each click and caches its drawing.
 */
#include "editor/TextButton_Velmarind.h"

TextButton_Velmarind::TextButton_Velmarind (const juce::String& buttonText)
{
    setBufferedToImage (true);
    setWantsKeyboardFocus (false);
    setClickingTogglesState (true);
    setButtonText (buttonText);
}

TextButton_Velmarind::~TextButton_Velmarind() = default;
