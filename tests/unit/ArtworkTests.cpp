#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "BinaryData.h"
#include "resources/generator/PanelLayout.h"

namespace
{
    struct Artwork
    {
        const char* name;
        const char* data;
        int size;
        int width, height;
    };

    const Artwork artwork[] = {
        { "mainBackground", BinaryData::mainBackground_png, BinaryData::mainBackground_pngSize, 665, 1022 },
        { "settingsBackground", BinaryData::settingsBackground_png, BinaryData::settingsBackground_pngSize, 665, 933 },
        { "settingsLogo", BinaryData::settingsLogo_png, BinaryData::settingsLogo_pngSize, 572, 171 },
        { "decayHandle", BinaryData::decayHandle_png, BinaryData::decayHandle_pngSize, 235, 87 },
        { "characterHandle", BinaryData::characterHandle_png, BinaryData::characterHandle_pngSize, 82, 126 },
        // Shown by both knobs, pre-delay and mix.
        { "knobFilmstrip", BinaryData::knobFilmstrip_png, BinaryData::knobFilmstrip_pngSize, 154, 22330 },
        { "inputButtonNormal", BinaryData::inputButtonNormal_png, BinaryData::inputButtonNormal_pngSize, 79, 208 },
        { "inputButtonDown", BinaryData::inputButtonDown_png, BinaryData::inputButtonDown_pngSize, 79, 208 },
        { "modulationButtonNormal", BinaryData::modulationButtonNormal_png, BinaryData::modulationButtonNormal_pngSize, 48, 48 },
        { "modulationButtonDown", BinaryData::modulationButtonDown_png, BinaryData::modulationButtonDown_pngSize, 48, 48 },
        { "onButtonNormal", BinaryData::onButtonNormal_png, BinaryData::onButtonNormal_pngSize, 97, 208 },
        { "onButtonDown", BinaryData::onButtonDown_png, BinaryData::onButtonDown_pngSize, 97, 208 },
    };

    juce::Image load (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }

    constexpr int frameSize = 154;
    constexpr int frames = 145;

    juce::Rectangle<int> frameArea (int frame)
    {
        return { 0, frame * frameSize, frameSize, frameSize };
    }

    int differingPixels (const juce::Image& a, juce::Rectangle<int> areaA, const juce::Image& b, juce::Rectangle<int> areaB)
    {
        const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
        int count = 0;

        for (int y = 0; y < areaA.getHeight(); ++y)
            for (int x = 0; x < areaA.getWidth(); ++x)
                if (pa.getPixelColour (areaA.getX() + x, areaA.getY() + y) != pb.getPixelColour (areaB.getX() + x, areaB.getY() + y))
                    ++count;

        return count;
    }

    // Pixels of the lit amber that marks values and switched-on states.
    int litPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = pixels.getPixelColour (x, y);
                if (c.getAlpha() > 128 && c.getRed() > 180 && c.getRed() - c.getBlue() > 90)
                    ++count;
            }

        return count;
    }
}

TEST (ArtworkTests, EveryImageDecodesAtItsExactSize)
{
    for (const auto& art : artwork)
    {
        const auto image = load (art.data, art.size);
        ASSERT_TRUE (image.isValid()) << art.name;
        EXPECT_EQ (image.getWidth(), art.width) << art.name;
        EXPECT_EQ (image.getHeight(), art.height) << art.name;
    }
}

TEST (ArtworkTests, BackgroundsAreOpaqueSoNothingShowsThrough)
{
    // The settings background is drawn over the controls; any transparency would let them show.
    for (const auto& art : { artwork[0], artwork[1] })
    {
        const auto image = load (art.data, art.size);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        int transparent = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (pixels.getPixelColour (x, y).getAlpha() != 255)
                    ++transparent;

        EXPECT_EQ (transparent, 0) << art.name;
    }
}

