/*
 * Cuts the window into control rectangles by carving pieces off one shrinking area, working down
 * from the top. Each removeFromTop, removeFromLeft or removeFromBottom returns a strip and shrinks
 * its source, so the order of the calls sets every position. Most sizes are fixed pixels. Only the
 * status label, the knob columns, the section buttons and the grid change with the window. The
 * bottom buttons are cut from the bottom before the grid, so the grid gets the height left between
 * the section row and them.
 */
#include "EditorLayout.h"

#include <algorithm>

EditorLayout EditorLayout::compute (int width, int height, int visibleSectionCount)
{
    EditorLayout layout;
    // A 20-pixel margin on every side; all later cuts come out of this inner area.
    auto area = Rect (0, 0, width, height).reduced (20, 20);

    layout.header = area.removeFromTop (52);
    auto header = layout.header;
    // The badge is 58 wide and loses 12 at top and bottom, leaving 28 of the header's 52 pixels.
    layout.makerBadge = header.removeFromLeft (58).reduced (0, 12);
    header.removeFromLeft (10);
    layout.titleLabel = header.removeFromLeft (220);
    layout.subtitleLabel = header.removeFromLeft (270).reduced (0, 8);
    // The status label takes whatever width remains after 58 + 10 + 220 + 270 = 558 pixels.
    layout.statusLabel = header;

    area.removeFromTop (18);
    // The panel inside is 360 - 26 = 334 high, and its captions, boxes, gaps and buttons use 323
    // of that, so 11 pixels stay empty at its bottom.
    auto topBlock = area.removeFromTop (360);

    // Control panel: captions and boxes stacked with small gaps, then the action buttons.
    layout.controlPanel = topBlock.removeFromLeft (250);
    auto panel = layout.controlPanel.reduced (16, 13);
    layout.styleLabel = panel.removeFromTop (15);
    layout.genreBox = panel.removeFromTop (28);
    panel.removeFromTop (3);
    layout.auditionSoundLabel = panel.removeFromTop (14);
    layout.soundKitBox = panel.removeFromTop (25);
    panel.removeFromTop (3);
    layout.hostPlaybackLabel = panel.removeFromTop (15);
    layout.playModeBox = panel.removeFromTop (26);
    panel.removeFromTop (3);
    layout.patternLengthLabel = panel.removeFromTop (14);
    layout.patternLengthBox = panel.removeFromTop (25);
    panel.removeFromTop (3);
    layout.songStructureLabel = panel.removeFromTop (14);
    layout.songStructureBox = panel.removeFromTop (25);
    panel.removeFromTop (3);
    layout.songDurationLabel = panel.removeFromTop (14);
    layout.songDurationBox = panel.removeFromTop (25);
    panel.removeFromTop (3);

    auto buttonRow = panel.removeFromTop (31);
    // The panel is 250 - 32 = 218 wide, so Generate gets (218 - 5) / 2 = 106, and Build Song gets
    // the remaining 107 after the 5-pixel gap.
    layout.generateButton = buttonRow.removeFromLeft ((buttonRow.getWidth() - 5) / 2);
    buttonRow.removeFromLeft (5);
    layout.buildSongButton = buttonRow;
    panel.removeFromTop (4);
    layout.previewButton = panel.removeFromTop (30);

    // Knob block: eight equal columns, the last one taking the remainder.
    topBlock.removeFromLeft (16);
    layout.knobPanel = topBlock;
    auto knobArea = topBlock.reduced (10, 9);
    const int columnWidth = knobArea.getWidth() / numShapingControls;

    for (int k = 0; k < numShapingControls; ++k)
    {
        // Integer division leaves a few pixels over, and only the last column absorbs them.
        auto column = k < numShapingControls - 1 ? knobArea.removeFromLeft (columnWidth) : knobArea;
        layout.knobLabels[(size_t)k] = column.removeFromTop (24);
        layout.knobs[(size_t)k] = column.reduced (2, 0);
    }

    area.removeFromTop (15);
    auto laneRow = area.removeFromTop (52);

    for (int lane = 0; lane < numDrumLanes; ++lane)
    {
        // Lane cells are a fixed 128 wide. The lock takes the top 26 of the 52-pixel row, and the
        // slider takes the other 26.
        auto cell = laneRow.removeFromLeft (128);
        layout.lockButtons[(size_t)lane] = cell.removeFromTop (26);
        layout.probabilitySliders[(size_t)lane] = cell.reduced (3, 0);
    }

    laneRow.removeFromLeft (12);
    layout.mutateButton = laneRow.removeFromLeft (105);
    laneRow.removeFromLeft (8);
    layout.fillButton = laneRow.removeFromLeft (105);

    area.removeFromTop (10);
    auto sectionRow = area.removeFromTop (31);
    // max(..., 1) keeps a count of zero from dividing by zero. The row width equals area's width,
    // because removeFromTop keeps the width.
    const int sectionWidth = area.getWidth() / std::max (visibleSectionCount, 1);
    layout.sectionCount = std::clamp (visibleSectionCount, 0, maxSections);

    for (int i = 0; i < layout.sectionCount; ++i)
    {
        // The cell at index visibleSectionCount - 1 takes the rest of the row instead of
        // sectionWidth.
        auto cell = i == visibleSectionCount - 1 ? sectionRow : sectionRow.removeFromLeft (sectionWidth);
        layout.sectionButtons[(size_t)i] = cell.reduced (3, 0);
    }

    area.removeFromTop (10);
    auto bottomRow = area.removeFromBottom (40);
    layout.saveButton = bottomRow.removeFromLeft (170);
    bottomRow.removeFromLeft (8);
    layout.dragPatternButton = bottomRow.removeFromLeft (180);
    bottomRow.removeFromLeft (8);
    layout.dragSongButton = bottomRow.removeFromLeft (190);

    area.removeFromBottom (10);
    layout.grid = area;

    return layout;
}
