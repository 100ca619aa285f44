/*
 * Paints the panel's fixed artwork into fresh images and returns them by value. An image function
 * first calls beginImage with a name and the scale the image is shown at, then lays down a ground
 * and finally draws text and marks over it; later drawing covers earlier drawing, so that order
 * matters. The main background hands one Graphics to a helper per section, and these share the
 * small text, tick and slot helpers. Fader and knob scales take their positions from PanelLayout's
 * value functions, so a change to a control's bounds or handle size there moves its marks here
 * too. No state is kept between calls apart from what ArtStyle may record.
 */
#include "PanelArt.h"

#include "ArtStyle.h"
#include "PanelLayout.h"

namespace PanelArt
{
    namespace
    {
        using namespace ArtStyle;
        namespace L = PanelLayout;

        const auto productName = juce::String ("ORVAmo");
        const auto makerName = juce::String ("Velmarind");

        // The product name with its last two letters in the accent colour; returns its width.
        float wordmark (juce::Graphics& g, juce::Point<float> topLeft, const juce::Font& f, juce::Colour main)
        {
            // The split is by character count: "ORVAmo" gives "ORVA" and "mo". A name of another
            // length would keep its first four letters in the main colour and put the rest in the
            // accent.
            const auto head = productName.substring (0, 4);
            const auto tail = productName.substring (4);
            const auto headWidth = f.getStringWidthFloat (head);
            const auto tailWidth = f.getStringWidthFloat (tail);
            const auto h = f.getHeight();
            // The boxes are 2 px wider than the measured text, but the tail starts at the unpadded
            // head width, so the two halves join without a gap. The returned width leaves the
            // padding out as well.
            printText (g, head, { topLeft.x, topLeft.y, headWidth + 2.0f, h }, juce::Justification::centredLeft, main, f);
            printText (g, tail, { topLeft.x + headWidth, topLeft.y, tailWidth + 2.0f, h }, juce::Justification::centredLeft, accent, f);
            return headWidth + tailWidth;
        }

        // Centres the text on centreX in a box 300 px wide, so callers pass the middle of the
        // control and need not measure the text.
        void title (juce::Graphics& g, const juce::String& text, float centreX, float top, float height = 28.0f)
        {
            const auto f = font (height).withExtraKerningFactor (0.06f);
            printText (g, text, { centreX - 150.0f, top, 300.0f, height + 4.0f }, juce::Justification::centred, labelText, f);
        }

        juce::Font captionFont()
        {
            return font (L::smallTextHeight, false);
        }

        juce::Font numberFont()
        {
            return font (L::smallTextHeight);
        }

        // Takes a free box and justification, which the header needs for its left-aligned line;
        // the overload below is for the boxes in the layout table, centred.
        void caption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification j)
        {
            printText (g, text, area, j, scaleText, captionFont());
        }

        void caption (juce::Graphics& g, const L::Caption& c)
        {
            caption (g, c.text, c.area, juce::Justification::centred);
        }

        // The 90 x 30 box is built around the given point, so callers place a number by its middle
        // whatever its length.
        void scaleNumber (juce::Graphics& g, const juce::String& text, juce::Point<float> centre)
        {
            printText (g, text, { centre.x - 45.0f, centre.y - 15.0f, 90.0f, 30.0f }, juce::Justification::centred,
                       scaleText, numberFont());
        }

        // The dark copy lies 1 px lower and has to be drawn first, so that it shows as a shadow
        // under the mark instead of dulling it.
        void tick (juce::Graphics& g, juce::Line<float> line, bool major)
        {
            g.setColour (juce::Colours::black.withAlpha (0.6f));
            g.drawLine (line.getStartX(), line.getStartY() + 1.0f, line.getEndX(), line.getEndY() + 1.0f, major ? 2.5f : 1.5f);
            g.setColour (major ? tickMark : tickMark.withAlpha (0.7f));
            g.drawLine (line, major ? 2.5f : 1.5f);
        }

