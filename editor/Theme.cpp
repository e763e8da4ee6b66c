/*
 * Gives the editor its look. The constructor points the framework widgets' stock colour ids at the
 * Theme palette, and three drawing overrides paint text-button backgrounds, text-button labels and
 * rotary knobs. Button text is first laid out the framework's way. The two helpers above step in
 * only when that layout ends a line on a hyphen: one detects the hyphen break in the glyphs, and
 * the other re-splits the label at a space for a font that may be smaller. The knob draws from the
 * palette alone, scaled to the box it is given.
 */
#include "Theme.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Whether a line of the laid-out text ends after a hyphen, splitting a word such as "124-BAR". */
bool breaksAfterHyphen (const juce::GlyphArrangement& text)
{
    // The second test keeps glyph[1] inside the arrangement, and an empty arrangement never enters
    // the loop, so it gives false. A hyphen counts only when the glyph after it sits on another
    // baseline, that is, on the next line.
    for (auto* glyph = text.begin(); glyph != text.end() && glyph + 1 != text.end(); ++glyph)
        if (glyph->getCharacter() == '-' && glyph[1].getBaselineY() != glyph->getBaselineY())
            return true;

    return false;
}

/** `text` as two lines, split at a space as word wrapping splits it: the first line takes as many words as fit
    `width`, and at least one. None when the text has no space. */
juce::StringArray splitAtSpace (const juce::String& text, const juce::Font& font, float width)
{
    juce::StringArray lines;

    // Each space is tried in turn, and the last split whose first line still fits wins. The first
    // split is taken without measuring, so an over-wide first word still becomes a line of its
    // own. Example: "BUILD 124-BAR SONG" takes "BUILD" at the first space; if "BUILD 124-BAR" is
    // wider than width, the loop stops with {"BUILD", "124-BAR SONG"}.
    for (int space = text.indexOfChar (' '); space >= 0; space = text.indexOfChar (space + 1, ' '))
    {
        const auto first = text.substring (0, space).trimEnd();

        if (!lines.isEmpty() && font.getStringWidthFloat (first) > width)
            break;

        // The second line is never measured here; the caller fits it onto one line.
        lines = {first, text.substring (space + 1).trimStart()};
    }

    return lines;
}
} // namespace

PulsewrightAudioProcessorEditor::Theme::Theme()
{
    setColour (juce::ComboBox::backgroundColourId, panel);
    setColour (juce::ComboBox::textColourId, textMain);
    setColour (juce::ComboBox::outlineColourId, outline);
    setColour (juce::ComboBox::arrowColourId, accent);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, textMain);
    // Highlighted menu items invert the palette: accent behind text in the background colour.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, accent);
    setColour (juce::PopupMenu::highlightedTextColourId, background);
    setColour (juce::Slider::textBoxTextColourId, textMain);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::ToggleButton::textColourId, textMuted);
}

void PulsewrightAudioProcessorEditor::Theme::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                   const juce::Colour& backgroundColour,
                                                                   bool shouldDrawButtonAsHighlighted,
                                                                   bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds().toFloat();
    // Inset by half a pixel and shrunk by one, so the 1-pixel outline stroked on r's edge stays
    // inside the button. The max keeps a button under a pixel wide from getting a negative size.
    const juce::Rectangle<float> r (0.5f, 0.5f, std::max (bounds.getWidth() - 1.0f, 0.0f),
                                    std::max (bounds.getHeight() - 1.0f, 0.0f));
    const bool isOn = button.getToggleState();

    auto fill = backgroundColour;

    // The toggle state outranks pressing, and pressing outranks hovering, so a button that is on
    // shows accent even while pressed.
    if (isOn)
        fill = accent;
    else if (shouldDrawButtonAsDown)
        fill = backgroundColour.brighter (0.16f);
    else if (shouldDrawButtonAsHighlighted)
        fill = backgroundColour.brighter (0.08f);

    g.setColour (fill);
    g.fillRoundedRectangle (r, 6.0f);

    g.setColour (isOn ? accent.brighter (0.4f) : outline);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);
}

