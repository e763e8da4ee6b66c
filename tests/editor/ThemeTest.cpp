/*
 * Checks the Theme look-and-feel. It tests the colour IDs it registers and how a child component
 * inherits them. It records the geometry and colours that its button background and rotary slider
 * drawing produce, across button states and knob sizes. Button text is compared glyph by glyph
 * with what the plain framework look-and-feel draws. The painting checks use shapes recorded per
 * draw call, in drawing order, so index positions stand for fixed layers.
 */
#include "Theme.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Theme = PulsewrightAudioProcessorEditor::Theme;

constexpr float pi = juce::MathConstants<float>::pi;

// Each ID is pinned to an exact ARGB value, so a changed palette entry fails here under the row's
// name.
TEST (Theme, SetsTheTwelveColourIdsOfItsControls)
{
    const struct
    {
        const char* name;
        int id;
        juce::uint32 argb;
    } table[] = {
        {"combo background", juce::ComboBox::backgroundColourId, 0xff242a35},
        {"combo text", juce::ComboBox::textColourId, 0xfff3f0e7},
        {"combo outline", juce::ComboBox::outlineColourId, 0xff343b48},
        {"combo arrow", juce::ComboBox::arrowColourId, 0xffff9d42},
        {"menu background", juce::PopupMenu::backgroundColourId, 0xff242a35},
        {"menu text", juce::PopupMenu::textColourId, 0xfff3f0e7},
        {"menu highlight", juce::PopupMenu::highlightedBackgroundColourId, 0xffff9d42},
        {"menu highlighted text", juce::PopupMenu::highlightedTextColourId, 0xff111318},
        {"slider text", juce::Slider::textBoxTextColourId, 0xfff3f0e7},
        {"slider text outline", juce::Slider::textBoxOutlineColourId, 0x00000000},
        {"slider text background", juce::Slider::textBoxBackgroundColourId, 0x00000000},
        {"toggle text", juce::ToggleButton::textColourId, 0xff9299a8},
    };

    Theme theme;

    for (const auto& row : table)
        EXPECT_EQ (theme.findColour (row.id), juce::Colour (row.argb)) << row.name;
}

// The child has no colours of its own, so it finds them through the look-and-feel set on its
// parent. The expected values are Theme::accent and Theme::background, tying the named constants
// to the table above. The look-and-feel is cleared before the components go out of scope.
TEST (Theme, ChildrenOfAComponentWithTheThemeDrawInItsPalette)
{
    Theme theme;
    juce::Component parent;
    juce::ComboBox box;
    parent.addAndMakeVisible (box);
    parent.setLookAndFeel (&theme);

    EXPECT_EQ (box.findColour (juce::ComboBox::arrowColourId), Theme::accent);
    EXPECT_EQ (box.findColour (juce::PopupMenu::highlightedTextColourId), Theme::background);

    parent.setLookAndFeel (nullptr);
}

//==============================================================================
struct ButtonCase
{
    const char* name;
    bool toggled;
    bool highlighted;
    bool down;
    // The colour handed to drawButtonBackground. In the toggled cases the fill does not follow it,
    // as toggledDown and toggledOtherColour show.
    juce::uint32 passed;
    juce::uint32 fill;
    juce::uint32 outline;
};

void PrintTo (const ButtonCase& c, std::ostream* os)
{
    *os << c.name;
}

class ThemeButtonBackground : public testing::TestWithParam<ButtonCase>
{
};