        // Slot a fader handle runs in: a dark cut with a lit lower lip.
        void slot (juce::Graphics& g, juce::Rectangle<float> area)
        {
            // Half the shorter side makes the ends round whichever way the slot runs: a 10 px slot
            // gets radius 5, and the inner cut, 2 px smaller all round, gets 3.
            const auto r = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
            g.setColour (juce::Colours::white.withAlpha (0.08f));
            // Grown by 1 px and moved down by 1 px, the light shape ends level with the slot at
            // the top but reaches 2 px below it, so once the ink covers it a rim is left at the
            // sides and bottom.
            g.fillRoundedRectangle (area.translated (0.0f, 1.0f).expanded (1.0f), r + 1.0f);
            g.setColour (ink);
            g.fillRoundedRectangle (area, r);
            g.setColour (juce::Colours::black);
            g.fillRoundedRectangle (area.reduced (2.0f), r - 2.0f);
        }

        void header (juce::Graphics& g)
        {
            const juce::Rectangle<float> strip { 0.0f, 0.0f, (float) L::panelWidth, 86.0f };
            g.setGradientFill (juce::ColourGradient (headerTop, 0.0f, 0.0f, headerBot, 0.0f, strip.getBottom(), false));
            g.fillRect (strip);
            brushedGrain (g, strip.toNearestInt(), 7, 0.02f);

            // Product name where the settings click area is; a small gear says it opens something.
            const auto nameWidth = wordmark (g, { 24.0f, 4.0f }, font (46.0f), labelText);
            caption (g, "ALGORITHMIC REVERB", { 26.0f, 52.0f, 340.0f, 28.0f }, juce::Justification::centredLeft);

            // The gear follows the measured name but stops at x = 236. Its teeth reach 9.5 px from
            // the centre, so at that limit it ends at 245.5, still inside the 249 px wide settings
            // click area.
            const juce::Point<float> gear { juce::jmin (24.0f + nameWidth + 18.0f, 236.0f), 30.0f };
            juce::Path teeth;
            for (int i = 0; i < 8; ++i)
            {
                juce::Path tooth;
                // A tooth spans 4.5 to 9.5 px above the origin, overlapping the 6.5 px disc added
                // below, so no gap shows between them. The loop turns copies of it in steps of 45
                // degrees.
                tooth.addRectangle (-2.0f, -9.5f, 4.0f, 5.0f);
                teeth.addPath (tooth, juce::AffineTransform::rotation (juce::MathConstants<float>::twoPi * (float) i / 8.0f));
            }
            teeth.addEllipse (-6.5f, -6.5f, 13.0f, 13.0f);
            // Disc and teeth overlap in one path; even-odd filling would cut those overlaps out as
            // holes.
            teeth.setUsingNonZeroWinding (true);
            g.setColour (scaleText);
            g.fillPath (teeth, juce::AffineTransform::translation (gear));
            // The hub is not a real hole but a dot in the header's top colour, so it has to be
            // painted after the gear.
            g.setColour (headerTop);
            g.fillEllipse (gear.x - 3.0f, gear.y - 3.0f, 6.0f, 6.0f);

            // The maker's name alone on the right: a second caption there would run into the first.
            printText (g, makerName, { 380.0f, 22.0f, 262.0f, 40.0f }, juce::Justification::centredRight, labelText,
                       juce::Font ("DejaVu Serif", 34.0f, juce::Font::bold | juce::Font::italic));

            // Seam between header and panel, with a thin line of the accent.
            g.setColour (accent.withAlpha (0.75f));
            g.fillRect (0.0f, 84.0f, strip.getWidth(), 1.5f);
            g.setColour (juce::Colours::black);
            g.fillRect (0.0f, 85.5f, strip.getWidth(), 1.5f);
        }

