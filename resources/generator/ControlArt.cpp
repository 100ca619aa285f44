/*
 * Paints the moving controls of the panel in code: the knob filmstrip, two fader caps and three
 * buttons in a lit and an unlit state. Each image starts transparent and is built from back to
 * front, with soft shadows and glows from softFill under the sharp shapes, so the order of the
 * drawing calls is part of the result. The knob splits into two still layers made once and the
 * parts that depend on the angle, painted anew for each frame. The fader caps share one painter,
 * and the two tall keys share their body and indicator. Coordinates are pixels of the image being
 * drawn.
 */
#include "ControlArt.h"

#include "ArtStyle.h"
#include "PanelLayout.h"

namespace ControlArt
{
    namespace
    {
        using namespace ArtStyle;

        // The frame size comes from the layout, but the radii below are fixed pixels and do not
        // follow it. The widest sharp part is the value groove, reaching 70 + 3 = 73 from the
        // centre, so a frame under 146 pixels would cut it off.
        constexpr float knobSize = (float) PanelLayout::knobFrameSize;
        const juce::Point<float> knobCentre { knobSize * 0.5f, knobSize * 0.5f };
        constexpr float ringRadius = 70.0f;
        constexpr float skirtRadius = 61.0f;
        constexpr float capRadius = 49.0f;

        juce::Path circle (juce::Point<float> centre, float radius)
        {
            // An ellipse is placed by the corner of its box, hence the step back by one radius.
            juce::Path p;
            p.addEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
            return p;
        }

        juce::Path arc (float radius, float from, float to)
        {
            juce::Path p;
            // Angles run clockwise from 12 o'clock as in polar, so arcs, ridges and pointer can
            // share the same values. The final true begins a new sub-path at the arc's start.
            p.addCentredArc (knobCentre.x, knobCentre.y, radius, radius, 0.0f, from, to, true);
            return p;
        }

