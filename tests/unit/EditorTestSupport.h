#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/GlobalSettings.h"

#include <cmath>
#include <vector>

namespace EditorTestSupport
{
    // A software renderer that also notes what was drawn: the bounds and colour of every filled
    // path, the destination and opacity of every image, and the position and height of every glyph.
    class RecordingContext : public juce::LowLevelGraphicsSoftwareRenderer
    {
    public:
        struct PathFill { juce::Rectangle<float> bounds; juce::Colour colour; };
        // firstPixel and lineStride locate the drawn part inside the image it was cut from.
        struct ImageDraw { juce::Rectangle<float> destination; int sourceWidth; int sourceHeight; float opacity;
                           const juce::uint8* firstPixel; int lineStride; };
        struct Glyph { float x; float fontHeight; };

        explicit RecordingContext (const juce::Image& target) : juce::LowLevelGraphicsSoftwareRenderer (target) {}

        void fillPath (const juce::Path& path, const juce::AffineTransform& t) override
        {
            paths.push_back ({ path.getBoundsTransformed (t), stack->fillType.colour });
            juce::LowLevelGraphicsSoftwareRenderer::fillPath (path, t);
        }

        void drawImage (const juce::Image& image, const juce::AffineTransform& t) override
        {
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
            images.push_back ({ image.getBounds().toFloat().transformedBy (t), image.getWidth(), image.getHeight(),
                                stack->fillType.getOpacity(), pixels.data, pixels.lineStride });
            juce::LowLevelGraphicsSoftwareRenderer::drawImage (image, t);
        }

        void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
        {
            glyphs.push_back ({ t.getTranslationX(), getFont().getHeight() });
            juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
        }

        std::vector<PathFill> paths;
        std::vector<ImageDraw> images;
        std::vector<Glyph> glyphs;
    };

    // Paints a component's own paint() (no children, no cached image) into a recording context.
    struct Recording
    {
        explicit Recording (int width = 700, int height = 1100)
            : target (juce::Image::ARGB, width, height, true), context (target), graphics (context) {}

        juce::Image target;
        RecordingContext context;
        juce::Graphics graphics;
    };

    // Transformed rectangles come back with float rounding.
    inline ::testing::AssertionResult near (juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance = 0.01f)
    {
        if (std::abs (actual.getX() - expected.getX()) <= tolerance && std::abs (actual.getY() - expected.getY()) <= tolerance
            && std::abs (actual.getWidth() - expected.getWidth()) <= tolerance && std::abs (actual.getHeight() - expected.getHeight()) <= tolerance)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << actual.toString() << " is not " << expected.toString();
    }

    // The largest difference of the four channels of two colours.
    inline int largestChannelDifference (juce::Colour a, juce::Colour b)
    {
        return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                           std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()));
    }

    inline juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                                        juce::ModifierKeys mods, int clicks = 1,
                                        juce::Time time = juce::Time::getCurrentTime())
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, time, position, time, clicks, false);
    }

    inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
    inline const juce::ModifierKeys altLeftButton { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };

    // Runs the message loop for a while, so that timers and asynchronous updates get delivered.
    inline void runMessageLoop (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    // Runs the message loop until the condition holds or the time is up (a loaded machine may
    // deliver a 100 ms timer late); returns the condition.
    template <typename Condition>
    bool runMessageLoopUntil (Condition condition, int timeoutMilliseconds = 2000)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();

        while (! condition() && juce::Time::getMillisecondCounterHiRes() - start < timeoutMilliseconds)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

        return condition();
    }

    template <typename Type>
    Type* childAs (juce::Component& parent, int index)
    {
        return dynamic_cast<Type*> (parent.getChildComponent (index));
    }

    // The value box of a slider, or nullptr while it shows none.
    inline juce::Label* valueBoxOf (juce::Slider& slider)
    {
        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

        return nullptr;
    }

    // The folder that holds the settings file's own folder ("Velmarind").
    inline juce::File makerFolder()
    {
        return getGlobalSettingsFile().getParentDirectory().getParentDirectory();
    }

    // Every editor test starts and ends without a settings file, inside the test process's own
    // application-data folder only.
    class EditorTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto path = getGlobalSettingsFile().getFullPathName();
            ASSERT_TRUE (path.startsWith ("/tmp/orvamo-tests-")) << "settings file outside the test folder: " << path;
            makerFolder().deleteRecursively();
        }

        void TearDown() override
        {
            if (getGlobalSettingsFile().getFullPathName().startsWith ("/tmp/orvamo-tests-"))
                makerFolder().deleteRecursively();
        }
    };
}
