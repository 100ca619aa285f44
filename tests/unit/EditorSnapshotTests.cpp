#include "EditorTestSupport.h"

#include "editor/Editor.h"
#include "processor/Processor.h"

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