        void decaySection (juce::Graphics& g)
        {
            title (g, "DECAY", 90.0f, 124.0f);
            // Captions are picked by their position in PanelLayout::captions, here and in the
            // other sections, so reordering that table would put the wrong text beside a control.
            caption (g, L::captions[0]);

            // The slot follows the handle's centre line, not the fader's bounds. With the present
            // sizes the line runs from y = 230 at full value to 664 at zero, and the slot extends
            // 16 px past both ends, from 214 to 680.
            const auto trackX = (float) L::decayFader.getCentreX();
            const auto top = L::decayIndexY (1.0);
            const auto bottom = L::decayIndexY (0.0);
            slot (g, { trackX - 5.0f, top - 16.0f, 10.0f, bottom - top + 32.0f });

            // Major marks at the seconds of the scale's sixths, minor ones halfway between.
            for (int k = 0; k <= 12; ++k)
            {
                // Even steps fall on the sixths that carry a label. For k = 6 the proportion is
                // 0.5, which gives y = 447 and decaySeconds[3], so "5" is printed there. The
                // highest index is 12 / 2 = 6, the last of the seven entries; more steps would
                // need more entries.
                const auto major = (k % 2) == 0;
                const auto y = L::decayIndexY ((double) k / 12.0);
                const auto inner = major ? 32.0f : 18.0f;
                // The inner ends at 100 and 286 are both 93 px from the track at 193. A major mark
                // starts at 68, which leaves 4 px to the right edge of the number's box at 64.
                tick (g, { 100.0f - inner, y, 100.0f, y }, major);
                tick (g, { 286.0f, y, 286.0f + inner, y }, major);

                if (major)
                {
                    const auto seconds = L::decaySeconds[k / 2];
                    // Values from one second up are cut to whole numbers, which suits the present
                    // table; an entry such as 1.5 would be printed as "1".
                    const auto text = seconds < 1.0f ? juce::String (seconds, 1) : juce::String ((int) seconds);
                    printText (g, text, { 4.0f, y - 15.0f, 60.0f, 30.0f }, juce::Justification::centredRight, scaleText, numberFont());
                }
            }
        }

        void modulationSection (juce::Graphics& g)
        {
            const auto c = L::modulationButton.toFloat().getCentre();
            title (g, "MODULATION", c.x, 88.0f, L::smallTextHeight);

            // The lighter disc sits 1 px lower and is mostly covered by the ink disc, leaving a
            // lit lower edge. The ink is 76 px wide against the button's 70, so 3 px of it frame
            // the button's bounds.
            g.setColour (juce::Colours::white.withAlpha (0.06f));
            g.fillEllipse (juce::Rectangle<float> (78.0f, 78.0f).withCentre (c.translated (0.0f, 1.0f)));
            g.setColour (ink);
            g.fillEllipse (juce::Rectangle<float> (76.0f, 76.0f).withCentre (c));
        }

        // Knob scale: marks just outside the knob's value ring, numbers further out.
        struct Mark { double proportion; juce::String text; };

        // Draws the dark bed first and the marks over it. A mark with text becomes a long tick
        // with a number, one with empty text a short tick.
        void knobScale (juce::Graphics& g, juce::Rectangle<int> knob, const std::vector<Mark>& marks)
        {
            // The centre comes from the area the knob frame is drawn into, as the marks have to
            // turn about the same point as the pointer.
            const auto c = L::knobCentre (knob);

            g.setColour (juce::Colours::white.withAlpha (0.05f));
            g.fillEllipse (juce::Rectangle<float> (164.0f, 164.0f).withCentre (c.translated (0.0f, 1.0f)));
            g.setColour (ink.withAlpha (0.85f));
            g.fillEllipse (juce::Rectangle<float> (162.0f, 162.0f).withCentre (c));

            for (const auto& mark : marks)
            {
                const auto a = L::knobAngle (mark.proportion);
                const auto major = mark.text.isNotEmpty();
                // Ticks start at radius 84, 3 px outside the bed's edge at 81.
                tick (g, { polar (c, 84.0f, a), polar (c, major ? 95.0f : 90.0f, a) }, major);

                if (major)
                {
                    // Numbers sit on a circle, pushed out a little more where they are widest.
                    const auto width = numberFont().getStringWidthFloat (mark.text);
                    // The sine is largest at the sides of the dial, where a number's width points
                    // towards the ticks, and zero at the top. A 40 px wide number would sit at
                    // radius 122 at the side and at 110 at the top.
                    const auto radius = 110.0f + std::abs (std::sin (a)) * width * 0.3f;
                    scaleNumber (g, mark.text, polar (c, radius, a));
                }
            }
        }

        void preDelaySection (juce::Graphics& g)
        {
            const auto c = L::knobCentre (L::preDelayKnob);
            title (g, "PRE-DELAY", c.x, 104.0f);
            caption (g, L::captions[1]);

            std::vector<Mark> marks;
            // These delays get unlabelled ticks. The scale is a power curve that gives short
            // delays more room: 10 ms is 4 % of the range but lies about 9 % along the sweep, and
            // 50 ms about 30 %.
            for (const auto ms : { 5, 15, 20, 30, 40, 75, 125, 175, 200, 225 })
                marks.push_back ({ L::preDelayProportion (ms), {} });
            marks.push_back ({ 0.0, "OFF" });
            for (const auto ms : { 10, 25, 50, 100, 150, 250 })
                marks.push_back ({ L::preDelayProportion (ms), juce::String (ms) });
            knobScale (g, L::preDelayKnob, marks);
        }

