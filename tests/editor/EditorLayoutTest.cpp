/*
 * Checks EditorLayout::compute against exact rectangles for a window width, height and number of
 * visible sections. The numbers show the rules: a 20 pixel margin, fixed controls that keep their
 * place at every size, knob columns and section buttons that split their row evenly with the
 * remainder going to the last one, and a grid that takes whatever height is left above the bottom
 * button row.
 */
#include "EditorLayout.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Rect = juce::Rectangle<int>;

// Lets one table drive the first test: each row pairs a pointer to an EditorLayout member with the
// rectangle it should hold, and name only labels a failure.
struct NamedRect
{
    const char* name;
    Rect EditorLayout::*member;
    Rect expected;
};

// Every fixed control at the window's initial size, and the areas painted behind them.
const NamedRect initialSizeTable[] = {
    {"header", &EditorLayout::header, {20, 20, 1080, 52}},
    {"controlPanel", &EditorLayout::controlPanel, {20, 90, 250, 360}},
    {"knobPanel", &EditorLayout::knobPanel, {286, 90, 814, 360}},
    {"makerBadge", &EditorLayout::makerBadge, {20, 32, 58, 28}},
    {"titleLabel", &EditorLayout::titleLabel, {88, 20, 220, 52}},
    {"subtitleLabel", &EditorLayout::subtitleLabel, {308, 28, 270, 36}},
    {"statusLabel", &EditorLayout::statusLabel, {578, 20, 522, 52}},
    {"styleLabel", &EditorLayout::styleLabel, {36, 103, 218, 15}},
    {"genreBox", &EditorLayout::genreBox, {36, 118, 218, 28}},
    {"auditionSoundLabel", &EditorLayout::auditionSoundLabel, {36, 149, 218, 14}},
    {"soundKitBox", &EditorLayout::soundKitBox, {36, 163, 218, 25}},
    {"hostPlaybackLabel", &EditorLayout::hostPlaybackLabel, {36, 191, 218, 15}},
    {"playModeBox", &EditorLayout::playModeBox, {36, 206, 218, 26}},
    {"patternLengthLabel", &EditorLayout::patternLengthLabel, {36, 235, 218, 14}},
    {"patternLengthBox", &EditorLayout::patternLengthBox, {36, 249, 218, 25}},
    {"songStructureLabel", &EditorLayout::songStructureLabel, {36, 277, 218, 14}},
    {"songStructureBox", &EditorLayout::songStructureBox, {36, 291, 218, 25}},
    {"songDurationLabel", &EditorLayout::songDurationLabel, {36, 319, 218, 14}},
    {"songDurationBox", &EditorLayout::songDurationBox, {36, 333, 218, 25}},
    {"generateButton", &EditorLayout::generateButton, {36, 361, 106, 31}},
    {"buildSongButton", &EditorLayout::buildSongButton, {147, 361, 107, 31}},
    {"previewButton", &EditorLayout::previewButton, {36, 396, 218, 30}},
    {"mutateButton", &EditorLayout::mutateButton, {544, 465, 105, 52}},
    {"fillButton", &EditorLayout::fillButton, {657, 465, 105, 52}},
    {"saveButton", &EditorLayout::saveButton, {20, 780, 170, 40}},
    {"dragPatternButton", &EditorLayout::dragPatternButton, {198, 780, 180, 40}},
    {"dragSongButton", &EditorLayout::dragSongButton, {386, 780, 190, 40}},
    {"grid", &EditorLayout::grid, {20, 568, 1080, 202}},
};

TEST (EditorLayout, EveryFixedControlHasItsRectangleAtTheInitialSize)
{
    const auto layout = EditorLayout::compute (1120, 840, 8);

    // layout.*row.member reads the member the row points at, so a new fixed control needs only a
    // new table row.
    for (const auto& row : initialSizeTable)
        EXPECT_EQ (layout.*row.member, row.expected) << row.name;
}

TEST (EditorLayout, KnobColumnsAreEqualWithTheRemainderInTheLastAtTheInitialSize)
{
    const auto layout = EditorLayout::compute (1120, 840, 8);

    // The knob panel (x 286, width 814) less 10 on each side leaves 794 from x 296. 794 / 8 = 99
    // remainder 2, so seven captions are 99 wide and the eighth 101. Each knob sits 2 inside its
    // caption: x 298, 95 wide.
    for (int k = 0; k < 7; ++k)
    {
        EXPECT_EQ (layout.knobLabels[(size_t)k], Rect (296 + 99 * k, 99, 99, 24)) << "caption " << k;
        EXPECT_EQ (layout.knobs[(size_t)k], Rect (298 + 99 * k, 123, 95, 318)) << "knob " << k;
    }

    EXPECT_EQ (layout.knobLabels[7], Rect (989, 99, 101, 24));
    EXPECT_EQ (layout.knobs[7], Rect (991, 123, 97, 318));
}