// Exactly two shapes are expected: a fill inset by half a pixel, (0.5, 0.5, 119, 30), then a
// one-pixel stroke along the same rectangle. The stroke's bounds reach 0 to 120 and 0 to 31, and
// its middle is empty.
TEST_P (ThemeButtonBackground, FillsAndOutlinesTheRoundedBoundsInTheStateColour)
{
    const auto& c = GetParam();
    Theme theme;
    juce::TextButton button ("button");
    button.setSize (120, 31);
    button.setToggleState (c.toggled, juce::dontSendNotification);

    const auto shapes =
        recordPainting (120, 31,
                        [&] (juce::Graphics& g)
                        { theme.drawButtonBackground (g, button, juce::Colour (c.passed), c.highlighted, c.down); });

    ASSERT_EQ (shapes.size(), 2u);

    EXPECT_EQ (shapes[0].colour, juce::Colour (c.fill));
    EXPECT_EQ (shapes[0].bounds, juce::Rectangle<float> (0.5f, 0.5f, 119.0f, 30.0f));

    // A one-pixel line along the same rounded rectangle.
    EXPECT_EQ (shapes[1].colour, juce::Colour (c.outline));
    EXPECT_NEAR (shapes[1].bounds.getX(), 0.0f, 1.0e-4f);
    EXPECT_NEAR (shapes[1].bounds.getY(), 0.0f, 1.0e-4f);
    EXPECT_NEAR (shapes[1].bounds.getRight(), 120.0f, 1.0e-4f);
    EXPECT_NEAR (shapes[1].bounds.getBottom(), 31.0f, 1.0e-4f);
    EXPECT_FALSE (shapes[1].path.contains (60.0f, 15.5f, 0.01f)); // an outline, not a fill
}

// Untoggled buttons lighten when highlighted and more when down, and down alone gives the same
// fill as down with highlight. Toggled buttons keep one fill and one outline whatever the
// highlight, down state or passed colour.
INSTANTIATE_TEST_SUITE_P (
    States, ThemeButtonBackground,
    testing::Values (ButtonCase{"plain", false, false, false, 0xff242a35, 0xff242a35, 0xff343b48},
                     ButtonCase{"highlighted", false, true, false, 0xff242a35, 0xff343943, 0xff343b48},
                     ButtonCase{"down", false, false, true, 0xff242a35, 0xff424750, 0xff343b48},
                     ButtonCase{"downAndHighlighted", false, true, true, 0xff242a35, 0xff424750, 0xff343b48},
                     ButtonCase{"toggled", true, false, false, 0xff242a35, 0xffff9d42, 0xffffb978},
                     ButtonCase{"toggledDown", true, true, true, 0xff123456, 0xffff9d42, 0xffffb978},
                     ButtonCase{"toggledOtherColour", true, false, false, 0xff37937a, 0xffff9d42, 0xffffb978}),
    [] (const testing::TestParamInfo<ButtonCase>& param) { return std::string (param.param.name); });

//==============================================================================
struct KnobCase
{
    const char* name;
    int x, y, width, height;
    // In the cases, radius is 0.4 times the smaller side, the centre sits at half the width and 47
    // % of the height, and lineWidth is 0.11 * radius but at least 3. For example, 50 * 0.4 = 20
    // and 0.11 * 20 = 2.2, so the width becomes 3.
    float radius, centreX, centreY, lineWidth;
    // The cases fit a body circle of radius, radius - 1.4 * lineWidth around the centre: for the
    // 100-pixel knob, 40 - 6.16 = 33.84, so x = 50 - 33.84 = 16.16 and the side is 67.68.
    juce::Rectangle<float> body;
    // The cases fit 0.46 * radius, so 18.4 for radius 40.
    float pointerLength;
};

void PrintTo (const KnobCase& c, std::ostream* os)
{
    *os << c.name;
}

class ThemeRotarySlider : public testing::TestWithParam<KnobCase>
{
protected:
    static juce::Point<float> pointAt (const KnobCase& c, float angle, float distance)
    {
        // Angles run clockwise from straight up, as the slider's start and end angles do, so 2 pi
        // points at the top.
        return {c.centreX + std::sin (angle) * distance, c.centreY - std::cos (angle) * distance};
    }
};

