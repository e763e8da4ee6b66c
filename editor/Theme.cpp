#include "Theme.h"

#include <algorithm>
#include <cmath>

PulsewrightAudioProcessorEditor::Theme::Theme()
{
    setColour (juce::ComboBox::backgroundColourId, panel);
    setColour (juce::ComboBox::textColourId, textMain);
    setColour (juce::ComboBox::outlineColourId, outline);
    setColour (juce::ComboBox::arrowColourId, accent);
    setColour (juce::PopupMenu::backgroundColourId, panel);
    setColour (juce::PopupMenu::textColourId, textMain);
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
    const juce::Rectangle<float> r (0.5f, 0.5f, std::max (bounds.getWidth() - 1.0f, 0.0f),
                                    std::max (bounds.getHeight() - 1.0f, 0.0f));
    const bool isOn = button.getToggleState();

    auto fill = backgroundColour;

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

void PulsewrightAudioProcessorEditor::Theme::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                               float sliderPosProportional, float rotaryStartAngle,
                                                               float rotaryEndAngle, juce::Slider&)
{
    const float radius = (float)std::min (width, height) * 0.4f;
    const float centreX = (float)x + (float)width * 0.5f;
    const float centreY = (float)y + (float)height * 0.47f;
    const float lineWidth = std::max (radius * 0.11f, 3.0f);

    const juce::PathStrokeType stroke (lineWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (centreX, centreY, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (outline);
    g.strokePath (track, stroke);

    const float angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    juce::Path valueArc;
    valueArc.addCentredArc (centreX, centreY, radius, radius, 0.0f, rotaryStartAngle, angle, true);
    g.setColour (accent);
    g.strokePath (valueArc, stroke);

    // The body leaves a gap of 0.9 line widths inside the arcs.
    const float inset = 1.4f * lineWidth;
    const float bodySize = std::max (2.0f * radius - 2.8f * lineWidth, 0.0f);
    g.setColour (panel);
    g.fillEllipse (centreX - radius + inset, centreY - radius + inset, bodySize, bodySize);

    const float pointerLength = 0.46f * radius;
    g.setColour (textMain);
    g.drawLine (centreX, centreY, centreX + std::sin (angle) * pointerLength,
                centreY - std::cos (angle) * pointerLength, 2.0f);
}
