#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class FilmstripSlider;
class GlobalSettingsComponent;
class ImageButtonVelmarind;
class ImageFader;
class InvisibleButton;
class Processor;
struct LookAndFeelBundle;

// The control panel drawn from bitmap artwork: seven controls bound to the seven parameters,
// value boxes and fader snapping that follow the global settings, and a hidden settings panel
// that the transparent area in the top left corner shows and hides.
class MainComponent : public juce::Component,
                      public juce::Button::Listener,
                      private juce::Timer
{
public:
    static constexpr int panelWidth = 665;
    static constexpr int panelHeight = 1022;

    explicit MainComponent (Processor& p);
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;

public:
    void buttonClicked (juce::Button* button) override;

private:
    void applyValueBoxes();
    void applyFaderSnapping();

    // Start from false until the constructor reads the settings.
    bool cachedShowEditValues = false;
    bool cachedFaderSnapsToMousePosition = false;

    Processor& audioProcessor;

    // Declared first so that it is destroyed last: no child outlives the look and feel it draws with.
    std::unique_ptr<LookAndFeelBundle> lookAndFeels;

    std::unique_ptr<ImageFader> decayFader;
    std::unique_ptr<FilmstripSlider> preDelayKnob;
    std::unique_ptr<FilmstripSlider> mixKnob;
    std::unique_ptr<ImageButtonVelmarind> inputButton;
    std::unique_ptr<ImageFader> characterFader;
    std::unique_ptr<ImageButtonVelmarind> modulationButton;
    std::unique_ptr<ImageButtonVelmarind> onButton;
    std::unique_ptr<juce::ImageComponent> background;
    std::unique_ptr<InvisibleButton> settingsButton;

    std::unique_ptr<juce::SliderParameterAttachment> decayAttachment;
    std::unique_ptr<juce::SliderParameterAttachment> preDelayAttachment;
    std::unique_ptr<juce::SliderParameterAttachment> mixAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> inputAttachment;
    std::unique_ptr<juce::SliderParameterAttachment> characterAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> modulationAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> onAttachment;

    std::unique_ptr<GlobalSettingsComponent> globalSettingsComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
