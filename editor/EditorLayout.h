#pragma once

#include <juce_graphics/juce_graphics.h>

#include "GrooveTypes.h"
#include "SongBuilder.h"

#include <array>

/**
    Where every control of the editor window goes, as a pure function of the window size and the number of
    section buttons shown. The window applies it in resized(); keeping it free of components lets the geometry be
    checked at any size without building a window.
*/
struct EditorLayout
{
    using Rect = juce::Rectangle<int>;

    static constexpr int maxSections = maxSongSections;

    /** Lays out a window of the given size. Only the first `sectionCount` section rectangles (at most maxSections)
        are set; the buttons after them keep wherever they were. */
    static EditorLayout compute (int width, int height, int visibleSectionCount);

    /** The areas that the window paints behind the controls: the header, with a rule along its bottom edge, and
        the panels of the control column and of the knob block. */
    Rect header, controlPanel, knobPanel;

    Rect makerBadge, titleLabel, subtitleLabel, statusLabel;

    Rect styleLabel, genreBox;
    Rect auditionSoundLabel, soundKitBox;
    Rect hostPlaybackLabel, playModeBox;
    Rect patternLengthLabel, patternLengthBox;
    Rect songStructureLabel, songStructureBox;
    Rect songDurationLabel, songDurationBox;
    Rect generateButton, buildSongButton, previewButton;

    std::array<Rect, numShapingControls> knobLabels, knobs;

    std::array<Rect, numDrumLanes> lockButtons, probabilitySliders;
    Rect mutateButton, fillButton;

    int sectionCount = 0;
    std::array<Rect, maxSections> sectionButtons;

    Rect saveButton, dragPatternButton, dragSongButton;
    Rect grid;
};
