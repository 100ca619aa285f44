#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Colours, fonts and small drawing helpers shared by every piece of the panel artwork, so that
// the background, the knobs, the handles and the buttons read as one instrument.
namespace ArtStyle
{
    // Panel surfaces, darkest first.
    const juce::Colour ink       { 0xff0b0c0e };
    const juce::Colour headerTop { 0xff16171a };
    const juce::Colour headerBot { 0xff0e0f11 };
    const juce::Colour panelTop  { 0xff25282d };
    const juce::Colour panelBot  { 0xff17191c };
    const juce::Colour plate     { 0xff1c1e22 };

    // Printing on the panel: names bright, scale numbers quieter.
    const juce::Colour labelText { 0xffe4e0d6 };
    const juce::Colour scaleText { 0xffa39c94 };
    const juce::Colour tickMark  { 0xff8d8780 };

    // The one accent: warm amber of the lit indicators.
    const juce::Colour accent    { 0xffffa63d };
    const juce::Colour accentHot { 0xffffd9a0 };
    const juce::Colour accentOff { 0xff3b2c1f };

    juce::Font font (float height, bool bold = true);
    juce::Font condensedFont (float height);

    // Every text the artwork prints is noted with the size it is seen at in the 399 x 613 window
    // (the 1x view), so the generator can hold each one to a legible minimum.
    constexpr float minimumCapHeightAt1x = 9.0f;

    struct PrintedText
    {
        juce::String text, image;
        float capHeightAt1x;  // height of its font's capitals and digits
        float xHeightAt1x;    // height of its font's lower-case letters without ascenders
    };

    // Sets the image the following texts are printed into and the scale it is seen at in the window.
    void beginImage (const juce::String& name, float scaleAt1x);
    void noteText (const juce::String& text, const juce::Font& f);
    const std::vector<PrintedText>& printedTexts();

    // Text with a dark shadow one pixel below, so it stays legible on any panel shade.
    void printText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification justification, juce::Colour colour, const juce::Font& f);

    // Soft shadow or glow of a filled path: the path is rendered into a scratch image, blurred
    // and drawn back with an offset.
    void softFill (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float blurRadius,
                   juce::Point<float> offset = {});

    // Recessed rounded plate: darker face, a dark edge above and a light edge below.
    void recessedPlate (juce::Graphics& g, juce::Rectangle<float> area, float corner);

    // Fine horizontal grain of brushed metal, from a fixed seed so the artwork is reproducible.
    void brushedGrain (juce::Graphics& g, juce::Rectangle<int> area, juce::int64 seed, float strength);

    // Point at the given distance from centre along a knob angle (radians, clockwise from 12 o'clock).
    juce::Point<float> polar (juce::Point<float> centre, float radius, float angle);
}
