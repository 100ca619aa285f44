/*
 * Paints the plug-in's artwork into off-screen images, taking positions and value-to-position
 * conversions from PanelLayout. The panel picture starts with the background and sets the controls
 * over it at fixed sample values; the settings picture starts from that finished panel and covers
 * it from y = 87 down; the controls sheet lines up the moving parts at double size instead. Later
 * draws cover earlier ones, so the order of calls is the stacking order. No state is kept between
 * calls.
 */
#include "PanelPreview.h"

#include "PanelLayout.h"

namespace PanelPreview
{
    namespace
    {
        namespace L = PanelLayout;

        // The strip holds square frames stacked downwards, and the proportion picks one. Scaling
        // by knobFrames - 1 makes 0 the first frame and 1 the last: with 101 frames, 0.4 would
        // give frame 40. The proportion must stay within 0 to 1, or the source rectangle leaves
        // the frames.
        void knob (juce::Graphics& g, const juce::Image& strip, juce::Rectangle<int> bounds, double proportion)
        {
            const auto frame = juce::roundToInt ((L::knobFrames - 1) * proportion);
            const auto area = L::knobFrameArea (bounds);
            g.drawImage (strip, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                         0, frame * L::knobFrameSize, L::knobFrameSize, L::knobFrameSize);
        }

        // As an image button draws: scaled to fit its bounds, proportions kept, centred.
        void button (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> bounds)
        {
            g.drawImage (image, bounds.toFloat(), juce::RectanglePlacement::centred);
        }
    }

    juce::Image panel (const Images& images)
    {
        juce::Image out (juce::Image::RGB, L::panelWidth, L::panelHeight, true);
        juce::Graphics g (out);

        g.drawImageAt (images.background, 0, 0);

        const auto decay = L::decayHandleBounds (0.33);
        g.drawImage (images.decayHandle, decay.toFloat());

        knob (g, images.knobStrip, L::preDelayKnob, L::preDelayProportion (40.0));
        knob (g, images.knobStrip, L::mixKnob, L::mixProportion (70.0));

        button (g, images.inputNormal, L::inputButton);
        button (g, images.modulationDown, L::modulationButton);
        button (g, images.onDown, L::onButton);

        {
            // Clipping to the fader cuts off whatever part of the handle reaches past it. The
            // saved state ends with this block, so the narrow clip does not outlive the handle.
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (L::characterFader);
            g.drawImage (images.characterHandle, L::characterHandleBounds (L::characterProportion (2.5)).toFloat());
        }

        return out;
    }

    juce::Image settings (const Images& images)
    {
        auto out = panel (images);
        juce::Graphics g (out);
        const juce::Rectangle<int> overlay { 0, 87, L::panelWidth, L::panelHeight - 87 };
        g.drawImage (images.settingsBackground, overlay.toFloat());

        // From here on coordinates count from the overlay's top left corner: the bar at y = 480
        // lands at 567 in the image.
        g.setOrigin (overlay.getTopLeft());
        const auto w = overlay.getWidth();
        // The logo is drawn at 40 percent and centred across the width; the casts drop fractions
        // of a pixel.
        const auto lw = (int) (images.settingsLogo.getWidth() * 0.4f);
        const auto lh = (int) (images.settingsLogo.getHeight() * 0.4f);
        g.drawImage (images.settingsLogo, { (float) ((w - lw) / 2), 65.0f, (float) lw, (float) lh });

        // The bars and rows the settings panel prints over its background.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xbf));
        g.fillRect (0, 0, w, 40);
        g.fillRect (0, 480, w, 40);
        g.setColour (juce::Colours::black);
        g.setFont (juce::Font (36.0f).withTypefaceStyle ("Bold"));
        g.drawText ("CREDITS", 0, 0, w, 40, juce::Justification::centred);
        g.drawText ("GLOBAL SETTINGS", 0, 480, w, 40, juce::Justification::centred);

        g.setFont (juce::Font (30.0f));
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xbf));
        const char* rows[][2] = { { "model:", "ORVAmo" }, { "version:", "1.0.0" }, { "DSP:", "Velmarind" },
                                  { "GUI:", "Velmarind" }, { "website:", "" } };
        for (int i = 0; i < 5; ++i)
        {
            // Rows are 50 apart, from 140 to 340. Labels end 10 left of the middle and values
            // start 10 right of it, which leaves a gap of 20.
            const auto y = 140 + 50 * i;
            g.drawText (rows[i][0], 0, y, w / 2 - 10, 40, juce::Justification::centredRight);
            g.drawText (rows[i][1], w / 2 + 10, y, w / 2 - 10, 40, juce::Justification::centredLeft);
        }

        g.setColour (juce::Colour (0xffcfcfcf));
        g.drawText ("velmarind.example", 303, 339, w / 2 - 10, 40, juce::Justification::centred);
        for (const auto& [y, text] : { std::pair { 540, "show & edit values" }, std::pair { 590, "fader snaps to mouse position" } })
        {
            // The offset of 11.4 centres the circle in its 50-high row: 11.4 + 27.2 + 11.4 = 50.
            g.drawEllipse (108.0f, (float) y + 7.4f + 4.0f, 27.2f, 27.2f, 2.0f);
            g.setFont (juce::Font (32.0f));
            g.drawText (text, 100 + 45, y, w, 50, juce::Justification::centredLeft);
        }

        // The radius is half the height, so both ends are half circles, and 78 is half the width,
        // which centres the shape.
        g.fillRoundedRectangle (w / 2.0f - 78.0f, 867.0f, 156.0f, 76.0f, 38.0f);
        return out;
    }

    juce::Image controls (const Images& images)
    {
        juce::Image out (juce::Image::RGB, 1800, 900, true);
        juce::Graphics g (out);
        g.fillAll (juce::Colour (0xff202226));
        // Everything below is placed in units of two pixels, so the 1800 by 900 image offers 900
        // by 450 of them.
        g.addTransform (juce::AffineTransform::scale (2.0f));

        for (int i = 0; i < 5; ++i)
        {
            // Multiplying before dividing makes the fifth knob show exactly the last frame. With
            // 128 frames, 4 * 127 / 4 is 127, while 127 / 4 * 4 would stop at 124.
            const auto frame = i * (L::knobFrames - 1) / 4;
            g.drawImage (images.knobStrip, 10 + i * 160, 10, L::knobFrameSize, L::knobFrameSize,
                         0, frame * L::knobFrameSize, L::knobFrameSize, L::knobFrameSize);
        }

        g.drawImageAt (images.decayHandle, 10, 180);
        g.drawImageAt (images.characterHandle, 260, 180);

        const juce::Image* buttons[] = { &images.inputNormal, &images.inputDown, &images.onNormal, &images.onDown,
                                         &images.modulationNormal, &images.modulationDown };
        auto x = 360;
        for (const auto* b : buttons)
        {
            g.drawImageAt (*b, x, 180);
            x += b->getWidth() + 12;
        }

        return out;
    }
}
