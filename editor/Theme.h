#pragma once

#include "PulsewrightAudioProcessorEditor.h"

//==============================================================================
/**
    The window's look-and-feel and its palette: ten opaque colours that every drawing of the editor uses by name.

    It sets the colours of combo boxes, pop-up menus, slider text boxes and toggle-button text, and draws text-button
    backgrounds, text-button texts and rotary knobs itself; everything else is LookAndFeel_V4's.
*/
class PulsewrightAudioProcessorEditor::Theme : public juce::LookAndFeel_V4
{
public:
    static inline const juce::Colour background{0xff111318};
    static inline const juce::Colour panelDark{0xff1b1f27};
    static inline const juce::Colour panel{0xff242a35};
    static inline const juce::Colour outline{0xff343b48};
    static inline const juce::Colour textMuted{0xff9299a8};
    static inline const juce::Colour textMain{0xfff3f0e7};
    static inline const juce::Colour accent{0xffff9d42};
    static inline const juce::Colour accentMint{0xff51d6b1};
    static inline const juce::Colour accentRose{0xffff5f6d};
    static inline const juce::Colour accentViolet{0xffa78bfa};

    Theme();

    /** Rounded background and outline; a button that is on is always accent, whatever colour it passes. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The framework's text, with one difference: a text that needs two lines is broken at a space, never after a
        hyphen, so "BUILD 124-BAR SONG" keeps "124-BAR" whole. */
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;

    /** Track, value arc, body and pointer; the slider's own colours are not consulted. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Theme)
};