        void mixSection (juce::Graphics& g)
        {
            const auto c = L::knobCentre (L::mixKnob);
            title (g, "MIX", c.x, 414.0f);
            caption (g, L::captions[2]);

            std::vector<Mark> marks;
            // Steps of 5 are needed to reach 25 and 75. The test for multiples of 25 has to come
            // before the one for tens, or those two would be skipped; 5, 15, 35 and the like get
            // no mark, while 10, 20, 30 and so on get a short one.
            for (int percent = 0; percent <= 100; percent += 5)
            {
                juce::String text;
                if (percent == 0) text = "DRY";
                else if (percent == 100) text = "WET";
                else if (percent % 25 == 0) text = juce::String (percent);
                else if (percent % 10 != 0) continue;
                marks.push_back ({ L::mixProportion (percent), text });
            }
            knobScale (g, L::mixKnob, marks);
        }

        void characterSection (juce::Graphics& g)
        {
            const auto fader = L::characterFader.toFloat();
            title (g, "CHARACTER", fader.getCentreX(), 742.0f, 26.0f);

            const auto y = fader.getCentreY();
            // As on the decay fader, the ends are the handle's centre positions, here x = 198 and
            // 466, with 16 px of slot beyond them.
            const auto left = L::characterIndexX (0.0);
            const auto right = L::characterIndexX (1.0);
            slot (g, { left - 16.0f, y - 5.0f, right - left + 32.0f, 10.0f });

            for (int value = -10; value <= 10; ++value)
            {
                const auto x = L::characterIndexX (L::characterProportion (value));
                // The remainder is also zero for -10 and -5, so the negative half gets the same
                // long marks as the positive one.
                const auto major = value % 5 == 0;
                const auto length = major ? 14.0f : 7.0f;
                tick (g, { x, fader.getY() - 3.0f - length, x, fader.getY() - 3.0f }, major);
                tick (g, { x, fader.getBottom() + 3.0f, x, fader.getBottom() + 3.0f + length }, major);

                if (major)
                    scaleNumber (g, value > 0 ? "+" + juce::String (value) : juce::String (value), { x, fader.getY() - 32.0f });
            }
        }

        // Dark well a key sits in.
        void keyWell (juce::Graphics& g, juce::Rectangle<int> key)
        {
            const auto well = key.toFloat().expanded (5.0f);
            g.setColour (juce::Colours::white.withAlpha (0.06f));
            g.fillRoundedRectangle (well.translated (0.0f, 1.0f), 12.0f);
            g.setColour (ink);
            g.fillRoundedRectangle (well, 12.0f);
        }

