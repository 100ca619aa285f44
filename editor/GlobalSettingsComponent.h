#pragma once

#include "editor/LookAndFeelVelmarind.h"

#include <memory>

class Processor;
class TextButton_GlobalSettings;
class ToggleButton_GlobalSettings;

// The overlay with the credits and the two global settings. "save" writes the per-user settings
// file and reloads the settings every instance of the process shares; "X" only hides the overlay.
class GlobalSettingsComponent : public juce::Component,
                                public juce::Button::Listener
{
public:
    explicit GlobalSettingsComponent (Processor& p);
    ~GlobalSettingsComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    juce::String linkText;
    juce::String linkUrl;
    Processor* audioProcessor;
    LookAndFeelVelmarind panelLookAndFeel;
    juce::Image backgroundImage;
    juce::Image logoImage;
    std::unique_ptr<TextButton_GlobalSettings> saveButton;
    std::unique_ptr<TextButton_GlobalSettings> closeButton;
    std::unique_ptr<juce::HyperlinkButton> websiteLink;
    std::unique_ptr<ToggleButton_GlobalSettings> showEditValuesToggle;
    std::unique_ptr<ToggleButton_GlobalSettings> faderSnapsToggle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalSettingsComponent)
};
