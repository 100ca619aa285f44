#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

// Where the editor places each control on the 665 x 1022 panel and how its widgets turn a value
// into a frame or a handle position. The background's scales are drawn from these numbers, so a
// scale mark sits exactly where the pointer or the handle shows that value.
namespace PanelLayout
{
    constexpr int panelWidth = 665;
    constexpr int panelHeight = 1022;
    constexpr int settingsHeight = 933;

    // The window shows the panel at 60 %; the settings panel draws its logo at 40 % of the image.
    constexpr float windowScale = 0.6f;
    constexpr float logoScale = 0.4f;

    // Size of every small text on the panel (captions and scale numbers); at the window's scale
    // its capitals are a little over 9 pixels high.
    constexpr float smallTextHeight = 25.0f;

    // The settings panel's two bars, as the panel draws them over its background.
    constexpr float creditsBarY = 0.0f;
    constexpr float settingsBarY = 480.0f;
    constexpr float barHeight = 40.0f;

    // The captions printed under the section titles and below the keys, with their boxes.
    struct Caption { const char* text; juce::Rectangle<float> area; };
    const Caption captions[] = {
        { "seconds", { 20.0f, 155.0f, 140.0f, 28.0f } },
        { "ms", { 417.5f, 134.0f, 120.0f, 28.0f } },
        { "%", { 417.5f, 444.0f, 120.0f, 28.0f } },
        { "mono / stereo", { 8.0f, 984.0f, 180.0f, 28.0f } },
        { "lit = on", { 491.5f, 984.0f, 160.0f, 28.0f } },
    };

    const juce::Rectangle<int> settingsClickArea { 0, 0, 249, 86 };
    const juce::Rectangle<int> decayFader { 62, 182, 262, 526 };
    const juce::Rectangle<int> preDelayKnob { 363, 178, 229, 229 };
    const juce::Rectangle<int> mixKnob { 363, 480, 229, 229 };
    const juce::Rectangle<int> inputButton { 51, 772, 79, 208 };
    const juce::Rectangle<int> characterFader { 147, 841, 371, 143 };
    const juce::Rectangle<int> modulationButton { 189, 119, 70, 70 };
    const juce::Rectangle<int> onButton { 523, 772, 97, 208 };

    // Artwork sizes.
    constexpr int knobFrameSize = 154;
    constexpr int knobFrames = 145;
    constexpr int decayHandleWidth = 235, decayHandleHeight = 87;
    constexpr int characterHandleWidth = 82, characterHandleHeight = 126;
    constexpr float decayHandleScale = 0.95f;
    constexpr float characterHandleScale = 1.1f;
    constexpr float knobMargin = 0.33f;

    // Knob pointer sweep: 270 degrees, minimum at 7:30, maximum at 4:30.
    constexpr float knobStartAngle = -0.75f * juce::MathConstants<float>::pi;
    constexpr float knobEndAngle = 0.75f * juce::MathConstants<float>::pi;

    inline float knobAngle (double proportion)
    {
        return knobStartAngle + (float) proportion * (knobEndAngle - knobStartAngle);
    }

    // Area a knob draws its frame into: the bounds inset by half the margin on every side.
    inline juce::Rectangle<int> knobFrameArea (juce::Rectangle<int> knob)
    {
        const auto inset = (int) (knobMargin * 0.5 * knob.getWidth());
        return knob.reduced (inset);
    }

    inline juce::Point<float> knobCentre (juce::Rectangle<int> knob)
    {
        return knobFrameArea (knob).toFloat().getCentre();
    }

    // Vertical fader: handle drawn full width at its proportional height, travel shortened by the
    // scaled handle height; returns the handle's drawn bounds on the panel.
    inline juce::Rectangle<int> decayHandleBounds (double proportion)
    {
        const auto w = decayFader.getWidth();
        const auto h = decayFader.getHeight();
        const auto handleHeight = decayHandleHeight * w / decayHandleWidth;
        const auto travel = (float) h - (float) handleHeight * decayHandleScale;
        const auto y = (int) ((double) travel - proportion * (double) travel);
        return { decayFader.getX(), decayFader.getY() + y, w, handleHeight };
    }

    // Horizontal fader: handle scaled from the fader height, travelling over the remaining width;
    // returns the drawn bounds (the part below the fader is clipped by the widget).
    inline juce::Rectangle<int> characterHandleBounds (double proportion)
    {
        const auto w = characterFader.getWidth();
        const auto h = characterFader.getHeight();
        const auto scaledWidth = (float) (characterHandleWidth * h / characterHandleHeight) * characterHandleScale;
        const auto x = (int) (proportion * ((double) w - (double) scaledWidth));
        return { characterFader.getX() + x, characterFader.getY(), (int) scaledWidth, (int) ((float) h * characterHandleScale) };
    }

    // Where the handle's index line sits for a value: the handle's centre line.
    inline float decayIndexY (double proportion)
    {
        return decayHandleBounds (proportion).toFloat().getCentreY();
    }

    inline float characterIndexX (double proportion)
    {
        return characterHandleBounds (proportion).toFloat().getCentreX();
    }

    // The controls' value scales, as proportions of their travel.
    inline double preDelayProportion (double ms)     { return std::pow (ms / 250.0, 0.75); }
    inline double mixProportion (double percent)     { return percent / 100.0; }
    inline double characterProportion (double value) { return (value + 10.0) / 20.0; }

    // The decay fader is linear in its 0..1 value; its seconds sit at sixths of the travel.
    constexpr float decaySeconds[] = { 0.5f, 1.0f, 2.0f, 5.0f, 10.0f, 15.0f, 20.0f };
}