        void buttonSections (juce::Graphics& g)
        {
            // The well is drawn before the texts because its 5 px border reaches into the title's
            // box above and the caption's box below.
            keyWell (g, L::inputButton);
            title (g, "INPUT", (float) L::inputButton.getCentreX(), 742.0f, 26.0f);
            caption (g, L::captions[3]);

            keyWell (g, L::onButton);
            title (g, "ON", (float) L::onButton.getCentreX(), 742.0f, 26.0f);
            caption (g, L::captions[4]);
        }
    }

    juce::Image mainBackground()
    {
        beginImage ("mainBackground", L::windowScale);
        juce::Image image (juce::Image::RGB, L::panelWidth, L::panelHeight, true);
        juce::Graphics g (image);

        g.setGradientFill (juce::ColourGradient (panelTop, 0.0f, 0.0f, panelBot, 0.0f, (float) L::panelHeight, false));
        g.fillAll();
        brushedGrain (g, image.getBounds(), 1, 0.018f);

        // Two plates side by side with an 8 px gap, for decay with modulation and for the knobs,
        // above a wide one for the lower row. They go down before the sections, which would
        // otherwise be painted over.
        recessedPlate (g, { 12.0f, 94.0f, 332.0f, 628.0f }, 10.0f);
        recessedPlate (g, { 352.0f, 94.0f, 301.0f, 628.0f }, 10.0f);
        recessedPlate (g, { 12.0f, 730.0f, 641.0f, 284.0f }, 10.0f);

        header (g);
        decaySection (g);
        modulationSection (g);
        preDelaySection (g);
        mixSection (g);
        characterSection (g);
        buttonSections (g);

        return image;
    }

    juce::Image settingsBackground()
    {
        beginImage ("settingsBackground", L::windowScale);
        juce::Image image (juce::Image::RGB, L::panelWidth, L::settingsHeight, true);
        juce::Graphics g (image);
        const auto w = (float) L::panelWidth;

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1d1f23), 0.0f, 0.0f,
                                                 juce::Colour (0xff101113), 0.0f, (float) L::settingsHeight, false));
        g.fillAll();
        brushedGrain (g, image.getBounds(), 3, 0.015f);

        // Credits rows and the settings toggles each sit on their own recessed plate; a faint rule
        // runs between the row labels and their values.
        recessedPlate (g, { 30.0f, 138.0f, w - 60.0f, 250.0f }, 10.0f);
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        // Half of the odd width 665 is 332.5; taking off 0.5 puts the rule on whole pixels, so it
        // stays one crisp column instead of blurring over two.
        g.fillRect (w * 0.5f - 0.5f, 150.0f, 1.0f, 226.0f);

        recessedPlate (g, { 30.0f, 530.0f, w - 60.0f, 120.0f }, 10.0f);

        // The separator is passed as UTF-8 through CharPointer_UTF8, since juce::String expects
        // plain ASCII from an ordinary char literal.
        printText (g, makerName + "  " + juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) + "  " + productName,
                   { 0.0f, 796.0f, w, 30.0f }, juce::Justification::centred, scaleText.withAlpha (0.75f),
                   font (L::smallTextHeight, false).withExtraKerningFactor (0.1f));

        g.setColour (accent.withAlpha (0.5f));
        g.fillRect (0.0f, (float) L::settingsHeight - 2.0f, w, 2.0f);

        // The panel lays a white veil over these two strips for its "CREDITS" and "GLOBAL SETTINGS"
        // bars. A light ground makes the bars near white, so the light grey close button on the
        // first stands out; a dark ring just outside the button outlines it.
        for (const auto barY : { L::creditsBarY, L::settingsBarY })
        {
            g.setColour (accentHot);
            g.fillRect (0.0f, barY, w, L::barHeight);
        }

        g.setColour (ink);
        // Centred in the square at the right end of the credits bar, at (645, 20). It has to
        // follow the loop above, whose fill would cover it.
        g.drawEllipse (juce::Rectangle<float> (39.0f, 39.0f).withCentre ({ w - L::barHeight * 0.5f, L::creditsBarY + L::barHeight * 0.5f }), 2.0f);
        return image;
    }

    juce::Image settingsLogo()
    {
        // Drawn at 40 % in the settings panel, so the maker's name needs a large font to stay legible.
        beginImage ("settingsLogo", L::logoScale * L::windowScale);
        // ARGB and cleared, so the area around the lettering stays transparent and the settings
        // background shows through.
        juce::Image image (juce::Image::ARGB, 572, 171, true);
        juce::Graphics g (image);

        // Wordmark above, the maker's name spaced out beneath it; both as wide as the logo allows.
        auto f = font (100.0f);
        // Shrinks the font only when the name is wider than 540 px: a measured 600 gives a factor
        // of 0.9, while a narrower name keeps its size. The width is measured again afterwards,
        // because the centring and the accent line both depend on the final font.
        f = f.withHeight (f.getHeight() * juce::jmin (1.0f, 540.0f / f.getStringWidthFloat (productName)));
        const auto width = f.getStringWidthFloat (productName);
        wordmark (g, { (572.0f - width) * 0.5f, -6.0f }, f, labelText);

        g.setColour (accent.withAlpha (0.8f));
        g.fillRect ((572.0f - width) * 0.5f, 90.0f, width, 3.0f);

        auto maker = font (64.0f).withExtraKerningFactor (0.2f);
        // Squeezes the letters sideways instead of lowering the font height, so the capitals stay
        // as tall as the legibility check needs. A measured width of 700 would give a scale of
        // 0.8.
        maker = maker.withHorizontalScale (juce::jmin (1.0f, 560.0f / maker.getStringWidthFloat (makerName.toUpperCase())));
        printText (g, makerName.toUpperCase(), { 0.0f, 97.0f, 572.0f, 72.0f }, juce::Justification::centred, scaleText, maker);
        return image;
    }
}