TEST (EditorLayout, LaneRowAndEightSectionButtonsAtTheInitialSize)
{
    const auto layout = EditorLayout::compute (1120, 840, 8);

    // Each slider lies under its lock button, inset 3 on each side (122 = 128 - 6).
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ (layout.lockButtons[(size_t)lane], Rect (20 + 128 * lane, 465, 128, 26)) << "lock " << lane;
        EXPECT_EQ (layout.probabilitySliders[(size_t)lane], Rect (23 + 128 * lane, 491, 122, 26)) << "bar " << lane;
    }

    ASSERT_EQ (layout.sectionCount, 8);

    // The row spans 1080, the window less two 20 margins. 1080 / 8 = 135 exactly, and each button
    // is inset 3 in its slot, so it is 129 wide from x 23.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (layout.sectionButtons[(size_t)i], Rect (23 + 135 * i, 527, 129, 31)) << "section " << i;
}

TEST (EditorLayout, MinimumSizeShrinksKnobsSectionsAndGridOnly)
{
    const auto layout = EditorLayout::compute (900, 720, 8);

    // At width 900 the caption row is 574 wide; 574 / 8 = 71 remainder 6, so the eighth caption is
    // 77.
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (layout.knobLabels[(size_t)k].getWidth(), 71) << k;

    EXPECT_EQ (layout.knobLabels[7].getWidth(), 77);

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (layout.sectionButtons[(size_t)i], Rect (23 + 107 * i, 527, 101, 31)) << i;

    EXPECT_EQ (layout.sectionButtons[7], Rect (23 + 107 * 7, 527, 105, 31));
    // The grid now ends at 650 and the buttons sit 10 below it. The grid keeps y 568 and loses
    // exactly the 120 pixels of lost height (202 - 82).
    EXPECT_EQ (layout.saveButton.getY(), 660);
    EXPECT_EQ (layout.dragPatternButton.getY(), 660);
    EXPECT_EQ (layout.dragSongButton.getY(), 660);
    EXPECT_EQ (layout.grid, Rect (20, 568, 860, 82));

    // What does not grow keeps the rectangles of the initial size.
    const auto initial = EditorLayout::compute (1120, 840, 8);
    EXPECT_EQ (layout.genreBox, initial.genreBox);
    EXPECT_EQ (layout.previewButton, initial.previewButton);
    EXPECT_EQ (layout.subtitleLabel, initial.subtitleLabel);
    EXPECT_EQ (layout.probabilitySliders[3], initial.probabilitySliders[3]);
    EXPECT_EQ (layout.fillButton, initial.fillButton);
    // The bottom row moves with the height, so only its x and size are compared.
    EXPECT_EQ (layout.dragSongButton.withY (0), initial.dragSongButton.withY (0));
}

TEST (EditorLayout, MaximumSizeGrowsKnobsAndGrid)
{
    const auto layout = EditorLayout::compute (1500, 1050, 8);

    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (layout.knobs[(size_t)k].getWidth(), 146 - 4) << k;

    EXPECT_EQ (layout.knobLabels[0].getWidth(), 146);
    EXPECT_EQ (layout.knobLabels[7].getWidth(), 152);
    // 1460 = 1500 - 40. The grid ends at 980, leaving 10, the 40 high buttons and a 20 margin to
    // the 1050 bottom.
    EXPECT_EQ (layout.grid, Rect (20, 568, 1460, 412));
    EXPECT_EQ (layout.statusLabel, Rect (578, 20, 902, 52));
}

TEST (EditorLayout, SectionButtonsShareTheRowByTheVisibleCount)
{
    const auto five = EditorLayout::compute (1120, 840, 5);
    ASSERT_EQ (five.sectionCount, 5);

    // 1080 / 5 = 216 per slot, so x steps by 216 from 23 and each button is 210 wide. A single
    // button fills the row less its two 3 pixel insets: 1074.
    const int expectedX[] = {23, 239, 455, 671, 887};

    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (five.sectionButtons[(size_t)i], Rect (expectedX[i], 527, 210, 31)) << i;

    const auto one = EditorLayout::compute (1120, 840, 1);
    ASSERT_EQ (one.sectionCount, 1);
    EXPECT_EQ (one.sectionButtons[0], Rect (23, 527, 1074, 31));
}

TEST (EditorLayout, TheLastVisibleSectionButtonTakesTheRemainder)
{
    // 1080 / 7 leaves a remainder of 2, which goes to the seventh button.
    const auto layout = EditorLayout::compute (1120, 840, 7);
    ASSERT_EQ (layout.sectionCount, 7);
    // Both buttons start on the 154 pixel grid (793 and 947); only the last one's width grows.
    EXPECT_EQ (layout.sectionButtons[5], Rect (23 + 5 * 154, 527, 148, 31));
    EXPECT_EQ (layout.sectionButtons[6], Rect (23 + 6 * 154, 527, 150, 31));
}
} // namespace
