#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's only way of making a font: the framework's default typeface, a height in pixels, and either no
    style flags or the style "Bold". Every text of the window goes through here, so the framework's font API is
    touched in one place. */
inline juce::Font makeEditorFont (float heightInPixels, bool bold = false)
{
    return juce::Font (heightInPixels, bold ? juce::Font::bold : juce::Font::plain);
}
