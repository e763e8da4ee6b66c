/*
 * Checks what PatternGrid paints. It records the drawn shapes and sorts them by exact colour,
 * width and shape kind into grid lines, lane bands and hit squares, then compares their positions
 * with values worked out for a 1080 by 202 component. Other tests render whole snapshots and
 * compare pixels, for the name placeholder and for the rounded, bordered panel.
 */
#include "PatternGrid.h"
#include "EditorTestSupport.h"
#include "Theme.h"

#include <gtest/gtest.h>

namespace
{
using Theme = PulsewrightAudioProcessorEditor::Theme;
using PatternGrid = PulsewrightAudioProcessorEditor::PatternGrid;

// gridLines tells the line kinds apart only by colour, so these three must match the grid's paint
// colours exactly, alpha included.
const juce::Colour barLineColour = Theme::textMuted.withAlpha ((juce::uint8)122);
const juce::Colour sixteenthLineColour = Theme::outline.withAlpha ((juce::uint8)97);
const juce::Colour beatLineColour (0xff4e545f);

enum class LineKind
{
    bar,
    beat,
    sixteenth
};

struct GridLine
{
    LineKind kind;
    juce::Rectangle<float> bounds;
};

/** The grid's editor-size example: header 35, lanes from y 43, 151 high; grid from x 76, 994 wide. */
constexpr int exampleWidth = 1080;
// With these sizes the lanes end at y 194, leaving 8 pixels below, and the grid ends at x 1070, 10
// pixels short of the right edge.
constexpr int exampleHeight = 202;

std::vector<DrawnShape> paintGrid (PatternGrid& grid)
{
    return recordPainting (grid.getWidth(), grid.getHeight(), [&] (juce::Graphics& g) { grid.paint (g); });
}

// Only rectangles exactly one pixel wide count as lines, and any in another colour are dropped;
// the painting order is kept, so index j is the j-th line from the left.
std::vector<GridLine> gridLines (const std::vector<DrawnShape>& shapes)
{
    std::vector<GridLine> lines;

    for (const auto& s : shapes)
    {
        if (s.kind != DrawnShape::Kind::rect || s.bounds.getWidth() != 1.0f)
            continue;

        if (s.colour == barLineColour)
            lines.push_back ({LineKind::bar, s.bounds});
        else if (s.colour == beatLineColour)
            lines.push_back ({LineKind::beat, s.bounds});
        else if (s.colour == sixteenthLineColour)
            lines.push_back ({LineKind::sixteenth, s.bounds});
    }

    return lines;
}

// The alpha is forced to 255 before comparing because hits vary their opacity with velocity;
// opaque paths in the panel or outline colours are background, not hits.
std::vector<DrawnShape> hitSquares (const std::vector<DrawnShape>& shapes)
{
    std::vector<DrawnShape> hits;

    for (const auto& s : shapes)
        if (s.kind == DrawnShape::Kind::path && s.colour.withAlpha ((juce::uint8)255) != Theme::panelDark &&
            s.colour.withAlpha ((juce::uint8)255) != Theme::outline)
            hits.push_back (s);

    return hits;
}

NoteEvent hit (double startBeat, int velocity, int lane)
{
    // A quarter-beat hit on note 36; only start, velocity and lane matter to the drawing.
    return {startBeat, 0.25, 36, velocity, lane};
}

//==============================================================================
TEST (PatternGrid, StartsWithAnEmptyTwoBarVersePattern)
{
    PatternGrid grid;
    EXPECT_TRUE (grid.pattern.name.empty());
    EXPECT_EQ (grid.pattern.kind, kindVerse);
    EXPECT_EQ (grid.pattern.bars, 2);
    EXPECT_EQ (grid.pattern.seed, 1u);
    EXPECT_TRUE (grid.pattern.events.empty());
}

struct LineCase
{
    int bars;
    size_t lines, barLines, beatLines;
};

void PrintTo (const LineCase& c, std::ostream* os)
{
    *os << c.bars << " bars";
}

class PatternGridLines : public testing::TestWithParam<LineCase>
{
};

// N bars give 16N steps and 16N + 1 lines, with line j at x = floor (j * 994 / steps + 76). For 2
// bars, j = 1 gives 76 + 31.0625, so 107. Every 16th line is a bar line, and every other 4th line
// is a beat line.
TEST_P (PatternGridLines, DrawsOneLinePerSixteenthWithBarAndBeatLinesMarked)
{
    const auto& c = GetParam();
    PatternGrid grid;
    grid.setSize (exampleWidth, exampleHeight);
    grid.pattern.bars = c.bars;

    const auto lines = gridLines (paintGrid (grid));
    ASSERT_EQ (lines.size(), c.lines);

    const auto steps = (int)c.lines - 1;
    size_t bars = 0, beats = 0;

    for (int j = 0; j <= steps; ++j)
    {
        const auto& line = lines[(size_t)j];
        const auto expectedKind = j % 16 == 0 ? LineKind::bar : (j % 4 == 0 ? LineKind::beat : LineKind::sixteenth);
        EXPECT_EQ (line.kind, expectedKind) << "line " << j;
        EXPECT_EQ (line.bounds.getX(), (float)(int)((float)j * 994.0f / (float)steps + 76.0f)) << "line " << j;
        EXPECT_EQ (line.bounds.getY(), 43.0f);
        EXPECT_EQ (line.bounds.getHeight(), 151.0f);
        bars += line.kind == LineKind::bar ? 1u : 0u;
        beats += line.kind == LineKind::beat ? 1u : 0u;
    }

    EXPECT_EQ (bars, c.barLines);
    EXPECT_EQ (beats, c.beatLines);
    EXPECT_EQ (lines.front().bounds.getX(), 76.0f);
    EXPECT_EQ (lines.back().bounds.getX(), 1070.0f);
}

// One bar gives 17 lines: bar lines at 0 and 16 and beat lines at 4, 8 and 12. Eight bars give 129
// lines, 9 bar lines and 8 * 3 = 24 beat lines.
INSTANTIATE_TEST_SUITE_P (Bars, PatternGridLines,
                          testing::Values (LineCase{1, 17, 2, 3}, LineCase{2, 33, 3, 6}, LineCase{8, 129, 9, 24}));

// The 151 lane pixels split into four rows of 37.75; each band is 36.75 high, so one pixel is left
// between bands. The alpha alternates 140 and 76, starting at the kick lane.
TEST (PatternGrid, LaneBandsAlternateInOpacityAndLeaveOneRowBetween)
{
    PatternGrid grid;
    grid.setSize (exampleWidth, exampleHeight);

    std::vector<DrawnShape> bands;

    for (const auto& s : paintGrid (grid))
        if (s.kind == DrawnShape::Kind::rect && s.colour.withAlpha ((juce::uint8)255) == Theme::panel)
            bands.push_back (s);

    ASSERT_EQ (bands.size(), 4u);

    for (int lane = 0; lane < 4; ++lane)
    {
        const auto& band = bands[(size_t)lane];
        EXPECT_EQ (band.colour.getAlpha(), lane % 2 == 0 ? 140 : 76) << lane;
        EXPECT_FLOAT_EQ (band.bounds.getX(), 76.0f);
        EXPECT_FLOAT_EQ (band.bounds.getWidth(), 994.0f);
        EXPECT_FLOAT_EQ (band.bounds.getY(), 43.0f + (float)lane * 37.75f) << lane;
        EXPECT_FLOAT_EQ (band.bounds.getHeight(), 36.75f) << lane;
    }
}

// x is 76 plus the start's share of the pattern times 994, so beat 6.5 of 8 gives 0.8125. y is the
// lane top plus 18.875, half a row. The side is 5 + 5 * velocity / 127, so velocity 64 gives 7.52.
// The expected alphas fit 122 + 133 * velocity / 127, rounded: 255, 189, 143 and 227.
TEST (PatternGrid, HitsGrowAndBecomeMoreOpaqueWithVelocity)
{
    PatternGrid grid;
    grid.setSize (exampleWidth, exampleHeight);
    grid.pattern.bars = 2;
    grid.pattern.events = {hit (0.0, 127, laneKick), hit (2.0, 64, laneSnare), hit (6.5, 20, laneHats),
                           hit (7.0, 100, lanePerc), hit (1.0, 127, 9)};

    const auto hits = hitSquares (paintGrid (grid));
    ASSERT_EQ (hits.size(), 4u); // the event of lane 9 is not drawn

    const struct
    {
        juce::Colour colour;
        juce::uint8 alpha;
        float size, centreX, centreY;
    } expected[] = {
        {Theme::accent, 255, 10.0f, 76.0f, 43.0f + 18.875f},
        {Theme::accentRose, 189, 5.0f + 5.0f * 64.0f / 127.0f, 76.0f + 0.25f * 994.0f, 43.0f + 37.75f + 18.875f},
        {Theme::accentMint, 143, 5.0f + 5.0f * 20.0f / 127.0f, 76.0f + 0.8125f * 994.0f, 43.0f + 75.5f + 18.875f},
        {Theme::accentViolet, 227, 5.0f + 5.0f * 100.0f / 127.0f, 76.0f + 0.875f * 994.0f, 43.0f + 113.25f + 18.875f},
    };

    for (size_t i = 0; i < hits.size(); ++i)
    {
        const auto& e = expected[i];
        EXPECT_EQ (hits[i].colour, e.colour.withAlpha (e.alpha)) << i;
        EXPECT_NEAR (hits[i].bounds.getWidth(), e.size, 1.0e-4f) << i;
        EXPECT_NEAR (hits[i].bounds.getHeight(), e.size, 1.0e-4f) << i;
        EXPECT_NEAR (hits[i].bounds.getCentreX(), e.centreX, 1.0e-3f) << i;
        EXPECT_NEAR (hits[i].bounds.getCentreY(), e.centreY, 1.0e-3f) << i;
    }

    EXPECT_NEAR (hits[1].bounds.getWidth(), 7.52f, 0.005f);
    EXPECT_NEAR (hits[2].bounds.getWidth(), 5.79f, 0.005f);
}

// Heights below the 35-pixel header leave nothing for the lanes: no grid lines, and any rectangle
// drawn has no positive height.
TEST (PatternGrid, AComponentLowerThanTheHeaderDrawsNoGridLines)
{
    for (int height : {34, 20, 0})
    {
        PatternGrid grid;
        grid.setSize (400, height);

        const auto shapes = paintGrid (grid);
        EXPECT_TRUE (gridLines (shapes).empty()) << height;

        for (const auto& s : shapes)
            if (s.kind == DrawnShape::Kind::rect)
            {
                EXPECT_LE (s.bounds.getHeight(), 0.0f) << "nothing painted below the header at height " << height;
            }
    }
}

//==============================================================================
juce::Image renderGrid (const Pattern& pattern, int width, int height)
{
    PatternGrid grid;
    grid.setSize (width, height);
    grid.pattern = pattern;
    // A full snapshot renders text as well, which the shape recorder's checks here do not look at.
    return grid.createComponentSnapshot (grid.getLocalBounds());
}

bool sameImages (const juce::Image& a, const juce::Image& b)
{
    // Images of different sizes never match; otherwise every pixel must be equal.
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

// An empty name must paint exactly like the name "CURRENT PATTERN", while a real name must change
// the image.
TEST (PatternGrid, AnEmptyNameIsShownAsCurrentPattern)
{
    Pattern unnamed;
    Pattern placeholder;
    placeholder.name = "CURRENT PATTERN";
    Pattern named;
    named.name = "Boom Bap Verse";

    const auto unnamedImage = renderGrid (unnamed, 600, 200);
    EXPECT_TRUE (sameImages (unnamedImage, renderGrid (placeholder, 600, 200)));
    EXPECT_FALSE (sameImages (unnamedImage, renderGrid (named, 600, 200)));
}

TEST (PatternGrid, PaintsARoundedPanelWithABorder)
{
    const auto image = renderGrid (Pattern(), 600, 200);

    EXPECT_EQ (image.getPixelAt (300, 20), Theme::panelDark); // header, between the two texts
    EXPECT_EQ (image.getPixelAt (300, 0), Theme::outline);    // border
    // A transparent corner pixel shows that the panel's corners are rounded and nothing is painted
    // outside them.
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);        // outside the rounded corner
}
} // namespace