void PulsewrightAudioProcessorEditor::Theme::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Font, colour and insets as the framework's own button text has them.
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (
        button
            .findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
            .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // For a button 30 high and 100 wide with a 15-pixel font: yIndent = min(4, 9) = 4, cornerSize
    // = 15, fontHeight = 9, and each unconnected side gets min(9, 2 + 7) = 9.
    const int yIndent = std::min (4, button.proportionOfHeight (0.3f));
    const int cornerSize = std::min (button.getHeight(), button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    const int leftIndent = std::min (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = std::min (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const auto area = juce::Rectangle<int> (leftIndent, yIndent, button.getWidth() - leftIndent - rightIndent,
                                            button.getHeight() - 2 * yIndent)
                          .toFloat();
    const auto text = button.getButtonText();

    // Nothing is drawn for an empty label or for a button too small to leave a text area.
    if (text.isEmpty() || area.isEmpty())
        return;

    juce::GlyphArrangement glyphs;
    // Up to two lines, as the framework allows; this layout is drawn unless it breaks after a
    // hyphen.
    glyphs.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          juce::Justification::centred, 2);

    // The framework breaks after a hyphen as readily as at a space. Such a text gets the same two lines in the
    // same smaller font, split at a space instead.
    if (breaksAfterHyphen (glyphs))
    {
        auto lineFont = font;

        // The font shrinks only when two lines at the button's font height do not fit the area.
        // With an area 24 high and a 15-pixel font, each line gets 12. The floor is 8, however
        // small the area.
        if (area.getHeight() / 2.0f < font.getHeight())
            lineFont.setHeight (std::max (8.0f, area.getHeight() / 2.0f));

        // A label with no space has no other split, so the hyphen-broken layout is drawn as it is.
        if (const auto lines = splitAtSpace (text, lineFont, area.getWidth()); !lines.isEmpty())
        {
            glyphs.clear();
            float lineY = area.getY();

            for (const auto& line : lines)
            {
                // Each line is fitted into its own band one line high, stacked from the top of the
                // area.
                glyphs.addFittedText (lineFont, line, area.getX(), lineY, area.getWidth(), lineFont.getHeight(),
                                      juce::Justification::centred, 1);
                lineY += lineFont.getHeight();
            }

            // Moves the stacked block as a whole so it is centred in the area, both vertically and
            // horizontally.
            glyphs.justifyGlyphs (0, glyphs.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                  juce::Justification::centred);
        }
    }

    glyphs.draw (g);
}

void PulsewrightAudioProcessorEditor::Theme::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                               float sliderPosProportional, float rotaryStartAngle,
                                                               float rotaryEndAngle, juce::Slider&)
{
    // For an 80 by 80 box: radius 32, the centre 2.4 pixels above the middle, and line width
    // max(3.52, 3) = 3.52.
    const float radius = (float)std::min (width, height) * 0.4f;
    const float centreX = (float)x + (float)width * 0.5f;
    const float centreY = (float)y + (float)height * 0.47f;
    const float lineWidth = std::max (radius * 0.11f, 3.0f);

    const juce::PathStrokeType stroke (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centreX, centreY, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (outline);
    g.strokePath (track, stroke);

    // Angles are in the framework's arc convention, radians clockwise from twelve o'clock, which
    // is why the pointer below uses sin for x and minus cos for y.
    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    juce::Path valueArc;
    valueArc.addCentredArc (centreX, centreY, radius, radius, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (accent);
    g.strokePath (valueArc, stroke);

    // The body leaves a gap of 0.9 line widths inside the arcs.
    const float inset = 1.4f * lineWidth;
    // Inset and size together keep the body concentric with the arcs, with diameter 2 * (radius -
    // inset). The max stops a tiny knob from getting a negative size.
    const float bodySize = std::max (2.0f * radius - 2.8f * lineWidth, 0.0f);
    g.setColour (panel);
    g.fillEllipse (centreX - radius + inset, centreY - radius + inset, bodySize, bodySize);

    const float pointerLength = 0.46f * radius;
    g.setColour (textMain);
    g.drawLine (centreX, centreY, centreX + std::sin (angle) * pointerLength,
                centreY - std::cos (angle) * pointerLength, 2.0f);
}