        // What every frame shares: the drop shadow, the skirt's base and the lit cap. The light
        // comes from the top left and does not turn with the knob.
        juce::Image knobBase()
        {
            // Holds just the shadow and the skirt's disc. The cap is a separate image because the
            // turning ridges are drawn between the two.
            juce::Image image (juce::Image::ARGB, PanelLayout::knobFrameSize, PanelLayout::knobFrameSize, true);
            juce::Graphics g (image);

            softFill (g, circle (knobCentre, skirtRadius), juce::Colours::black.withAlpha (0.85f), 4.0f, { 0.0f, 4.0f });

            // The gradient runs from the upper left corner of the disc's box to the lower right
            // one, which sets the direction of the light.
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3d43), knobCentre.x - skirtRadius, knobCentre.y - skirtRadius,
                                                     juce::Colour (0xff101113), knobCentre.x + skirtRadius, knobCentre.y + skirtRadius, false));
            g.fillPath (circle (knobCentre, skirtRadius));
            return image;
        }

        juce::Image knobCap()
        {
            // Stays transparent around the cap and its shadow, so the ridges painted before it
            // remain visible on the skirt.
            juce::Image image (juce::Image::ARGB, PanelLayout::knobFrameSize, PanelLayout::knobFrameSize, true);
            juce::Graphics g (image);

            softFill (g, circle (knobCentre, capRadius), juce::Colours::black.withAlpha (0.7f), 2.5f, { 0.0f, 2.0f });

            // Stepping 0.7 of the radius both ways puts each end about 48.5 pixels from the centre
            // along the diagonal, so the gradient spans nearly the whole 49 pixel cap.
            juce::ColourGradient face (juce::Colour (0xff4b4f57), knobCentre.x - capRadius * 0.7f, knobCentre.y - capRadius * 0.7f,
                                       juce::Colour (0xff1b1d21), knobCentre.x + capRadius * 0.7f, knobCentre.y + capRadius * 0.7f, false);
            face.addColour (0.5, juce::Colour (0xff2d3036));
            g.setGradientFill (face);
            g.fillPath (circle (knobCentre, capRadius));

            // Satin rings on the cap face.
            for (float r = 6.0f; r < capRadius - 2.0f; r += 3.0f)
            {
                // The rings get stronger towards the rim, from an alpha of about 0.004 at radius 6
                // to about 0.032 at 45, the last one drawn.
                g.setColour (juce::Colours::white.withAlpha (r / capRadius * 0.035f));
                g.strokePath (circle (knobCentre, r), juce::PathStrokeType (0.8f));
            }

            // Specular glint, upper left.
            juce::ColourGradient glint (juce::Colours::white.withAlpha (0.16f), knobCentre.x - 16.0f, knobCentre.y - 20.0f,
                                        juce::Colours::transparentWhite, knobCentre.x - 16.0f + 26.0f, knobCentre.y - 20.0f, true);
            // A radial gradient whose second point lies 26 pixels from the first, which is the
            // distance at which the glint has faded out.
            g.setGradientFill (glint);
            g.fillPath (circle (knobCentre, capRadius - 1.0f));

            // Rim: bright at the top, dark at the bottom.
            g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.35f), knobCentre.x, knobCentre.y - capRadius,
                                                     juce::Colours::black.withAlpha (0.5f), knobCentre.x, knobCentre.y + capRadius, false));
            // A 1.5 pixel line centred 0.75 inside the edge covers 47.5 to 49, so the rim does not
            // widen the cap.
            g.strokePath (circle (knobCentre, capRadius - 0.75f), juce::PathStrokeType (1.5f));
            return image;
        }
    }

    void paintKnobFrame (juce::Graphics& g, double proportion)
    {
        // Neither layer depends on the angle, so they are made on the first call and reused for
        // every later frame.
        static const juce::Image base = knobBase();
        static const juce::Image cap = knobCap();

        const auto angle = PanelLayout::knobAngle (proportion);

        // Value ring: a dark groove over the whole sweep, lit from the minimum up to the pointer.
        g.setColour (ink);
        // The groove is 6 wide and the lit line on it 4, which leaves a dark pixel along each side
        // of the light.
        g.strokePath (arc (ringRadius, PanelLayout::knobStartAngle, PanelLayout::knobEndAngle),
                      juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        // The margin of 0.01 radians is about 0.7 pixels along the ring. Below it the rounded ends
        // would turn an almost empty arc into a glowing dot.
        if (angle > PanelLayout::knobStartAngle + 0.01f)
        {
            juce::Path lit;
            // softFill blurs filled shapes, so the line is first turned into its outline; the same
            // outline is then filled sharply over its own glow.
            juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
                .createStrokedPath (lit, arc (ringRadius, PanelLayout::knobStartAngle, angle));
            softFill (g, lit, accent.withAlpha (0.6f), 2.5f);
            g.setColour (accent);
            g.fillPath (lit);
        }
        else
        {
            // At the minimum a small unlit dot marks where the ring starts.
            g.setColour (accentOff.brighter (0.4f));
            const auto start = polar (knobCentre, ringRadius, PanelLayout::knobStartAngle);
            // Four pixels across, the same as the width of the lit line.
            g.fillEllipse (start.x - 2.0f, start.y - 2.0f, 4.0f, 4.0f);
        }

        // Painted after the ring, so where the skirt's shadow reaches the ring it darkens it.
        g.drawImageAt (base, 0, 0);

        // Knurled skirt: the ridges turn with the knob, their shading follows the fixed light.
        constexpr int ridges = 44;
        for (int i = 0; i < ridges; ++i)
        {
            // Adding the pointer's angle makes the ridges turn with the knob; 44 of them stand
            // about 8.2 degrees apart.
            const auto a = angle + juce::MathConstants<float>::twoPi * (float) i / (float) ridges;
            // Reaches 1 at an eighth of a turn left of the top and 0 directly opposite. It uses
            // the ridge's position on screen, so the bright side stays at the upper left at every
            // knob angle.
            const auto light = 0.5f + 0.5f * std::cos (a + juce::MathConstants<float>::pi * 0.25f);
            const auto inner = polar (knobCentre, capRadius + 1.0f, a);
            const auto outer = polar (knobCentre, skirtRadius - 1.0f, a);
            g.setColour (juce::Colours::white.withAlpha (0.05f + 0.22f * light));
            g.drawLine ({ inner, outer }, 1.6f);
            // Half the spacing between ridges, which puts a dark groove midway between each pair
            // of light lines.
            const auto shade = juce::MathConstants<float>::twoPi / (float) ridges * 0.5f;
            g.setColour (juce::Colours::black.withAlpha (0.45f));
            g.drawLine ({ polar (knobCentre, capRadius + 1.0f, a + shade), polar (knobCentre, skirtRadius - 1.0f, a + shade) }, 1.2f);
        }

        g.drawImageAt (cap, 0, 0);

        // Pointer: a light line with a dark edge, from near the centre to the cap's rim.
        const juce::Line<float> pointer { polar (knobCentre, 16.0f, angle), polar (knobCentre, capRadius - 6.0f, angle) };
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        // The dark line is 7 wide and the light one on top 4.5, so 1.25 pixels of edge show on
        // either side.
        g.drawLine (pointer, 7.0f);
        g.setColour (juce::Colour (0xfff3efe6));
        juce::Path line;
        line.startNewSubPath (pointer.getStart());
        line.lineTo (pointer.getEnd());
        // Stroked as a path because drawLine has no rounded ends.
        g.strokePath (line, juce::PathStrokeType (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    juce::Image knobFilmstrip()
    {
        const auto frames = PanelLayout::knobFrames;
        const auto size = PanelLayout::knobFrameSize;
        // Frames are stacked downwards, with the minimum position at the top.
        juce::Image strip (juce::Image::ARGB, size, size * frames, true);
        juce::Graphics g (strip);

        for (int frame = 0; frame < frames; ++frame)
        {
            // Restores clip and origin after each frame; without it the origins would add up and
            // the clips would soon leave nothing to paint on.
            juce::Graphics::ScopedSaveState state (g);
            // The clip is given in strip coordinates, so it has to come before the origin moves.
            // It keeps a frame's shadow out of its neighbours.
            g.reduceClipRegion (0, frame * size, size, size);
            g.setOrigin (0, frame * size);
            // Dividing by one less than the count makes the last frame exactly 1. With 101 frames,
            // frame 50 would be 0.5. At least two frames are needed, or this divides by zero.
            paintKnobFrame (g, (double) frame / (double) (frames - 1));
        }

        return strip;
    }

    namespace
    {
        // A fader cap seen from above: grooved grip faces either side of a bright index line.
        // vertical = the cap of a vertical fader (index line horizontal).
        juce::Image faderCap (int width, int height, juce::Rectangle<float> cap, bool vertical)
        {
            // The image is larger than the cap so that the shadow fits around it; width, height
            // and cap have to be chosen together.
            juce::Image image (juce::Image::ARGB, width, height, true);
            juce::Graphics g (image);

            juce::Path body;
            body.addRoundedRectangle (cap, 5.0f);
            softFill (g, body, juce::Colours::black.withAlpha (0.9f), 4.0f, vertical ? juce::Point<float> { 0.0f, 5.0f }
                                                                                      : juce::Point<float> { 3.0f, 4.0f });

            const auto from = vertical ? cap.getTopLeft() : cap.getTopLeft();
            // The shading follows the direction of travel: downwards on a vertical fader, to the
            // right on a horizontal one.
            const auto to = vertical ? cap.getBottomLeft() : cap.getTopRight();
            juce::ColourGradient face (juce::Colour (0xff5a5e66), from.x, from.y, juce::Colour (0xff17181b), to.x, to.y, false);
            // Two nearly equal colours close to the middle make the shading almost level where the
            // index line goes.
            face.addColour (0.45, juce::Colour (0xff32353b));
            face.addColour (0.55, juce::Colour (0xff292c31));
            g.setGradientFill (face);
            g.fillPath (body);

            // Grip grooves, each a dark cut with a lit edge after it.
            const auto length = vertical ? cap.getHeight() : cap.getWidth();
            const auto centre = vertical ? cap.getCentreY() : cap.getCentreX();
            // Takes the values -1 and 1, one for each side of the index line.
            for (int side = -1; side <= 1; side += 2)
            {
                for (int k = 1; k <= 3; ++k)
                {
                    // The grooves lie 0.22, 0.32 and 0.42 of the length from the centre, while the
                    // cap ends at 0.5. On the decay cap, 73 long and centred at 43.5, the first
                    // pair falls at about 27.4 and 59.6.
                    const auto pos = centre + (float) side * (length * 0.12f + (float) k * length * 0.1f);
                    const auto a = vertical ? juce::Line<float> { cap.getX() + 6.0f, pos, cap.getRight() - 6.0f, pos }
                                            : juce::Line<float> { pos, cap.getY() + 6.0f, pos, cap.getBottom() - 6.0f };
                    // The lit edge sits below or to the right of its cut, on the side facing the
                    // light from the upper left.
                    const auto shift = vertical ? juce::Point<float> { 0.0f, 1.5f } : juce::Point<float> { 1.5f, 0.0f };
                    g.setColour (juce::Colours::black.withAlpha (0.6f));
                    g.drawLine (a, 1.5f);
                    g.setColour (juce::Colours::white.withAlpha (0.14f));
                    g.drawLine ({ a.getStart() + shift, a.getEnd() + shift }, 1.0f);
                }
            }

            // Index line across the cap: where the value is read against the scale.
            const auto index = vertical ? juce::Rectangle<float> (cap.getX() + 2.0f, centre - 2.0f, cap.getWidth() - 4.0f, 4.0f)
                                        : juce::Rectangle<float> (centre - 2.0f, cap.getY() + 2.0f, 4.0f, cap.getHeight() - 4.0f);
            g.setColour (juce::Colours::black.withAlpha (0.7f));
            // One pixel more on each side gives the light line a dark border.
            g.fillRect (index.expanded (1.0f));
            g.setColour (juce::Colour (0xfff3efe6));
            g.fillRect (index);

            // Bevel: top and left edges catch the light.
            g.setColour (juce::Colours::white.withAlpha (0.3f));
            // The white line goes all the way round; the dark one that follows covers it on the
            // lower 40 percent, so only the upper part keeps the highlight.
            g.drawRoundedRectangle (cap.reduced (0.5f), 5.0f, 1.0f);
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            juce::Path lower;
            lower.addRoundedRectangle (cap.reduced (0.5f), 5.0f);
            g.saveState();
            g.reduceClipRegion (cap.withTrimmedTop (cap.getHeight() * 0.6f).toNearestInt());
            g.strokePath (lower, juce::PathStrokeType (1.0f));
            g.restoreState();
            return image;
        }
    }

    juce::Image decayHandle()
    {
        // Centred on the handle's middle row, which the editor aligns with the scale.
        const juce::Rectangle<float> cap { 40.0f, 7.0f, 155.0f, 73.0f };
        // This cap spans 7 to 80 vertically, so its index line is centred at 43.5. Moving the cap
        // inside the image shifts the line against the scale unless the editor's alignment changes
        // too.
        return faderCap (PanelLayout::decayHandleWidth, PanelLayout::decayHandleHeight, cap, true);
    }

    juce::Image characterHandle()
    {
        // The lower part of the image is clipped by the fader; the cap sits where the track runs.
        const juce::Rectangle<float> cap { 12.0f, 9.0f, 58.0f, 97.0f };
        // The index line stands upright here, centred at 12 + 58 / 2 = 41 pixels from the left of
        // the image.
        return faderCap (PanelLayout::characterHandleWidth, PanelLayout::characterHandleHeight, cap, false);
    }

    namespace
    {
        // Tall key: a raised body when off, pressed in with a warm inner glow when lit.
        void paintKeyBody (juce::Graphics& g, juce::Rectangle<float> body, bool lit)
        {
            juce::Path shape;
            shape.addRoundedRectangle (body, 9.0f);
            // A pressed key sits closer to the panel, so its shadow drops by 1 pixel instead of 3.
            softFill (g, shape, juce::Colours::black.withAlpha (0.9f), 3.0f, { 0.0f, lit ? 1.0f : 3.0f });

            juce::ColourGradient face (juce::Colour (lit ? 0xff2b2d32 : 0xff3c3f46), body.getX(), body.getY(),
                                       juce::Colour (lit ? 0xff1f2024 : 0xff1c1e21), body.getX(), body.getBottom(), false);
            g.setGradientFill (face);
            g.fillPath (shape);

            if (lit)
            {
                // Light leaking from inside the key along its edge.
                g.setColour (accent.withAlpha (0.12f));
                g.fillPath (shape);
                g.saveState();
                // Keeps the blurred light inside the key's rounded outline, as the blur would
                // otherwise spread onto the panel.
                g.reduceClipRegion (shape);
                juce::Path edge;
                edge.addRoundedRectangle (body.reduced (1.0f), 8.0f);
                juce::Path stroke;
                juce::PathStrokeType (5.0f).createStrokedPath (stroke, edge);
                // Only the blurred form of this line is drawn, so the light has no hard border.
                softFill (g, stroke, accent.withAlpha (0.5f), 3.0f);
                // Pressed: shadow under the top edge.
                g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.5f), 0.0f, body.getY(),
                                                         juce::Colours::transparentBlack, 0.0f, body.getY() + 14.0f, false));
                // A plain rectangle is enough because the clip already has the key's shape. The
                // shadow fades out 14 pixels below the top edge.
                g.fillRect (body);
                g.restoreState();
            }
            else
            {
                g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.35f), 0.0f, body.getY(),
                                                         juce::Colours::white.withAlpha (0.0f), 0.0f, body.getY() + 30.0f, false));
                g.drawRoundedRectangle (body.reduced (0.5f), 9.0f, 1.0f);
            }

            // Shared by both states, and drawn after the clip has been lifted so it does not cut
            // into the outline.
            g.setColour (juce::Colours::black.withAlpha (0.8f));
            g.drawRoundedRectangle (body.reduced (0.5f), 9.0f, 1.0f);
        }

        void paintLed (juce::Graphics& g, juce::Rectangle<float> led, bool lit)
        {
            juce::Path shape;
            // A corner of half the height makes the ends fully round.
            shape.addRoundedRectangle (led, led.getHeight() * 0.5f);
            g.setColour (juce::Colours::black.withAlpha (0.8f));
            // The dark socket grows by 1.5 on each side and so does its corner, which keeps its
            // ends round: 9 high with a corner of 4.5 becomes 12 with 6.
            g.fillRoundedRectangle (led.expanded (1.5f), led.getHeight() * 0.5f + 1.5f);

            if (lit)
            {
                softFill (g, shape, accent, 4.0f);
                // A radial gradient from the middle to the left end, so the light is hottest in
                // the centre and reaches the plain accent at both ends.
                g.setGradientFill (juce::ColourGradient (accentHot, led.getCentreX(), led.getCentreY(),
                                                         accent, led.getX(), led.getCentreY(), true));
                g.fillPath (shape);
            }
            else
            {
                g.setColour (accentOff);
                g.fillPath (shape);
                g.setColour (juce::Colours::white.withAlpha (0.08f));
                // A faint reflection on the upper part of the unlit lens, about 36 by 3 pixels for
                // a lens of 40 by 9.
                g.fillRoundedRectangle (led.withHeight (led.getHeight() * 0.45f).reduced (2.0f, 0.5f), 2.0f);
            }
        }

        void glowText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, const juce::Font& f, bool lit, juce::Colour unlit)
        {
            if (lit)
            {
                // The lit text is drawn as a path and does not go through printText, so it has to
                // be noted by hand. The other branch must not do this, as printText notes the text
                // itself.
                noteText (text, f);
                juce::GlyphArrangement glyphs;
                // The last argument allows a single line only.
                glyphs.addFittedText (f, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Justification::centred, 1);
                juce::Path path;
                glyphs.createPath (path);
                softFill (g, path, accent, 3.0f);
                g.setColour (accentHot);
                g.fillPath (path);
            }
            else
            {
                printText (g, text, area, juce::Justification::centred, unlit, f);
            }
        }

        juce::Image keyImage (int width, int height)
        {
            // The true clears the image to transparent, so the area around the key lets the panel
            // show through.
            return juce::Image (juce::Image::ARGB, width, height, true);
        }
    }

    juce::Image inputButton (bool lit)
    {
        // Has to come before the first text below, so that both words are recorded under this
        // image and scale.
        beginImage (lit ? "inputButtonDown" : "inputButtonNormal", PanelLayout::windowScale);
        auto image = keyImage (79, 208);
        juce::Graphics g (image);
        const juce::Rectangle<float> body { 4.0f, 3.0f, 71.0f, 200.0f };
        paintKeyBody (g, body, lit);
        // The lamp is 40 wide and starts at 19.5, which centres it at 39.5, the middle of both the
        // key and the 79 pixel image.
        paintLed (g, { 19.5f, 20.0f, 40.0f, 9.0f }, lit);

        // Both modes are printed on the key; the active one stands out. The key is narrow, so the
        // letters are narrowed to fit rather than made smaller.
        auto f = condensedFont (PanelLayout::smallTextHeight);
        // STEREO gets 71 - 10 = 61 pixels. If it measured 76.25 the scale would be 0.8; the upper
        // limit of 1 means short text is not stretched. MONO uses the same font, so the letters of
        // both words match.
        f = f.withHorizontalScale (juce::jmin (1.0f, (body.getWidth() - 10.0f) / f.getStringWidthFloat ("STEREO")));
        const auto dim = juce::Colour (0xff6c6863);
        glowText (g, "STEREO", { body.getX(), 64.0f, body.getWidth(), 30.0f }, f, lit, dim);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        // A dark line with a faint light one directly below it looks like a groove cut between the
        // two words.
        g.fillRect (body.getX() + 12.0f, 111.0f, body.getWidth() - 24.0f, 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRect (body.getX() + 12.0f, 112.0f, body.getWidth() - 24.0f, 1.0f);
        // MONO is bright while the key is unlit and dim while it is lit, the opposite of STEREO.
        // It has no glow in either state.
        printText (g, "MONO", { body.getX(), 130.0f, body.getWidth(), 30.0f }, juce::Justification::centred,
                   lit ? dim : labelText, f);
        return image;
    }

    juce::Image onButton (bool lit)
    {
        // Nothing is printed on this key, so it needs no beginImage call.
        auto image = keyImage (97, 208);
        juce::Graphics g (image);
        const juce::Rectangle<float> body { 4.0f, 3.0f, 89.0f, 200.0f };
        paintKeyBody (g, body, lit);
        paintLed (g, { 28.5f, 20.0f, 40.0f, 9.0f }, lit);

        // Power symbol: an open ring with a bar through its gap.
        const juce::Point<float> c { body.getCentreX(), 118.0f };
        constexpr float r = 20.0f;
        juce::Path symbol;
        // The arc runs clockwise from 36 to 324 degrees, which leaves a gap of 72 degrees at the
        // top for the bar.
        symbol.addCentredArc (c.x, c.y, r, r, 0.0f, 0.2f * juce::MathConstants<float>::pi,
                              1.8f * juce::MathConstants<float>::pi, true);
        // A new sub-path keeps the bar from being joined to the end of the arc. It runs from 5
        // pixels above the ring, at 93, down to 116, just short of the centre.
        symbol.startNewSubPath (c.x, c.y - r - 5.0f);
        symbol.lineTo (c.x, c.y - 2.0f);
        juce::Path stroked;
        // Arc and bar become one outline, used for both the blur and the sharp fill, so the two
        // always line up.
        juce::PathStrokeType (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroked, symbol);

        if (lit)
        {
            softFill (g, stroked, accent, 4.0f);
            g.setColour (accentHot);
            g.fillPath (stroked);
        }
        else
        {
            // Unlit, the same outline casts a dark shadow downwards instead of glowing on all
            // sides.
            softFill (g, stroked, juce::Colours::black.withAlpha (0.8f), 1.0f, { 0.0f, 1.5f });
            g.setColour (juce::Colour (0xff8f8a84));
            g.fillPath (stroked);
        }
        return image;
    }

    juce::Image modulationButton (bool lit)
    {
        juce::Image image (juce::Image::ARGB, 48, 48, true);
        juce::Graphics g (image);
        const juce::Point<float> c { 24.0f, 24.0f };

        juce::Path bezel = circle (c, 22.0f);
        softFill (g, bezel, juce::Colours::black.withAlpha (0.9f), 1.5f, { 0.0f, 1.5f });
        // Runs from 2 to 46, the top and bottom of a bezel of radius 22 centred at 24.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a4d54), 0.0f, 2.0f, juce::Colour (0xff141518), 0.0f, 46.0f, false));
        g.fillPath (bezel);

        // Ring light between bezel and face.
        const auto ring = circle (c, 18.5f);
        juce::Path ringStroke;
        // The ring covers radii 17.25 to 19.75. The face painted later stops at 16, so a narrow
        // band of bezel stays visible between them.
        juce::PathStrokeType (2.5f).createStrokedPath (ringStroke, ring);
        if (lit)
        {
            softFill (g, ringStroke, accent, 2.0f);
            g.setColour (accent);
        }
        else
        {
            g.setColour (accentOff);
        }
        g.fillPath (ringStroke);

        const auto face = circle (c, 16.0f);
        // The gradient spans 8 to 40, the height of the face. Only its upper colour changes with
        // the state, darker when lit as if the button were pressed.
        g.setGradientFill (juce::ColourGradient (juce::Colour (lit ? 0xff2c2e33 : 0xff3a3d44), 0.0f, 8.0f,
                                                 juce::Colour (0xff1b1c20), 0.0f, 40.0f, false));
        g.fillPath (face);
        if (lit)
        {
            g.setColour (accent.withAlpha (0.12f));
            g.fillPath (face);
        }

        // A sine wave on the face.
        juce::Path wave;
        // 41 points make 40 short segments covering one full period, from x = 14 to x = 34.
        for (int i = 0; i <= 40; ++i)
        {
            const auto t = (float) i / 40.0f;
            const auto x = c.x - 10.0f + 20.0f * t;
            // Subtracted because y grows downwards: a quarter of the way along the curve peaks at
            // 19, and at three quarters it dips to 29.
            const auto y = c.y - 5.0f * std::sin (t * juce::MathConstants<float>::twoPi);
            if (i == 0) wave.startNewSubPath (x, y); else wave.lineTo (x, y);
        }
        juce::Path waveStroke;
        juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (waveStroke, wave);
        if (lit)
        {
            // The glow goes under the wave, and the colour for the sharp fill after this block is
            // set only once the blur has been drawn.
            softFill (g, waveStroke, accent, 1.5f);
            g.setColour (accentHot);
        }
        else
        {
            g.setColour (juce::Colour (0xff9a958e));
        }
        g.fillPath (waveStroke);
        return image;
    }
}