TEST_P (ThemeRotarySlider, DrawsTrackValueArcBodyAndPointerAtTheirGeometry)
{
    const auto& c = GetParam();
    Theme theme;
    juce::Slider slider;

    // Half way along the usual travel the pointer stands straight up.
    const float start = 1.2f * pi;
    const float end = 2.8f * pi;
    // Halfway between 1.2 pi and 2.8 pi is 2 pi, straight up, which lets the pointer be checked as
    // a vertical box.
    const float value = start + 0.5f * (end - start);

    const auto shapes = recordPainting (
        c.x + c.width + 10, c.y + c.height + 10,
        [&] (juce::Graphics& g) { theme.drawRotarySlider (g, c.x, c.y, c.width, c.height, 0.5f, start, end, slider); });

    // The shapes come in a fixed order: track, value arc, body, pointer.
    ASSERT_EQ (shapes.size(), 4u);
    const auto& track = shapes[0];
    const auto& valueArc = shapes[1];
    const auto& body = shapes[2];
    const auto& pointer = shapes[3];

    EXPECT_EQ (track.colour, Theme::outline);
    EXPECT_EQ (valueArc.colour, Theme::accent);
    EXPECT_EQ (body.colour, Theme::panel);
    EXPECT_EQ (pointer.colour, Theme::textMain);

    const float tolerance = 2.0e-3f;
    EXPECT_NEAR (body.bounds.getX(), c.body.getX(), tolerance);
    EXPECT_NEAR (body.bounds.getY(), c.body.getY(), tolerance);
    EXPECT_NEAR (body.bounds.getWidth(), c.body.getWidth(), tolerance);
    EXPECT_NEAR (body.bounds.getHeight(), c.body.getHeight(), tolerance);

    // A 2-pixel line from the centre straight up.
    EXPECT_NEAR (pointer.bounds.getCentreX(), c.centreX, tolerance);
    EXPECT_NEAR (pointer.bounds.getWidth(), 2.0f, tolerance);
    EXPECT_NEAR (pointer.bounds.getBottom(), c.centreY, tolerance);
    EXPECT_NEAR (pointer.bounds.getHeight(), c.pointerLength, tolerance);

    const float precise = 0.01f;

    // The track is a stroke of the line width along the radius over the whole travel.
    for (float angle : {start + 0.05f, 2.0f * pi, end - 0.05f})
    {
        EXPECT_TRUE (track.path.contains (pointAt (c, angle, c.radius), precise)) << angle;
        // Points just inside the outer edge of the stroke must be covered, and points 0.2 pixels
        // beyond either edge must not, which pins both radius and line width.
        EXPECT_TRUE (track.path.contains (pointAt (c, angle, c.radius + c.lineWidth * 0.5f - 0.2f), precise)) << angle;
        EXPECT_FALSE (track.path.contains (pointAt (c, angle, c.radius + c.lineWidth * 0.5f + 0.2f), precise)) << angle;
        EXPECT_FALSE (track.path.contains (pointAt (c, angle, c.radius - c.lineWidth * 0.5f - 0.2f), precise)) << angle;
    }

    // The value arc runs from the start to the value, plus its round cap.
    EXPECT_TRUE (valueArc.path.contains (pointAt (c, start + 0.1f, c.radius), precise));
    EXPECT_TRUE (valueArc.path.contains (pointAt (c, value - 0.05f, c.radius), precise));
    // The round cap reaches half the line width past the value; adding one pixel and dividing by
    // the radius gives an angle just beyond it. For radius 40 and width 4.4, that is 3.2 / 40 =
    // 0.08.
    const float beyondCap = (c.lineWidth * 0.5f + 1.0f) / c.radius;
    EXPECT_FALSE (valueArc.path.contains (pointAt (c, value + beyondCap, c.radius), precise));
    EXPECT_FALSE (valueArc.path.contains (pointAt (c, end - 0.1f, c.radius), precise));
}

INSTANTIATE_TEST_SUITE_P (
    Sizes, ThemeRotarySlider,
    testing::Values (
        KnobCase{"square100", 0, 0, 100, 100, 40.0f, 50.0f, 47.0f, 4.4f, {16.16f, 13.16f, 67.68f, 67.68f}, 18.4f},
        KnobCase{"square50", 0, 0, 50, 50, 20.0f, 25.0f, 23.5f, 3.0f, {9.2f, 7.7f, 31.6f, 31.6f}, 9.2f},
        // Wider than high: the radius comes from the height, the centre is still at 47 % of it.
        KnobCase{"wide", 10, 20, 160, 100, 40.0f, 90.0f, 67.0f, 4.4f, {56.16f, 33.16f, 67.68f, 67.68f}, 18.4f},
        KnobCase{"tall", 0, 0, 95, 318, 38.0f, 47.5f, 149.46f, 4.18f, {15.352f, 117.312f, 64.296f, 64.296f}, 17.48f}),
    [] (const testing::TestParamInfo<KnobCase>& param) { return std::string (param.param.name); });

