#include "EditorTestSupport.h"

#include "editor/Editor.h"
#include "processor/Processor.h"

#include <iostream>
#include <set>

using namespace EditorTestSupport;

namespace
{
    // Snapshots go beside the test executable, inside the build tree.
    juce::File snapshotFile (const juce::String& name)
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (name);
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    size_t distinctColours (const juce::Image& image)
    {
        std::set<juce::uint32> colours;

        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                colours.insert (image.getPixelAt (x, y).getARGB());

        return colours.size();
    }

    using EditorSnapshot = EditorTest;

    // Reference snapshots live in tests/unit/snapshots. When the artwork or the drawing changes on
    // purpose, regenerate them with
    //     ORVAMO_UPDATE_SNAPSHOTS=1 ./build/tests/orvamo_tests --gtest_filter='EditorSnapshot*'
    // and look at the new images before committing them. A failing comparison writes the drawn
    // image and a map of the differing pixels beside the test executable.
    juce::File referenceFile (const juce::String& name)
    {
        return juce::File (ORVAMO_SNAPSHOT_DIR).getChildFile (name + ".png");
    }

    bool updatingReferences()
    {
        return juce::SystemStats::getEnvironmentVariable ("ORVAMO_UPDATE_SNAPSHOTS", {}).isNotEmpty();
    }

    // Fonts and the software renderer are the same from run to run on one machine; the tolerance
    // only absorbs rounding in the scaled drawing, not a missing or moved element.
    constexpr int channelTolerance = 8;

    ::testing::AssertionResult matchesReference (const juce::Image& drawn, const juce::String& name)
    {
        const auto reference = referenceFile (name);

        if (updatingReferences())
        {
            if (! reference.getParentDirectory().createDirectory() || ! writePng (drawn, reference))
                return ::testing::AssertionFailure() << "cannot write " << reference.getFullPathName();

            std::cout << "updated " << reference.getFullPathName() << "\n";
            return ::testing::AssertionSuccess();
        }

        const auto expected = juce::ImageFileFormat::loadFrom (reference);

        if (! expected.isValid())
            return ::testing::AssertionFailure() << "no reference " << reference.getFullPathName()
                                                 << " (make it with ORVAMO_UPDATE_SNAPSHOTS=1)";

        if (expected.getBounds() != drawn.getBounds())
            return ::testing::AssertionFailure() << name << ": drawn " << drawn.getBounds().toString()
                                                 << ", reference " << expected.getBounds().toString();

        juce::Image differences (juce::Image::RGB, drawn.getWidth(), drawn.getHeight(), true);
        int differing = 0, largest = 0;
        juce::Point<int> first;

        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
            {
                const auto b = expected.getPixelAt (x, y);
                const auto difference = largestChannelDifference (drawn.getPixelAt (x, y), b);
                largest = juce::jmax (largest, difference);

                if (difference > channelTolerance)
                {
                    if (differing++ == 0)
                        first = { x, y };

                    differences.setPixelAt (x, y, juce::Colours::red);
                }
                else
                {
                    differences.setPixelAt (x, y, b.withMultipliedBrightness (0.3f));
                }
            }

        if (differing == 0)
            return ::testing::AssertionSuccess();

        writePng (drawn, snapshotFile (name + "-drawn.png"));
        writePng (differences, snapshotFile (name + "-differences.png"));
        return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ by more than " << channelTolerance
                                             << " (largest " << largest << ", first at " << first.toString() << "); see "
                                             << snapshotFile (name + "-drawn.png").getFullPathName() << " and -differences.png";
    }

    void setParameter (Processor& processor, const juce::String& id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

TEST_F (EditorSnapshot, OpenEditorRendersAtOneAndTwoTimesScale)
{
    Processor processor;
    Editor editor (processor);

    struct Case { float scale; int width; int height; const char* name; bool settingsShown; };
    const Case cases[] = {
        { 1.0f, 399, 613, "editor-snapshot-1x.png", false },
        { 2.0f, 798, 1226, "editor-snapshot-2x.png", false },
        { 1.0f, 399, 613, "editor-snapshot-settings-1x.png", true },
        { 2.0f, 798, 1226, "editor-snapshot-settings-2x.png", true },
    };

    juce::Image mainPanelAtOneX;

    for (const auto& c : cases)
    {
        editor.getChildComponent (0)->getChildComponent (8)->setVisible (c.settingsShown);

        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, c.scale);
        EXPECT_EQ (image.getWidth(), c.width) << c.name;
        EXPECT_EQ (image.getHeight(), c.height) << c.name;

        // Not blank: artwork, text and controls give many colours, and every corner is covered.
        EXPECT_GT (distinctColours (image), 64u) << c.name;
        for (const auto& corner : { juce::Point<int> (0, 0), juce::Point<int> (c.width - 1, 0),
                                    juce::Point<int> (0, c.height - 1), juce::Point<int> (c.width - 1, c.height - 1) })
            EXPECT_EQ (image.getPixelAt (corner.x, corner.y).getAlpha(), 255) << c.name << " " << corner.toString();

        if (c.scale == 1.0f && ! c.settingsShown)
        {
            mainPanelAtOneX = image;
        }
        else if (c.scale == 1.0f)
        {
            EXPECT_NE (image.getPixelAt (200, 400), mainPanelAtOneX.getPixelAt (200, 400)) << "settings panel not drawn";
        }

        EXPECT_TRUE (writePng (image, snapshotFile (c.name))) << c.name;
        EXPECT_TRUE (snapshotFile (c.name).existsAsFile());
    }
}

TEST_F (EditorSnapshot, PanelsMatchTheirReferenceImagesAtOneTimesScale)
{
    Processor processor;
    Editor editor (processor);
    auto& settingsPanel = *editor.getChildComponent (0)->getChildComponent (8);

    const auto snapshot = [&] { return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f); };

    // A new window at the parameters' defaults: reverb on, value boxes shown.
    EXPECT_TRUE (matchesReference (snapshot(), "main-defaults"));

    // Every toggle lit and every control away from its default, with its value box.
    for (const auto& [id, value] : { std::pair { "DECAY", 0.8f }, std::pair { "PREDELAYMS", 40.0f }, std::pair { "MIX", 70.0f },
                                     std::pair { "IN", 1.0f }, std::pair { "CHARACTER", 2.5f }, std::pair { "USEMODULATION", 1.0f },
                                     std::pair { "ON", 1.0f } })
        setParameter (processor, id, value);

    EXPECT_TRUE (matchesReference (snapshot(), "main-lit-values"));

    // The settings panel over it, with the toggles as a first run has them.
    settingsPanel.setVisible (true);
    EXPECT_TRUE (matchesReference (snapshot(), "settings"));
}