TEST (ArtworkTests, FilmstripFramesMoveFromMinimumToMaximum)
{
    const auto strip = load (artwork[5].data, artwork[5].size);
    ASSERT_EQ (strip.getHeight(), frames * frameSize);

    // The pointer moves with every frame step, so no two neighbouring frames are alike.
    for (int frame = 1; frame < frames; ++frame)
        EXPECT_GT (differingPixels (strip, frameArea (frame - 1), strip, frameArea (frame)), 20) << "frame " << frame;

    EXPECT_GT (differingPixels (strip, frameArea (0), strip, frameArea (frames - 1)), 1000);

    // The lit value ring grows from frame 0 (the minimum: unlit) to the last frame (the maximum).
    const auto lowest = litPixels (strip, frameArea (0));
    const auto middle = litPixels (strip, frameArea (frames / 2));
    const auto highest = litPixels (strip, frameArea (frames - 1));
    EXPECT_LT (lowest, 10);
    EXPECT_GT (middle, lowest + 200);
    EXPECT_GT (highest, middle + 200);
}

TEST (ArtworkTests, DownImagesAreTheLitOnes)
{
    const std::pair<Artwork, Artwork> pairs[] = { { artwork[6], artwork[7] }, { artwork[8], artwork[9] }, { artwork[10], artwork[11] } };

    for (const auto& [normalArt, downArt] : pairs)
    {
        const auto normal = load (normalArt.data, normalArt.size);
        const auto down = load (downArt.data, downArt.size);
        const auto area = normal.getBounds();

        EXPECT_GT (differingPixels (normal, area, down, area), area.getWidth() * area.getHeight() / 10) << downArt.name;
        EXPECT_GT (litPixels (down, area), litPixels (normal, area) + 30) << downArt.name;
    }
}

TEST (ArtworkTests, HandleIndexLinesSitOnTheHandlesCentre)
{
    // The background's scales assume the bright index line runs through each handle's middle.
    const auto decay = load (artwork[3].data, artwork[3].size);
    const auto character = load (artwork[4].data, artwork[4].size);

    for (const auto x : { 60, 117, 175 })
        EXPECT_GT (decay.getPixelAt (x, 43).getBrightness(), 0.85f) << "x " << x;

    for (const auto y : { 20, 57, 95 })
        EXPECT_GT (character.getPixelAt (41, y).getBrightness(), 0.85f) << "y " << y;

    // Outside the cap the handles are see-through, so the scale beside them stays visible.
    EXPECT_EQ (decay.getPixelAt (2, 43).getAlpha(), 0);
    EXPECT_EQ (character.getPixelAt (41, 124).getAlpha(), 0);
}

namespace
{
    // Height, at the window's 60 % scale, of the rows of an area that hold printed (light) pixels.
    float inkHeightAt1x (const juce::Image& image, juce::Rectangle<int> area)
    {
        int top = -1, bottom = -1;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.45f)
                {
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }

        return top < 0 ? 0.0f : (float) (bottom - top + 1) * PanelLayout::windowScale;
    }

    // Letters that reach no higher than the lower-case x.
    bool isShort (const juce::String& text)
    {
        return text.containsOnly ("acemnorsuvwxz =");
    }
}

TEST (ArtworkTests, PrintedTextsAreAtLeastNinePixelsHighInTheWindow)
{
    const auto background = load (artwork[0].data, artwork[0].size);

    // Capitals, digits and ascenders reach 9 pixels in the 399 x 613 window; a word of short
    // letters only reaches the x-height of that font, three quarters of it.
    const auto check = [&] (const juce::String& text, juce::Rectangle<float> area)
    {
        const auto minimum = isShort (text) ? 9.0f * 0.74f : 9.0f;
        EXPECT_GE (inkHeightAt1x (background, area.toNearestInt()), minimum) << "\"" << text << "\" in " << area.toString();
    };

    for (const auto& caption : PanelLayout::captions)
        check (caption.text, caption.area);

    // The decay scale's numbers, right-aligned beside the marks.
    for (int k = 0; k <= 6; ++k)
        check ("0", { 4.0f, PanelLayout::decayIndexY ((double) k / 6.0) - 15.0f, 60.0f, 30.0f });
}
