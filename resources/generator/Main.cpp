// Renders the plug-in's panel artwork into PNG files.
//
//   orvamo_artwork_generator <output folder> [--preview <folder>]
//
// Writes the twelve images the editor embeds (the two knobs share one filmstrip); with --preview
// also the composed panel and the panel with its settings overlay, for looking at the artwork as
// a whole.

#include "ArtStyle.h"
#include "ControlArt.h"
#include "PanelArt.h"
#include "PanelPreview.h"

#include <iostream>

namespace
{
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return false;
        }

        return true;
    }
}

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (argv[i]);

    if (args.isEmpty() || args[0].startsWith ("-"))
    {
        std::cerr << "usage: orvamo_artwork_generator <output folder> [--preview <folder>]\n";
        return 2;
    }

    const juce::File outputFolder = juce::File::getCurrentWorkingDirectory().getChildFile (args[0]);
    const auto previewIndex = args.indexOf ("--preview");
    const auto previewFolder = previewIndex >= 0 && previewIndex + 1 < args.size()
                                 ? juce::File::getCurrentWorkingDirectory().getChildFile (args[previewIndex + 1])
                                 : juce::File();

    PanelPreview::Images images;
    images.background = PanelArt::mainBackground();
    images.settingsBackground = PanelArt::settingsBackground();
    images.settingsLogo = PanelArt::settingsLogo();
    images.decayHandle = ControlArt::decayHandle();
    images.characterHandle = ControlArt::characterHandle();
    images.knobStrip = ControlArt::knobFilmstrip();
    images.inputNormal = ControlArt::inputButton (false);
    images.inputDown = ControlArt::inputButton (true);
    images.modulationNormal = ControlArt::modulationButton (false);
    images.modulationDown = ControlArt::modulationButton (true);
    images.onNormal = ControlArt::onButton (false);
    images.onDown = ControlArt::onButton (true);

    // The file names are the embedded resources' names. Both knobs show the same strip, so it
    // is written (and embedded) once.
    const std::pair<const char*, const juce::Image*> files[] = {
        { "mainBackground.png", &images.background },
        { "settingsBackground.png", &images.settingsBackground },
        { "settingsLogo.png", &images.settingsLogo },
        { "decayHandle.png", &images.decayHandle },
        { "characterHandle.png", &images.characterHandle },
        { "knobFilmstrip.png", &images.knobStrip },
        { "inputButtonNormal.png", &images.inputNormal },
        { "inputButtonDown.png", &images.inputDown },
        { "modulationButtonNormal.png", &images.modulationNormal },
        { "modulationButtonDown.png", &images.modulationDown },
        { "onButtonNormal.png", &images.onNormal },
        { "onButtonDown.png", &images.onDown },
    };

    if (! outputFolder.createDirectory())
    {
        std::cerr << "cannot create " << outputFolder.getFullPathName() << "\n";
        return 1;
    }

    bool ok = true;
    for (const auto& [name, image] : files)
        ok = writePng (*image, outputFolder.getChildFile (name)) && ok;

    // Every printed text, as high as the window shows it; any below the minimum fails the run.
    std::cout << "text sizes at 1x (cap height / x-height in pixels):\n";
    for (const auto& t : ArtStyle::printedTexts())
    {
        const auto legible = t.capHeightAt1x >= ArtStyle::minimumCapHeightAt1x;
        std::cout << "  " << t.image << ": \"" << t.text << "\" " << juce::String (t.capHeightAt1x, 1)
                  << " / " << juce::String (t.xHeightAt1x, 1) << (legible ? "" : "  TOO SMALL") << "\n";
        ok = legible && ok;
    }

    if (previewFolder != juce::File())
    {
        ok = previewFolder.createDirectory() && ok;
        const auto panel = PanelPreview::panel (images);
        ok = writePng (panel, previewFolder.getChildFile ("panelPreview.png")) && ok;
        // As the window shows it: the panel at 60 %.
        ok = writePng (panel.rescaled (399, 613, juce::Graphics::highResamplingQuality),
                       previewFolder.getChildFile ("windowPreview.png")) && ok;
        ok = writePng (PanelPreview::settings (images), previewFolder.getChildFile ("settingsPreview.png")) && ok;
        ok = writePng (PanelPreview::controls (images), previewFolder.getChildFile ("controlsPreview.png")) && ok;
    }

    // Fonts and image caches are shut-down singletons; free them before the leak checks run.
    juce::DeletedAtShutdown::deleteAll();
    return ok ? 0 : 1;
}
