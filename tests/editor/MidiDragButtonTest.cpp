/*
 * Tests how MidiDragButton turns a press and drag into one external file drag. The helper replaces
 * the button's system drag with a recorder and counts how often the button asks its provider for a
 * file. Each test presses, drags and releases through synthetic mouse events and then checks three
 * things: the provider count, the path lists handed over and the move flag. Together the tests
 * cover the distance threshold, one drag per gesture, providers whose file does not exist, and the
 * button's text and tooltip.
 */
#include "MidiDragButton.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using MidiDragButton = PulsewrightAudioProcessorEditor::MidiDragButton;

/** A drag button whose provider counts its calls and returns what the test chooses, and which records what it hands
    to the system's drag and drop instead of starting a real drag. */
struct CountingDragButton
{
    // The provider captures this, reads file and bumps calls each time the button asks for a file,
    // so the struct must stay where it was built: a copy would keep a lambda pointing at the
    // original.
    explicit CountingDragButton (juce::File fileToReturn = {})
        : file (std::move (fileToReturn))
        , button ("DRAG PATTERN MIDI",
                  [this]
                  {
                      ++calls;
                      return file;
                  })
    {
        // The size puts pressPoint (60, 20) well inside the button, so every synthetic event lands
        // on it.
        button.setSize (180, 40);
        // Replacing the hook keeps the tests from starting a real system drag; each call appends
        // the path list and keeps the last move flag.
        button.startExternalDrag = [this] (const juce::StringArray& files, bool canMove)
        {
            handed.push_back (files);
            canMoveFiles = canMove;
        };
    }

    // Press and release both happen at pressPoint, with pressPoint also given as the mouse-down
    // position.
    void press() { sendMouseDown (button, mouseEventOn (button, pressPoint, pressPoint)); }
    void dragBy (float dx, float dy)
    {
        // The offset is added to pressPoint each time, so successive calls give the total distance
        // from the press, not a step: dragBy (3, 0) and then dragBy (6, 0) stand 6 pixels away,
        // not 9.
        sendMouseDrag (button, mouseEventOn (button, pressPoint + juce::Point<float> (dx, dy), pressPoint));
    }
    void release() { sendMouseUp (button, mouseEventOn (button, pressPoint, pressPoint)); }

    juce::File file;
    int calls = 0;
    std::vector<juce::StringArray> handed;
    // Starts true so that a later false can only come from the button passing false.
    bool canMoveFiles = true;
    MidiDragButton button;
    const juce::Point<float> pressPoint{60.0f, 20.0f};
};

/** A file that exists, for providers whose write succeeded. */
struct WrittenFile
{
    WrittenFile() { EXPECT_TRUE (temporary.getFile().replaceWithText ("MThd")); }

    juce::TemporaryFile temporary{".mid"};
    juce::File file() const { return temporary.getFile(); }
};

struct DragCase
{
    const char* name;
    float dx, dy;
    int expectedDrags;
};

void PrintTo (const DragCase& c, std::ostream* os)
{
    *os << c.name;
}

class MidiDragThreshold : public testing::TestWithParam<DragCase>
{
};

// Calls must equal the expected drags, so the provider is asked for a file only once the threshold
// is crossed, never on a short move.
TEST_P (MidiDragThreshold, StartsADragOnlyBeyondFivePixelsAfterRounding)
{
    const auto& c = GetParam();
    WrittenFile written;
    CountingDragButton drag (written.file());

    drag.press();
    drag.dragBy (c.dx, c.dy);

    EXPECT_EQ (drag.calls, c.expectedDrags);
    EXPECT_EQ ((int)drag.handed.size(), c.expectedDrags);
}

// The Euclidean distance is compared after rounding: (3, 4) gives 5 and 5.4 rounds to 5, so
// neither drags; (4, 4) gives 5.657, which rounds to 6 and drags; moving upwards counts the same
// as moving right.
INSTANTIATE_TEST_SUITE_P (
    Distances, MidiDragThreshold,
    testing::Values (DragCase{"fivePixels", 5.0f, 0.0f, 0}, DragCase{"fiveDiagonal", 3.0f, 4.0f, 0},
                     DragCase{"justBelowHalfPastFive", 5.4f, 0.0f, 0}, DragCase{"sixPixels", 6.0f, 0.0f, 1},
                     DragCase{"sixUpwards", 0.0f, -6.0f, 1}, DragCase{"diagonalRoundingToSix", 4.0f, 4.0f, 1},
                     DragCase{"farAway", 40.0f, 30.0f, 1}),
    [] (const testing::TestParamInfo<DragCase>& param) { return std::string (param.param.name); });

// The first move of 3 pixels starts nothing, the move to 6 starts the drag, and the moves to 12
// and (30, 5) start no second one; after release, a new press allows the next drag.
TEST (MidiDragButton, OneGestureStartsOneDragAndANewPressStartsAnother)
{
    WrittenFile written;
    CountingDragButton drag (written.file());

    drag.press();
    drag.dragBy (3.0f, 0.0f);
    drag.dragBy (6.0f, 0.0f);
    drag.dragBy (12.0f, 0.0f);
    drag.dragBy (30.0f, 5.0f);
    drag.release();
    EXPECT_EQ (drag.calls, 1);
    EXPECT_EQ (drag.handed.size(), 1u);

    drag.press();
    drag.dragBy (0.0f, 8.0f);
    EXPECT_EQ (drag.calls, 2);
    EXPECT_EQ (drag.handed.size(), 2u);
}

// Each value names nothing that exists as a file. The provider is asked once, nothing is handed
// over, and later moves in the same gesture do not ask again; only the next press asks once more.
TEST (MidiDragButton, AFailedWriteStartsNothingUntilTheNextPress)
{
    WrittenFile written;
    const auto folder = written.file().getParentDirectory();

    // Nothing written: an empty File, a name that does not exist, a folder.
    for (const auto& notWritten : {juce::File(), folder.getChildFile ("pulsewright-never-written.mid"), folder})
    {
        CountingDragButton drag (notWritten);

        drag.press();
        drag.dragBy (10.0f, 0.0f);
        drag.dragBy (20.0f, 0.0f);
        EXPECT_EQ (drag.calls, 1) << notWritten.getFullPathName();
        EXPECT_TRUE (drag.handed.empty()) << notWritten.getFullPathName();

        drag.release();
        drag.press();
        drag.dragBy (10.0f, 0.0f);
        EXPECT_EQ (drag.calls, 2) << notWritten.getFullPathName();
    }
}

TEST (MidiDragButton, AnExistingFileIsHandedToTheSystemWithoutDisturbingTheGesture)
{
    WrittenFile written;
    CountingDragButton drag (written.file());

    drag.press();
    drag.dragBy (10.0f, 0.0f);

    // Its full path, alone, to be copied and not moved.
    ASSERT_EQ (drag.handed.size(), 1u);
    // The list holds exactly one entry, the file's full path.
    EXPECT_EQ (drag.handed[0], juce::StringArray (written.file().getFullPathName()));
    EXPECT_FALSE (drag.canMoveFiles);

    drag.dragBy (20.0f, 0.0f);
    drag.release();

    EXPECT_EQ (drag.calls, 1);
    // The system drag must not leave the button stuck in its pressed state after release.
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
