#include "editor/Editor.h"

#include "editor/MainComponent.h"
#include "processor/Processor.h"

namespace
{
    constexpr int windowWidth = 399;
    constexpr int windowHeight = 613;
    constexpr float panelScale = 0.6f;
}

Editor::Editor (Processor& p)
    : juce::AudioProcessorEditor (p),
      audioProcessor (p)
{
    mainComponent.reset (new MainComponent (p));
    addAndMakeVisible (*mainComponent);

    // resized() at once brings the window down to the scaled size.
    setSize (MainComponent::panelWidth, MainComponent::panelHeight);
}

Editor::~Editor()
{
    setLookAndFeel (nullptr);
    mainComponent.reset();
}

// The scaled panel covers the whole window.
void Editor::paint (juce::Graphics&) {}

void Editor::resized()
{
    // Whoever resizes the window, it returns to the one size the artwork is drawn for.
    setSize (windowWidth, windowHeight);

    if (mainComponent != nullptr)
        mainComponent->setTransform (juce::AffineTransform::scale (panelScale));
}
