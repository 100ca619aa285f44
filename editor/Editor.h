#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class MainComponent;
class Processor;

// The plug-in window: the fixed 665 x 1022 panel shown at 60 % in a 399 x 613 window.
class Editor : public juce::AudioProcessorEditor
{
public:
    explicit Editor (Processor& p);
    ~Editor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<MainComponent> mainComponent;
    Processor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