// At proportion 1 the value arc must cover the same sample points as the track, up to the end
// angle.
TEST (ThemeRotarySliderEnds, ValueArcCoversTheWholeTrackAtTheMaximum)
{
    Theme theme;
    juce::Slider slider;
    const float start = 1.2f * pi;
    const float end = 2.8f * pi;

    const auto shapes = recordPainting (
        110, 110, [&] (juce::Graphics& g) { theme.drawRotarySlider (g, 0, 0, 100, 100, 1.0f, start, end, slider); });

    ASSERT_EQ (shapes.size(), 4u);

    for (float angle : {start + 0.05f, 2.0f * pi, end - 0.05f})
        EXPECT_TRUE (shapes[1].path.contains (50.0f + std::sin (angle) * 40.0f, 47.0f - std::cos (angle) * 40.0f))
            << angle;
}

TEST (ThemeRotarySliderEnds, ValueArcHasNoLengthAtTheMinimum)
{
    Theme theme;
    juce::Slider slider;
    const float start = 1.2f * pi;
    const float end = 2.8f * pi;

    const auto shapes = recordPainting (
        110, 110, [&] (juce::Graphics& g) { theme.drawRotarySlider (g, 0, 0, 100, 100, 0.0f, start, end, slider); });

    ASSERT_EQ (shapes.size(), 4u);
    const auto& valueArc = shapes[1];
    ASSERT_EQ (valueArc.colour, Theme::accent);

    // The arc is stroked, from the start of the travel to the start: 40 pixels from the centre (50, 47) at 1.2 pi,
    // that is at (26.489, 79.361), and no further (the stroker leaves a zero-length arc without caps).
    EXPECT_NEAR (valueArc.bounds.getCentreX(), 26.489f, 0.01f);
    EXPECT_NEAR (valueArc.bounds.getCentreY(), 79.361f, 0.01f);
    EXPECT_NEAR (valueArc.bounds.getWidth(), 0.0f, 0.01f);
    EXPECT_NEAR (valueArc.bounds.getHeight(), 0.0f, 0.01f);
}

//==============================================================================
TEST (Theme, ButtonTextsThatNeedNoBreakAfterAHyphenAreDrawnAsTheFrameworkDrawsThem)
{
    // The window's button texts at their sizes (the section buttons at the narrowest window), and two texts that
    // the framework breaks at a space or not at all although they hold a hyphen.
    const struct
    {
        const char* text;
        int width, height;
    } cases[] = {
        {"GENERATE GROOVE", 106, 31},
        {"BUILD 80-BAR SONG", 107, 31},
        {"PLAY PREVIEW", 218, 30},
        {"MUTATE", 105, 52},
        {"NEW FILL", 105, 52},
        {"SAVE SELECTED MIDI...", 170, 40},
        {"DRAG PATTERN MIDI", 180, 40},
        {"DRAG FULL SONG MIDI", 190, 40},
        {"PRE-CHORUS", 101, 31},
        {"CHORUS HIGH", 101, 31},
        {"", 107, 31},
    };

    Theme theme;
    juce::LookAndFeel_V4 framework;

    for (const auto& c : cases)
    {
        juce::TextButton button (c.text);
        button.setSize (c.width, c.height);

        // The same button is drawn both times, so only the look-and-feel differs between the two
        // glyph recordings.
        const auto drawnBy = [&] (juce::LookAndFeel& lookAndFeel)
        {
            return recordGlyphs (c.width, c.height,
                                 [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, button, false, false); });
        };

        const auto ours = drawnBy (theme);
        // Empty text must draw no glyphs, and any other text must draw some, so the comparison
        // below can never pass only because both sides are empty.
        EXPECT_EQ (ours.empty(), juce::String (c.text).isEmpty()) << c.text;
        EXPECT_EQ (ours, drawnBy (framework)) << c.text;
    }
}

// A zero width or height must draw nothing at all. The image starts cleared, so every pixel must
// keep alpha 0.
TEST (ThemeRotarySliderEnds, AnEmptyRectangleLeavesTheImageUntouched)
{
    Theme theme;
    juce::Slider slider;

    for (auto size : {juce::Point<int> (0, 60), juce::Point<int> (60, 0)})
    {
        juce::Image image (juce::Image::ARGB, 80, 80, true);
        juce::Graphics g (image);
        theme.drawRotarySlider (g, 10, 10, size.x, size.y, 0.5f, 1.2f * pi, 2.8f * pi, slider);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
    }
}
} // namespace
