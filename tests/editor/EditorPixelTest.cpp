/*
 * Renders the whole editor window and checks exact colours at chosen points: the background
 * margins, the maker badge, both panels and the rule under the header, first at 1120 by 840, then
 * resized to 900 by 720 and 1500 by 1050. Each rendering is also saved as a PNG, so a failing run
 * leaves pictures to inspect.
 */
#include "EditorWindowTestSupport.h"
#include "Theme.h"

#include <gtest/gtest.h>

namespace
{
using Theme = PulsewrightAudioProcessorEditor::Theme;

/** Renders the whole window as the framework would paint it and keeps the picture in the build tree. */
juce::Image renderWindow (PulsewrightAudioProcessorEditor& editor, const juce::String& artefactName)
{
    // Child components are included at scale 1, so image coordinates are window coordinates.
    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

    const juce::File folder (PULSEWRIGHT_TEST_ARTEFACT_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (artefactName);
    // FileOutputStream appends to an existing file, so the old picture goes first. If the stream
    // fails to open, the write is skipped and the test still gets the image.
    file.deleteFile();
    juce::FileOutputStream stream (file);

    if (stream.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, stream);

    return image;
}

struct PixelCase
{
    const char* what;
    int x, y;
    juce::uint32 argb;
};

// Colours must match exactly, so each point has to lie inside a flat area that no anti-aliased
// edge reaches.
void expectPixels (const juce::Image& image, std::initializer_list<PixelCase> table)
{
    for (const auto& p : table)
        EXPECT_EQ (image.getPixelAt (p.x, p.y), juce::Colour (p.argb)) << p.what << " at " << p.x << ", " << p.y;
}

using EditorPixels = EditorWindowFixture;

TEST_F (EditorPixels, InitialWindowShowsBackgroundBadgePanelsAndHeaderRule)
{
    auto& window = open();
    const auto image = renderWindow (window, "editor-1120x840.png");
    ASSERT_EQ (image.getWidth(), 1120);
    ASSERT_EQ (image.getHeight(), 840);

    // The header ends at y 72 (20 + 52), so the one pixel rule is expected on that row from x 20
    // to 1099 and nowhere beside it.
    expectPixels (image, {
                             {"background, top left margin", 10, 10, 0xff111318},
                             {"background, left margin", 10, 600, 0xff111318},
                             {"background, right margin", 1110, 400, 0xff111318},
                             {"background, between the panels", 278, 300, 0xff111318},
                             {"background, below the control panel", 100, 455, 0xff111318},
                             {"maker badge fill", 22, 35, 0xffff9d42},
                             {"maker badge fill", 75, 57, 0xffff9d42},
                             {"maker badge outline", 20, 45, 0xffffb067},
                             {"maker badge outline", 50, 32, 0xffffb067},
                             {"control panel", 25, 200, 0xff1b1f27},
                             {"control panel", 265, 440, 0xff1b1f27},
                             {"knob panel", 290, 300, 0xff1b1f27},
                             {"knob panel", 1095, 200, 0xff1b1f27},
                             {"knob text box, no outline", 305, 430, 0xff1b1f27},
                             {"header rule start", 20, 72, 0xff343b48},
                             {"header rule", 500, 72, 0xff343b48},
                             {"header rule end", 1099, 72, 0xff343b48},
                             {"before the header rule", 19, 72, 0xff111318},
                             {"above the header rule", 500, 71, 0xff111318},
                             {"below the header rule", 500, 73, 0xff111318},
                         });

    // The faint glow in the top right corner lies over the background and under the rule.
    const auto glow = image.getPixelAt (1100, 10);
    EXPECT_GT (glow.getRed(), Theme::background.getRed());
    EXPECT_LT (glow.getRed(), Theme::background.getRed() + 25);
    EXPECT_NE (image.getPixelAt (1100, 72), Theme::outline) << "the rule ends 20 pixels before the edge";

    // The badge carries its name: text in the background colour over the accent fill.
    int badgeTextPixels = 0;

    // Scans the badge 4 pixels inside its 20, 32, 58, 28 rectangle.
    for (int y = 36; y < 56; ++y)
        for (int x = 24; x < 74; ++x)
            if (image.getPixelAt (x, y) == Theme::background)
                ++badgeTextPixels;

    EXPECT_GT (badgeTextPixels, 20) << "no text on the maker badge";
}

TEST_F (EditorPixels, PanelsKeepTheirFixedPlaceAndTheKnobPanelFollowsTheWidth)
{
    auto& window = open();

    for (auto size : {juce::Point<int> (900, 720), juce::Point<int> (1500, 1050)})
    {
        window.setSize (size.x, size.y);
        const auto image =
            renderWindow (window, "editor-" + juce::String (size.x) + "x" + juce::String (size.y) + ".png");
        const int w = size.x;

        // The knob panel ends 20 from the right edge, so w - 25 lies inside it and w - 15 in the
        // margin; its bottom is at 450, so y 455 is background.
        expectPixels (image, {
                                 {"control panel", 25, 200, 0xff1b1f27},
                                 {"knob panel left", 290, 300, 0xff1b1f27},
                                 {"knob panel right", w - 25, 200, 0xff1b1f27},
                                 {"right of the knob panel", w - 15, 300, 0xff111318},
                                 {"below the knob panel", w - 25, 455, 0xff111318},
                                 {"header rule", w / 2, 72, 0xff343b48},
                                 {"maker badge", 22, 35, 0xffff9d42},
                             });
    }
}
} // namespace
