/*
 * Paints a pattern as a rounded panel with a header of name and counts, lane bands with labels, a
 * sixteenth-note grid, and one square per event placed by start beat and lane. Every size is
 * derived in paint from the current bounds and the public pattern.
 */
#include "PatternGrid.h"

#include "EditorFonts.h"
#include "Theme.h"

#include <algorithm>

namespace
{
// Kick, snare and hats each get their own accent; any other lane index falls back to violet.
juce::Colour laneColour (int lane)
{
    using Theme = PulsewrightAudioProcessorEditor::Theme;

    switch (lane)
    {
        case laneKick:
            return Theme::accent;
        case laneSnare:
            return Theme::accentRose;
        case laneHats:
            return Theme::accentMint;
        default:
            return Theme::accentViolet;
    }
}
} // namespace

PulsewrightAudioProcessorEditor::PatternGrid::PatternGrid() = default;

PulsewrightAudioProcessorEditor::PatternGrid::~PatternGrid() = default;

void PulsewrightAudioProcessorEditor::PatternGrid::paint (juce::Graphics& g)
{
    const float w = (float)getWidth();
    const float h = (float)getHeight();

    g.setColour (Theme::panelDark);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 9.0f);

    g.setColour (Theme::outline);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), 9.0f, 1.0f);

    // Header: name on the left, counts on the right.
    const float headerHeight = std::min (h, 35.0f);
    const juce::Rectangle<float> headerText (14.0f, 0.0f, std::max (w - 28.0f, 0.0f), headerHeight);

    const juce::String counts =
        juce::String (pattern.bars) + " BARS  /  " + juce::String ((int)pattern.events.size()) + " NOTES";
    const auto countsFont = makeEditorFont (11.0f);

    // Every MUTATE makes the name longer; it is cut with an ellipsis short of the counts, which stay readable.
    constexpr float gapBeforeCounts = 16.0f;
    // The title area stops short of the counts' measured width plus a 16-pixel gap, so a long name
    // is clipped before it meets the counts.
    const auto titleArea = headerText.withTrimmedRight (countsFont.getStringWidthFloat (counts) + gapBeforeCounts);

    const juce::String title =
        pattern.name.empty() ? juce::String ("CURRENT PATTERN") : juce::String::fromUTF8 (pattern.name.c_str());
    g.setColour (Theme::textMain);
    g.setFont (makeEditorFont (15.0f, true));
    g.drawText (title, titleArea, juce::Justification::centredLeft, true);

    g.setColour (Theme::textMuted);
    g.setFont (countsFont);
    g.drawText (counts, headerText, juce::Justification::centredRight, true);

    // Lanes below the header.
    const float labelWidth = std::min (w, 66.0f);
    const float gridLeft = labelWidth + 10.0f;
    // The grid begins 10 pixels after the label column and ends 10 pixels short of the right edge.
    // std::max keeps sizes non-negative in tiny windows. The lanes leave 8 pixels above and below.
    const float gridWidth = std::max (w - labelWidth - 20.0f, 0.0f);
    const float lanesTop = headerHeight + 8.0f;
    const float lanesHeight = std::max (h - headerHeight - 16.0f, 0.0f);
    const float laneHeight = lanesHeight * 0.25f;

    for (int lane = 0; lane < numDrumLanes; ++lane)
    {
        const float y = lanesTop + (float)lane * laneHeight;

        // One pixel row between the bands stays uncovered.
        g.setColour (Theme::panel.withAlpha ((juce::uint8) (lane % 2 == 0 ? 140 : 76)));
        g.fillRect (juce::Rectangle<float> (gridLeft, y, gridWidth, laneHeight - 1.0f));

        g.setColour (laneColour (lane));
        g.setFont (makeEditorFont (11.0f, true));
        g.drawText (laneName (lane), juce::Rectangle<int> (10, (int)y, (int)(labelWidth - 10.0f), (int)laneHeight),
                    juce::Justification::centredLeft, true);
    }

    // One line per sixteenth note, both ends included.
    const int steps = std::max (16, 16 * pattern.bars);
    const juce::Colour barLine = Theme::textMuted.withAlpha ((juce::uint8)122);
    const juce::Colour sixteenthLine = Theme::outline.withAlpha ((juce::uint8)97);
    const juce::Colour beatLine = Theme::outline.brighter (0.15f);

    for (int step = 0; step <= steps; ++step)
    {
        const int x = (int)((float)step * gridWidth / (float)steps + gridLeft);

        // Since steps is a multiple of 16, both the first and the last line are bar lines; every
        // fourth step is a beat line.
        if (step % 16 == 0)
            g.setColour (barLine);
        else if (step % 4 != 0)
            g.setColour (sixteenthLine);
        else
            g.setColour (beatLine);

        g.drawVerticalLine (x, lanesTop, lanesTop + lanesHeight);
    }

    // Uses four beats per bar; the floor of one beat prevents a division by zero.
    const double patternBeats = std::max (4.0 * (double)pattern.bars, 1.0);

    for (const auto& event : pattern.events)
    {
        if (event.lane < 0 || event.lane >= numDrumLanes)
            continue;

        // With 1 bar, beat 2.0 maps to 2/4 of the grid width, on the centre line.
        const float centreX = gridLeft + (float)(event.startBeat / patternBeats) * gridWidth;
        const float centreY = lanesTop + (float)event.lane * laneHeight + laneHeight * 0.5f;
        const float v = (float)event.velocity / 127.0f;
        // Velocity 127 gives a 10-pixel square at full opacity; velocity 0 gives a 5-pixel square
        // at 0.48.
        const float size = 5.0f + 5.0f * v;
        const float opacity = 0.48f + 0.52f * v;

        g.setColour (laneColour (event.lane).withAlpha (opacity));
        g.fillRoundedRectangle (centreX - size * 0.5f, centreY - size * 0.5f, size, size, 2.0f);
    }
}
