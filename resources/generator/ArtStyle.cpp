/*
 * Draws the text, shadows and surfaces that the artwork shares, and keeps a record of the text it
 * prints. The record is one log for the whole program: beginImage sets the image name and scale,
 * and each later noteText stores them with the measured letter heights. An image with text must
 * therefore call beginImage first, or its entries carry the previous image's name and scale. The
 * drawing helpers work on the caller's context and may leave its font or colour changed.
 */
#include "ArtStyle.h"

namespace ArtStyle
{
    juce::Font font (float height, bool bold)
    {
        // DejaVu ships with every Debian fontconfig; JUCE falls back to its default sans elsewhere.
        return juce::Font ("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
    }

    juce::Font condensedFont (float height)
    {
        // The named style replaces the plain one given to the constructor.
        return juce::Font ("DejaVu Sans", height, juce::Font::plain).withTypefaceStyle ("Condensed Bold");
    }

    namespace
    {
        struct TextLog
        {
            // Entries are only ever added, so printing the same text twice gives two of them.
            std::vector<PrintedText> texts;
            juce::String image;
            float scale = 1.0f;
        };

        TextLog& textLog()
        {
            // Created on first use and kept until the program ends.
            static TextLog log;
            return log;
        }

        float inkHeight (const juce::Font& f, const juce::String& text)
        {
            // Measures the outline of the glyphs themselves, because a font's nominal height also
            // includes space above and below the letters.
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (f, text, 0.0f, 0.0f);
            juce::Path outline;
            glyphs.createPath (outline);
            return outline.getBounds().getHeight();
        }
    }

    void beginImage (const juce::String& name, float scaleAt1x)
    {
        textLog().image = name;
        textLog().scale = scaleAt1x;
    }

    void noteText (const juce::String& text, const juce::Font& f)
    {
        auto& log = textLog();
        // H stands for the capitals and x for the small letters. An H 20 pixels high in an image
        // seen at scale 0.5 is stored as 10.
        log.texts.push_back ({ text, log.image, inkHeight (f, "H") * log.scale, inkHeight (f, "x") * log.scale });
    }

    const std::vector<PrintedText>& printedTexts()
    {
        // This is the live list, not a copy: printing more text can move its storage and
        // invalidate iterators into it.
        return textLog().texts;
    }

    void printText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification justification, juce::Colour colour, const juce::Font& f)
    {
        noteText (text, f);
        g.setFont (f);
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        // The shadow has to come first so the coloured text lies on top. The final false turns off
        // the ellipsis for text that is too wide.
        g.drawText (text, area.translated (0.0f, 1.5f), justification, false);
        g.setColour (colour);
        g.drawText (text, area, justification, false);
    }

    void softFill (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float blurRadius,
                   juce::Point<float> offset)
    {
        // Leaves room for the blur to fade out inside the scratch image, otherwise the shadow
        // would end in a straight edge. A radius of 2.5 gives 8 + 2 = 10 pixels on each side.
        const auto pad = (int) std::ceil (blurRadius * 3.0f) + 2;
        const auto bounds = path.getBounds().getSmallestIntegerContainer().expanded (pad);

        juce::Image scratch (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
        {
            // The inner block ends this context before the scratch image is read. The translation
            // moves the padded corner of the path's bounds to the image's origin.
            juce::Graphics sg (scratch);
            sg.setColour (colour);
            sg.fillPath (path, juce::AffineTransform::translation ((float) -bounds.getX(), (float) -bounds.getY()));
        }

        // Setting the lowest bit makes the size odd, so the kernel has a centre cell: a radius of
        // 4 gives 12, then 13, which reaches 6 pixels each way and stays within the padding.
        const auto kernelSize = ((int) std::ceil (blurRadius * 3.0f)) | 1;
        juce::ImageConvolutionKernel kernel (juce::jmax (3, kernelSize));
        kernel.createGaussianBlur (blurRadius);
        juce::Image blurred (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
        kernel.applyToImage (blurred, scratch, scratch.getBounds());

        // The offset is rounded to whole pixels, so 1.5 moves the shadow by 2. Images are drawn at
        // the context's current opacity, so the colour set before the call matters as well.
        g.drawImageAt (blurred, bounds.getX() + juce::roundToInt (offset.x), bounds.getY() + juce::roundToInt (offset.y));
    }

    void recessedPlate (juce::Graphics& g, juce::Rectangle<float> area, float corner)
    {
        g.setGradientFill (juce::ColourGradient (plate.darker (0.15f), area.getX(), area.getY(),
                                                 plate.brighter (0.04f), area.getX(), area.getBottom(), false));
        g.fillRoundedRectangle (area, corner);

        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.0f);

        // Light catches the lower lip of the recess.
        juce::Path lip;
        lip.addRoundedRectangle (area.reduced (0.5f), corner);
        g.saveState();
        // Limits the light line to the lowest strip, 12 pixels for a corner of 8. The saved state
        // keeps this clip from affecting what the caller draws next.
        g.reduceClipRegion (area.withTrimmedTop (area.getHeight() - corner * 1.5f).toNearestInt());
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.strokePath (lip, juce::PathStrokeType (1.0f), juce::AffineTransform::translation (0.0f, 1.0f));
        g.restoreState();
    }

    void brushedGrain (juce::Graphics& g, juce::Rectangle<int> area, juce::int64 seed, float strength)
    {
        juce::Random random (seed);

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            // A few streaks per line of random length and brightness, like a satin finish.
            for (int streak = 0; streak < 3; ++streak)
            {
                // The order and number of random calls decide the pattern: adding, removing or
                // swapping one changes all the grain after it, even with the same seed.
                const auto length = random.nextInt ({ 40, 260 });
                const auto x = area.getX() + random.nextInt (juce::jmax (1, area.getWidth()));
                const auto bright = random.nextBool();
                const auto alpha = strength * (0.3f + 0.7f * random.nextFloat());
                g.setColour ((bright ? juce::Colours::white : juce::Colours::black).withAlpha (alpha));
                // Cuts the streak at the right edge of the area.
                g.fillRect ((float) x, (float) y, (float) juce::jmin (length, area.getRight() - x), 1.0f);
            }
        }
    }

    juce::Point<float> polar (juce::Point<float> centre, float radius, float angle)
    {
        // Screen y grows downwards, so the cosine is subtracted: angle 0 gives the point straight
        // above the centre, and a quarter turn the one to its right.
        return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
    }
}
