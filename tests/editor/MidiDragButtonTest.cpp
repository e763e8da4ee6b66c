#include "MidiDragButton.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using MidiDragButton = PulsewrightAudioProcessorEditor::MidiDragButton;

/** A drag button whose provider counts its calls and returns what the test chooses. */
struct CountingDragButton
{
    explicit CountingDragButton (juce::File fileToReturn = {})
        : file (std::move (fileToReturn))
        , button ("DRAG PATTERN MIDI",
                  [this]
                  {
                      ++calls;
                      return file;
                  })
    {
        button.setSize (180, 40);
    }

    void press() { sendMouseDown (button, mouseEventOn (button, pressPoint, pressPoint)); }
    void dragBy (float dx, float dy)
    {
        sendMouseDrag (button, mouseEventOn (button, pressPoint + juce::Point<float> (dx, dy), pressPoint));
    }
    void release() { sendMouseUp (button, mouseEventOn (button, pressPoint, pressPoint)); }

    juce::File file;
    int calls = 0;
    MidiDragButton button;
    const juce::Point<float> pressPoint{60.0f, 20.0f};
};

struct DragCase
{
    const char* name;
    float dx, dy;
    int expectedCalls;
};

void PrintTo (const DragCase& c, std::ostream* os)
{
    *os << c.name;
}

class MidiDragThreshold : public testing::TestWithParam<DragCase>
{
};

TEST_P (MidiDragThreshold, StartsADragOnlyBeyondFivePixelsAfterRounding)
{
    const auto& c = GetParam();
    CountingDragButton drag;

    drag.press();
    drag.dragBy (c.dx, c.dy);

    EXPECT_EQ (drag.calls, c.expectedCalls);
}

INSTANTIATE_TEST_SUITE_P (Distances, MidiDragThreshold,
                          testing::Values (DragCase{"fivePixels", 5.0f, 0.0f, 0},
                                           DragCase{"fiveDiagonal", 3.0f, 4.0f, 0},
                                           DragCase{"justBelowHalfPastFive", 5.4f, 0.0f, 0},
                                           DragCase{"sixPixels", 6.0f, 0.0f, 1}, DragCase{"sixUpwards", 0.0f, -6.0f, 1},
                                           DragCase{"diagonalRoundingToSix", 4.0f, 4.0f, 1},
                                           DragCase{"farAway", 40.0f, 30.0f, 1}),
                          [] (const testing::TestParamInfo<DragCase>& info) { return std::string (info.param.name); });

TEST (MidiDragButton, OneGestureAsksForTheFileOnceAndANewPressAsksAgain)
{
    CountingDragButton drag;

    drag.press();
    drag.dragBy (3.0f, 0.0f);
    drag.dragBy (6.0f, 0.0f);
    drag.dragBy (12.0f, 0.0f);
    drag.dragBy (30.0f, 5.0f);
    drag.release();
    EXPECT_EQ (drag.calls, 1);

    drag.press();
    drag.dragBy (0.0f, 8.0f);
    EXPECT_EQ (drag.calls, 2);
}

TEST (MidiDragButton, AFailedWriteStartsNothingUntilTheNextPress)
{
    CountingDragButton drag; // provider returns an empty File

    drag.press();
    drag.dragBy (10.0f, 0.0f);
    drag.dragBy (20.0f, 0.0f);
    EXPECT_EQ (drag.calls, 1);

    drag.release();
    drag.press();
    drag.dragBy (10.0f, 0.0f);
    EXPECT_EQ (drag.calls, 2);
}

TEST (MidiDragButton, AnExistingFileIsHandedToTheSystemWithoutDisturbingTheGesture)
{
    juce::TemporaryFile temporary (".mid");
    ASSERT_TRUE (temporary.getFile().replaceWithText ("MThd"));
    CountingDragButton drag (temporary.getFile());

    drag.press();
    drag.dragBy (10.0f, 0.0f);
    drag.dragBy (20.0f, 0.0f);
    drag.release();

    EXPECT_EQ (drag.calls, 1);
    EXPECT_FALSE (drag.button.isDown());
}

TEST (MidiDragButton, CarriesItsTextAndDragTooltip)
{
    CountingDragButton drag;
    EXPECT_EQ (drag.button.getButtonText(), "DRAG PATTERN MIDI");
    EXPECT_EQ (drag.button.getName(), "DRAG PATTERN MIDI");
    EXPECT_EQ (drag.button.getTooltip(), "Drag this button into the DAW arrangement");
}
} // namespace
