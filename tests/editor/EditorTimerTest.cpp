// The window's timer and callbacks over a real processor: the texts it keeps current, the debounced regeneration
// after knob moves, and how it follows every change of pattern, song, state and preview transport.

#include "EditorBehaviourTestSupport.h"
#include "PatternGenerator.h"
#include "SongBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <utility>

namespace
{
using EditorTimer = EditorBehaviourFixture;

//==============================================================================
struct FirstTickTexts
{
    const char* name;
    int genre;
    int songDuration;
    const char* status;
    const char* buildSong;
    const char* durationItem;
    const char* closedDurationBox;
};

void PrintTo (const FirstTickTexts& texts, std::ostream* os)
{
    *os << texts.name;
}

class EditorFirstTick : public EditorBehaviourFixture, public testing::WithParamInterface<FirstTickTexts>
{
};

TEST_P (EditorFirstTick, ShowsTempoLineBarCountAndSongLength)
{
    const auto& expected = GetParam();
    setParameter (processor, ParameterIds::genre, (float)expected.genre);
    setParameter (processor, ParameterIds::songDuration, (float)expected.songDuration);
    auto& e = open();

    // Nothing is written into the status line before the first tick.
    EXPECT_EQ (Access::status (e), "");

    tick();

    EXPECT_EQ (Access::status (e), expected.status);
    EXPECT_EQ (Access::buildSongButton (e).getButtonText(), expected.buildSong);
    EXPECT_EQ (Access::songDurationBox (e).getItemText (0), expected.durationItem);
    EXPECT_EQ (Access::previewButton (e).getButtonText(), "PLAY PREVIEW");

    // Rewriting the first item leaves the choice and the other items alone, and the closed box shows the text of
    // the item that is chosen.
    EXPECT_EQ (Access::songDurationBox (e).getText(), expected.closedDurationBox);
    EXPECT_EQ (Access::songDurationBox (e).getSelectedItemIndex(), expected.songDuration);
    EXPECT_EQ (songDurationIndex (processor.parameters), expected.songDuration);
    EXPECT_EQ (Access::songDurationBox (e).getItemText (1), "2:00");
    EXPECT_EQ (Access::songDurationBox (e).getItemText (6), "5:00");
    EXPECT_EQ (Access::songDurationBox (e).getNumItems(), 7);
}

INSTANTIATE_TEST_SUITE_P (
    GenresAndDurations, EditorFirstTick,
    testing::Values (FirstTickTexts{"BoomBapGenreAverage", 0, 0, "90 BPM  |  MIDI OUT CH 10  |  C4-G4 TRIGGER SECTIONS",
                                    "BUILD 80-BAR SONG", "GENRE AVG  3:30  /  80 BARS", "GENRE AVG  3:30  /  80 BARS"},
                     FirstTickTexts{"TrapGenreAverage", 1, 0, "140 BPM  |  MIDI OUT CH 10  |  C4-G4 TRIGGER SECTIONS",
                                    "BUILD 96-BAR SONG", "GENRE AVG  2:45  /  96 BARS", "GENRE AVG  2:45  /  96 BARS"},
                     // Whole minutes keep two digits of seconds.
                     FirstTickTexts{"BoomBapTwoMinutes", 0, 1, "90 BPM  |  MIDI OUT CH 10  |  C4-G4 TRIGGER SECTIONS",
                                    "BUILD 44-BAR SONG", "GENRE AVG  2:00  /  44 BARS", "2:00"}),
    [] (const testing::TestParamInfo<FirstTickTexts>& param) { return std::string (param.param.name); });

TEST_F (EditorTimer, TicksEvery83Milliseconds)
{
    const Editor window (processor); // as a host opens it, with its own timer running
    EXPECT_EQ (Access::timerInterval (window), 83);
}

//==============================================================================
TEST_F (EditorTimer, DurationBoxShowsTheChosenLengthAndChoosingItAgainBuildsNothing)
{
    auto& e = open();
    tick();
    auto& box = Access::songDurationBox (e);
    const auto seedCounter = processor.seedCounter;
    const auto revision = processor.revision.load();

    // Choosing the item that is already chosen, from the list or by the host, is no change.
    box.setSelectedItemIndex (0, juce::sendNotificationSync);
    setParameter (processor, ParameterIds::songDuration, 0.0f);
    EXPECT_EQ (processor.seedCounter, seedCounter);
    EXPECT_EQ (processor.revision.load(), revision);
    EXPECT_EQ (box.getSelectedItemIndex(), 0);

    // The closed box follows the genre at once and the tempo within one tick, still as the chosen item.
    Access::genreBox (e).setSelectedItemIndex (1, juce::sendNotificationSync); // Trap, 140 BPM
    EXPECT_EQ (box.getText(), "GENRE AVG  2:45  /  96 BARS");
    tick();
    EXPECT_EQ (Access::buildSongButton (e).getButtonText(), "BUILD 96-BAR SONG");

    processor.hostBpm.store (120.0);
    tick();
    EXPECT_EQ (box.getText(), "GENRE AVG  2:45  /  84 BARS");
    EXPECT_EQ (box.getSelectedItemIndex(), 0);

    // The Down key moves on from the chosen item to the next one.
    box.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_EQ (box.getSelectedItemIndex(), 1);
    EXPECT_EQ (box.getText(), "2:00");
}

//==============================================================================
TEST_F (EditorTimer, ExportMessagesStayFourSecondsThenTheTempoLineReturns)
{
    constexpr auto tempoLine = "90 BPM  |  MIDI OUT CH 10  |  C4-G4 TRIGGER SECTIONS";
    auto& e = open();
    tick();

    // A plain file where the drag folder should be: drags cannot be written.
    ASSERT_TRUE (dragFolder().replaceWithText ("not a folder"));

    const struct
    {
        const char* message;
        std::function<void()> produce;
    } exports[] = {
        {"SAVED  groove.mid",
         [&] { Access::writeChosenMidiFile (&e, false, scratchFolder().getChildFile ("groove.mid")); }},
        {"EXPORT FAILED  Could not open the destination file.",
         [&] { Access::writeChosenMidiFile (&e, false, scratchFolder().getChildFile ("missing/groove.mid")); }},
        {"DRAG EXPORT FAILED  Could not open the destination file.", [&] { Access::createDragFile (e, true); }},
    };

    for (const auto& exported : exports)
    {
        exported.produce();
        EXPECT_EQ (Access::status (e), exported.message);

        tick();
        letTimePass (3999.0);
        tick();
        EXPECT_EQ (Access::status (e), exported.message) << "gone before it could be read";

        letTimePass (1.0);
        tick();
        EXPECT_EQ (Access::status (e), tempoLine) << exported.message;
    }

    // With no message showing, the line follows the tempo at every tick.
    processor.hostBpm.store (120.0);
    tick();
    EXPECT_EQ (Access::status (e), "120 BPM  |  MIDI OUT CH 10  |  C4-G4 TRIGGER SECTIONS");
}

TEST_F (EditorTimer, ExportMessageGivesWayToTheNextOneOrToAPressOnADragButton)
{
    auto& e = open();
    tick();
    ASSERT_TRUE (dragFolder().replaceWithText ("not a folder"));

    Access::createDragFile (e, false);
    letTimePass (3000.0);
    Access::writeChosenMidiFile (&e, false, scratchFolder().getChildFile ("groove.mid"));
    EXPECT_EQ (Access::status (e), "SAVED  groove.mid");

    // The newer message is held from its own time.
    letTimePass (3000.0);
    tick();
    EXPECT_EQ (Access::status (e), "SAVED  groove.mid");

    // A press on a drag button (without moving, so nothing is written) lets the tempo line back.
    auto& button = Access::dragSongButton (e);
    const juce::Point<float> centre (20.0f, 10.0f);
    sendMouseDown (button, mouseEventOn (button, centre, centre));
    sendMouseUp (button, mouseEventOn (button, centre, centre));
    tick();
    EXPECT_EQ (Access::status (e), "90 BPM  |  MIDI OUT CH 10  |  C4-G4 TRIGGER SECTIONS");
}

TEST_F (EditorTimer, TextsFollowTheHostTempo)
{
    auto& e = open();
    processor.hostBpm.store (120.0);
    tick();

    // 210 s at 120 BPM: 420 beats, 105 bars, 26.25 four-bar groups, so 26 groups.
    EXPECT_EQ (Access::status (e), "120 BPM  |  MIDI OUT CH 10  |  C4-G4 TRIGGER SECTIONS");
    EXPECT_EQ (Access::buildSongButton (e).getButtonText(), "BUILD 104-BAR SONG");
}

//==============================================================================
TEST_F (EditorTimer, KnobChangesRegenerateOnceAtTheFirstTickAHundredMillisecondsAfterTheLast)
{
    auto& e = open();
    tick();

    const auto revision = processor.revision.load();
    const auto seedCounter = processor.seedCounter;
    const auto before = processor.getPatternCopy();

    // A drag: several changes, each less than 100 ms after the one before.
    Access::knob (e, 0).setValue (0.9, juce::sendNotificationSync);
    Access::knob (e, 1).setValue (0.1, juce::sendNotificationSync);
    EXPECT_TRUE (Access::regeneratePending (e));
    tick();
    EXPECT_EQ (processor.revision.load(), revision) << "regenerated while the knobs were still moving";

    letTimePass (50.0);
    tick();
    EXPECT_EQ (processor.revision.load(), revision) << "regenerated 50 ms after the last change";

    // Time passes, but another change starts the wait again.
    letTimePass (500.0);
    Access::knob (e, 2).setValue (0.8, juce::sendNotificationSync);
    tick();
    EXPECT_EQ (processor.revision.load(), revision) << "the latest change did not restart the wait";

    letTimePass (99.0);
    tick();
    EXPECT_EQ (processor.revision.load(), revision) << "regenerated 99 ms after the last change";

    letTimePass (1.0);
    tick();
    EXPECT_EQ (processor.revision.load(), revision + 1) << "expected exactly one regeneration";
    EXPECT_FALSE (Access::regeneratePending (e));

    // The regenerated pattern: same kind, bars and seed, the knobs' new values; shown in that same tick.
    const auto after = processor.getPatternCopy();
    GeneratorSettings settings = processor.settings;
    EXPECT_FLOAT_EQ (settings.density, 0.9f);
    EXPECT_EQ (after, generatePattern (settings, before.kind, before.bars, 0));
    EXPECT_EQ (after.seed, before.seed);
    EXPECT_EQ (processor.seedCounter, seedCounter);
    EXPECT_EQ (Access::gridPattern (e), after);

    letTimePass (1000.0);
    tick();
    EXPECT_EQ (processor.revision.load(), revision + 1) << "a second regeneration without a new change";
}

TEST_F (EditorTimer, ProbabilityBarRegeneratesNothing)
{
    auto& e = open();
    tick();
    const auto revision = processor.revision.load();

    auto bars = std::vector<juce::Slider*>();

    for (auto* child : e.getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child);
            slider != nullptr && slider->getSliderStyle() == juce::Slider::LinearBar)
            bars.push_back (slider);

    ASSERT_EQ (bars.size(), 4u);
    bars[0]->setValue (0.3, juce::sendNotificationSync);

    EXPECT_FALSE (Access::regeneratePending (e));
    letTimePass (1000.0);
    tick();
    EXPECT_EQ (processor.revision.load(), revision);
}

/** MUTATE clicked with the knobs at rest, or soon after a knob move whose regeneration still waits. */
struct MutateCase
{
    const char* name;
    bool knobMovedJustBefore;
};

void PrintTo (const MutateCase& c, std::ostream* os)
{
    *os << c.name;
}

class EditorMutate : public EditorBehaviourFixture, public testing::WithParamInterface<MutateCase>
{
};

TEST_P (EditorMutate, KeepsTheMutatedPatternWithItsLockedLanes)
{
    auto& e = open();
    tick();
    clickButton (Access::lockButton (e, laneKick));
    ASSERT_TRUE (processor.isLaneLocked (laneKick));

    const auto revision = processor.revision.load();
    const auto seedCounter = processor.seedCounter;
    const auto before = processor.getPatternCopy();

    if (GetParam().knobMovedJustBefore)
    {
        Access::knob (e, 2).setValue (0.9, juce::sendNotificationSync);
        letTimePass (50.0);
        tick();
        ASSERT_TRUE (Access::regeneratePending (e));
        ASSERT_EQ (processor.revision.load(), revision);
    }

    const auto knobBefore = Access::knob (e, 0).getValue();

    auto lane = [] (const Pattern& pattern, int index)
    {
        Pattern only;

        for (const auto& event : pattern.events)
            if (event.lane == index)
                only.events.push_back (event);

        return only;
    };

    // The click mutates at once and nudges the knobs; the nudge asks for no regeneration.
    clickButton (Access::mutateButton (e));
    EXPECT_EQ (processor.revision.load(), revision + 1);
    EXPECT_EQ (processor.seedCounter, seedCounter + 1);
    EXPECT_FALSE (Access::regeneratePending (e));
    const auto knobNudged = Access::knob (e, 0).getValue();
    EXPECT_NE (knobNudged, knobBefore) << "the knobs were not nudged";

    const auto mutated = processor.getPatternCopy();
    ASSERT_TRUE (juce::String (mutated.name).endsWith (" Mutated")) << mutated.name;
    ASSERT_FALSE (lane (before, laneKick).events.empty());
    EXPECT_EQ (lane (mutated, laneKick), lane (before, laneKick)) << "the locked kicks changed";

    // The mutation read the knobs as they are, the move before it included: nothing is left for a regeneration.
    EXPECT_FLOAT_EQ (processor.settings.syncopation, (float)Access::knob (e, 2).getValue());

    // Ticks well past the debounce: the mutated pattern stays current and shown.
    for (int i = 0; i < 30; ++i)
    {
        tick();
        letTimePass (83.0);
    }

    EXPECT_EQ (processor.revision.load(), revision + 1);
    EXPECT_EQ (processor.getPatternCopy(), mutated);
    EXPECT_EQ (Access::gridPattern (e), mutated);
    EXPECT_EQ (Access::knob (e, 0).getValue(), knobNudged);

    // A knob moved afterwards regenerates as before, from the nudged values with the same seed.
    Access::knob (e, 1).setValue (0.2, juce::sendNotificationSync);
    letTimePass (100.0);
    tick();
    EXPECT_EQ (processor.revision.load(), revision + 2);

    const auto regenerated = processor.getPatternCopy();
    EXPECT_EQ (regenerated.seed, before.seed);
    EXPECT_EQ (regenerated, generatePattern (processor.settings, mutated.kind, mutated.bars, 0));
    EXPECT_EQ (Access::gridPattern (e), regenerated);
}

INSTANTIATE_TEST_SUITE_P (Knobs, EditorMutate,
                          testing::Values (MutateCase{"AtRest", false}, MutateCase{"MovedJustBefore", true}),
                          [] (const testing::TestParamInfo<MutateCase>& param)
                          { return std::string (param.param.name); });

//==============================================================================
TEST_F (EditorTimer, SectionButtonsFollowAFourSectionThenAnEightSectionSong)
{
    auto& e = open();
    tick();

    Access::songStructureBox (e).setSelectedItemIndex (3, juce::sendNotificationSync); // MINIMAL
    tick();

    auto song = processor.getSongCopy();
    ASSERT_EQ (song.sections.size(), 4u);
    const auto row = Access::sectionButton (e, 0).getBounds().getUnion (Access::sectionButton (e, 3).getBounds());

    for (int i = 0; i < 8; ++i)
    {
        auto& button = Access::sectionButton (e, i);
        EXPECT_EQ (button.isVisible(), i < 4) << "button " << i;

        if (i < 4)
        {
            EXPECT_EQ (button.getButtonText(), juce::String (song.sections[(size_t)i].name).toUpperCase());
        }
    }

    // The four shown buttons share the whole row.
    EXPECT_GT (row.getWidth(), e.getWidth() * 3 / 4);

    Access::songStructureBox (e).setSelectedItemIndex (0, juce::sendNotificationSync); // CLASSIC
    tick();

    const juce::StringArray classic{"INTRO",   "VERSE A",   "PRE-CHORUS",  "CHORUS",
                                    "VERSE B", "BREAKDOWN", "CHORUS HIGH", "OUTRO"};

    for (int i = 0; i < 8; ++i)
    {
        EXPECT_TRUE (Access::sectionButton (e, i).isVisible()) << "button " << i;
        EXPECT_EQ (Access::sectionButton (e, i).getButtonText(), classic[i]);
    }

    EXPECT_LT (Access::sectionButton (e, 3).getRight(), Access::sectionButton (e, 4).getX());
}

TEST_F (EditorTimer, SectionButtonShowsThatSection)
{
    auto& e = open();
    tick();

    clickButton (Access::sectionButton (e, 2));
    tick();

    EXPECT_EQ (Access::gridPattern (e), processor.getSongCopy().sections[2].pattern);
}

TEST_F (EditorTimer, GenreBoxBuildsANewSongAtOnce)
{
    auto& e = open();
    tick();

    const auto seedCounter = processor.seedCounter;
    const auto revision = processor.revision.load();

    Access::genreBox (e).setSelectedItemIndex (1, juce::sendNotificationSync); // Trap

    // At once, before any tick: a new song with the next seed, and the length item for the new genre.
    EXPECT_EQ (processor.seedCounter, seedCounter + 1);
    EXPECT_EQ (processor.revision.load(), revision + 1);

    const auto song = processor.getSongCopy();
    EXPECT_EQ (song.seed, seedFor (seedCounter));
    EXPECT_EQ (song.totalBars, 96);
    EXPECT_EQ (Access::songDurationBox (e).getItemText (0), "GENRE AVG  2:45  /  96 BARS");

    tick();
    EXPECT_EQ (Access::gridPattern (e), song.sections.front().pattern);
    EXPECT_EQ (Access::buildSongButton (e).getButtonText(), "BUILD 96-BAR SONG");
}

TEST_F (EditorTimer, GenreAutomationBuildsANewSongAsTheBoxDoes)
{
    open();
    tick();
    const auto seedCounter = processor.seedCounter;

    setParameter (processor, ParameterIds::genre, 3.0f);

    EXPECT_EQ (processor.seedCounter, seedCounter + 1);
    EXPECT_EQ (processor.getSongCopy().seed, seedFor (seedCounter));
}

TEST_F (EditorTimer, PatternLengthBoxGeneratesNothingUntilTheNextGroove)
{
    auto& e = open();
    tick();

    const auto seedCounter = processor.seedCounter;
    const auto revision = processor.revision.load();

    Access::patternLengthBox (e).setSelectedItemIndex (6, juce::sendNotificationSync); // 8 BARS
    letTimePass (1000.0);
    tick();

    EXPECT_EQ (processor.seedCounter, seedCounter);
    EXPECT_EQ (processor.revision.load(), revision);
    EXPECT_EQ (processor.getPatternCopy().bars, 2);

    clickButton (Access::generateButton (e));
    tick();

    EXPECT_EQ (processor.getPatternCopy().bars, 8);
    EXPECT_EQ (Access::gridPattern (e).bars, 8);
    EXPECT_EQ (Access::gridPattern (e).kind, kindVerse);
}

TEST_F (EditorTimer, StateRestoreWithTheWindowOpenLeavesTheRestoredGrooveAndCounterStanding)
{
    // The state to restore: other knobs, genre and structure, and a song and a mutated pattern of its own.
    PulsewrightAudioProcessor other;
    setParameter (other, ParameterIds::density, 0.15f);
    setParameter (other, ParameterIds::genre, 2.0f);
    setParameter (other, ParameterIds::songStructure, 3.0f);
    other.seedCounter = 40;
    other.newSong();
    other.setLaneLocked (laneKick, true);
    other.mutateCurrentPattern();
    juce::MemoryBlock saved;
    other.getStateInformation (saved);

    auto& e = open();
    tick();
    const auto revision = processor.revision.load();

    processor.setStateInformation (saved.getData(), (int)saved.getSize());

    // The controls follow the restored parameters at once. The genre and structure boxes build no song of their
    // own, and the knobs ask for no regeneration: the restore brought both.
    EXPECT_NEAR (Access::knob (e, 0).getValue(), parameterValue (other.parameters, ParameterIds::density), 1e-6);
    EXPECT_EQ (Access::genreBox (e).getSelectedItemIndex(), 2);
    EXPECT_EQ (Access::songStructureBox (e).getSelectedItemIndex(), 3);
    EXPECT_FALSE (Access::regeneratePending (e));
    EXPECT_EQ (processor.revision.load(), revision + 1);

    // The first tick shows the restored pattern and song, and they stay, well past any debounce.
    tick();
    EXPECT_EQ (Access::gridPattern (e), other.currentPattern);
    EXPECT_EQ (Access::sectionButton (e, 0).getButtonText(), juce::String (other.song.sections[0].name).toUpperCase());
    EXPECT_FALSE (Access::sectionButton (e, 4).isVisible()) << "a four-section song";

    for (int i = 0; i < 30; ++i)
    {
        letTimePass (83.0);
        tick();
    }

    EXPECT_EQ (processor.revision.load(), revision + 1);
    EXPECT_EQ (processor.getPatternCopy(), other.currentPattern);
    EXPECT_EQ (processor.getSongCopy(), other.song);
    EXPECT_EQ (processor.seedCounter, other.seedCounter);
    EXPECT_EQ (Access::gridPattern (e), other.currentPattern);

    // A knob moved afterwards regenerates as ever.
    Access::knob (e, 1).setValue (0.2, juce::sendNotificationSync);
    letTimePass (100.0);
    tick();
    EXPECT_EQ (processor.revision.load(), revision + 2);
}

TEST_F (EditorTimer, AKnobChangeStillWaitingWhenAStateIsRestoredRegeneratesNothing)
{
    PulsewrightAudioProcessor other;
    setParameter (other, ParameterIds::patternLength, 2.0f);
    other.newPattern (kindVerse);
    juce::MemoryBlock saved;
    other.getStateInformation (saved);

    auto& e = open();
    tick();
    Access::knob (e, 1).setValue (0.2, juce::sendNotificationSync);
    letTimePass (50.0);
    tick();
    processor.setStateInformation (saved.getData(), (int)saved.getSize());
    const auto revision = processor.revision.load();

    for (int i = 0; i < 5; ++i)
    {
        letTimePass (83.0);
        tick();
    }

    EXPECT_EQ (processor.revision.load(), revision);
    EXPECT_EQ (processor.getPatternCopy(), other.currentPattern);
    EXPECT_EQ (Access::gridPattern (e), other.currentPattern);
}

//==============================================================================
/** A state saved with another genre, another density or both, restored on a thread of the host's while the window
    is open; the message thread delivers its messages during the restore, or only once it has ended. */
struct HostThreadRestore
{
    const char* name;
    bool otherGenre;
    bool otherDensity;
    bool messagesDuringRestore;
};

void PrintTo (const HostThreadRestore& c, std::ostream* os)
{
    *os << c.name;
}

class EditorHostThreadRestore : public EditorBehaviourFixture, public testing::WithParamInterface<HostThreadRestore>
{
protected:
    /** The state of `other` after it has built a new song from the seed counter given. */
    static juce::MemoryBlock savedWithANewSong (PulsewrightAudioProcessor& other, uint32_t seedCounter)
    {
        other.seedCounter = seedCounter;
        other.newSong();
        juce::MemoryBlock saved;
        other.getStateInformation (saved);
        return saved;
    }

    /** Restores `saved` on a thread of its own, as a host may, and waits for it. */
    void restoreOnAnotherThread (const juce::MemoryBlock& saved, bool deliverMessagesMeanwhile)
    {
        std::atomic<bool> restored{false};
        std::thread host (
            [&]
            {
                processor.setStateInformation (saved.getData(), (int)saved.getSize());
                restored.store (true);
            });

        if (deliverMessagesMeanwhile)
        {
            EXPECT_TRUE (deliverMessagesUntil ([&] { return restored.load(); }));
        }

        host.join();
    }
};

TEST_P (EditorHostThreadRestore, LeavesTheRestoredGrooveAndCounterStandingAndShown)
{
    const auto& c = GetParam();

    PulsewrightAudioProcessor other;

    if (c.otherGenre)
        setParameter (other, ParameterIds::genre, 3.0f); // House

    if (c.otherDensity)
        setParameter (other, ParameterIds::density, 0.15f);

    const auto saved = savedWithANewSong (other, 40);

    auto& e = open();
    tick();
    const auto revision = processor.revision.load();

    restoreOnAnotherThread (saved, c.messagesDuringRestore);
    ASSERT_EQ (processor.revision.load(), revision + 1);

    // The controls' late updates arrive, then ticks well past the debounce, delivering messages all along.
    ASSERT_TRUE (deliverMessagesPostedSoFar());
    EXPECT_EQ (Access::genreBox (e).getSelectedItemIndex(), c.otherGenre ? 3 : 0);
    EXPECT_EQ (Access::knob (e, 0).getValue(), (double)parameterValue (other.parameters, ParameterIds::density));

    for (int i = 0; i < 5; ++i)
    {
        letTimePass (83.0);
        tick();
        ASSERT_TRUE (deliverMessagesPostedSoFar());
    }

    EXPECT_EQ (processor.revision.load(), revision + 1) << "something replaced the restored groove";
    EXPECT_EQ (processor.seedCounter, other.seedCounter);
    EXPECT_EQ (processor.getPatternCopy(), other.currentPattern);
    EXPECT_EQ (processor.getSongCopy(), other.song);

    EXPECT_EQ (Access::gridPattern (e), other.currentPattern);

    for (size_t i = 0; i < other.song.sections.size(); ++i)
        EXPECT_EQ (Access::sectionButton (e, (int)i).getButtonText(),
                   juce::String (other.song.sections[i].name).toUpperCase())
            << i;

    // The user's changes after the restore count as ever, one that returns to a restored value included.
    const auto counter = processor.seedCounter;
    const auto restoredGenre = Access::genreBox (e).getSelectedItemIndex();
    Access::genreBox (e).setSelectedItemIndex (restoredGenre == 1 ? 2 : 1, juce::sendNotificationSync);
    EXPECT_EQ (processor.seedCounter, counter + 1);
    Access::genreBox (e).setSelectedItemIndex (restoredGenre, juce::sendNotificationSync);
    EXPECT_EQ (processor.seedCounter, counter + 2) << "going back to the restored genre built no song";

    const auto songRevision = processor.revision.load();
    auto& density = Access::knob (e, 0);
    const auto restoredDensity = density.getValue();
    density.setValue (restoredDensity + 0.1, juce::sendNotificationSync);
    density.setValue (restoredDensity, juce::sendNotificationSync);
    letTimePass (100.0);
    tick();
    EXPECT_EQ (processor.revision.load(), songRevision + 1) << "a knob moved after the restore did not regenerate";
}

INSTANTIATE_TEST_SUITE_P (Changes, EditorHostThreadRestore,
                          testing::Values (HostThreadRestore{"Genre", true, false, false},
                                           HostThreadRestore{"Density", false, true, false},
                                           HostThreadRestore{"GenreAndDensity", true, true, false},
                                           HostThreadRestore{"GenreWhileMessagesFlow", true, false, true},
                                           HostThreadRestore{"DensityWhileMessagesFlow", false, true, true},
                                           HostThreadRestore{"GenreAndDensityWhileMessagesFlow", true, true, true}),
                          [] (const testing::TestParamInfo<HostThreadRestore>& param)
                          { return std::string (param.param.name); });

/** Calls `onHidden` once, the first time the component watched is hidden. */
struct OnFirstHide : juce::ComponentListener
{
    explicit OnFirstHide (std::function<void()> action)
        : onHidden (std::move (action))
    {
    }

    void componentVisibilityChanged (juce::Component& component) override
    {
        if (!component.isVisible() && onHidden != nullptr)
            std::exchange (onHidden, nullptr)();
    }

    std::function<void()> onHidden;
};

TEST_F (EditorHostThreadRestore, RestoreLandingWhileTheWindowTakesItsCopiesIsShownAtTheNextTick)
{
    PulsewrightAudioProcessor other; // the Classic structure's eight sections
    const auto saved = savedWithANewSong (other, 70);

    auto& e = open();
    tick();

    // A four-section song, so that the refresh that shows it hides section button 4; the state is restored on
    // another thread just then, after the window has copied the pattern and the song.
    Access::songStructureBox (e).setSelectedItemIndex (3, juce::sendNotificationSync); // MINIMAL
    OnFirstHide restoreThen ([&] { restoreOnAnotherThread (saved, false); });
    Access::sectionButton (e, 4).addComponentListener (&restoreThen);
    tick();
    Access::sectionButton (e, 4).removeComponentListener (&restoreThen);
    ASSERT_EQ (restoreThen.onHidden, nullptr) << "the refresh hid no section button";
    ASSERT_FALSE (Access::gridPattern (e) == other.currentPattern);

    ASSERT_TRUE (deliverMessagesPostedSoFar());
    tick();

    EXPECT_EQ (processor.getPatternCopy(), other.currentPattern);
    EXPECT_EQ (Access::gridPattern (e), other.currentPattern);
    EXPECT_TRUE (Access::sectionButton (e, 4).isVisible());
    EXPECT_EQ (Access::sectionButton (e, 7).getButtonText(), juce::String (other.song.sections[7].name).toUpperCase());
}

TEST_F (EditorTimer, LockTogglesShowTheRestoredLocks)
{
    auto& e = open();
    tick();

    // Saved with LOCK KICK on; then KICK off and SNARE on before the state is loaded again.
    clickButton (Access::lockButton (e, laneKick));
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    clickButton (Access::lockButton (e, laneKick));
    clickButton (Access::lockButton (e, laneSnare));
    ASSERT_FALSE (processor.isLaneLocked (laneKick));

    processor.setStateInformation (saved.getData(), (int)saved.getSize());
    tick();

    for (int lane = 0; lane < numDrumLanes; ++lane)
        EXPECT_EQ (Access::lockButton (e, lane).getToggleState(), lane == laneKick) << lane;

    // The toggles and the locks in use agree: a click on SNARE now locks it and leaves the kicks locked.
    clickButton (Access::lockButton (e, laneSnare));
    EXPECT_TRUE (processor.isLaneLocked (laneSnare));
    EXPECT_TRUE (processor.isLaneLocked (laneKick));
}

TEST_F (EditorTimer, LockTogglesStoreTheirNewState)
{
    auto& e = open();
    clickButton (Access::lockButton (e, laneHats));
    EXPECT_TRUE (processor.isLaneLocked (laneHats));
    clickButton (Access::lockButton (e, laneHats));
    EXPECT_FALSE (processor.isLaneLocked (laneHats));
}

//==============================================================================
TEST_F (EditorTimer, PreviewButtonFollowsTheTransportWithinOneTick)
{
    auto& e = open();
    tick();
    auto& preview = Access::previewButton (e);

    clickButton (preview);
    EXPECT_TRUE (processor.isTransportPlaying());
    tick();
    EXPECT_EQ (preview.getButtonText(), "STOP PREVIEW");

    clickButton (preview);
    EXPECT_FALSE (processor.isTransportPlaying());
    tick();
    EXPECT_EQ (preview.getButtonText(), "PLAY PREVIEW");
}

TEST_F (EditorTimer, PreviewButtonReturnsWhenAFullSongPreviewEndsByItself)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 48000;

    setParameter (processor, ParameterIds::songDuration, 1.0f); // 2:00, the shortest song
    setParameter (processor, ParameterIds::soundKit, 4.0f);     // MIDI only: nothing to render
    processor.prepareToPlay (sampleRate, blockSize);

    auto& e = open();
    Access::playModeBox (e).setSelectedItemIndex (1, juce::sendNotificationSync); // FULL SONG
    clickButton (Access::buildSongButton (e));
    clickButton (Access::previewButton (e));
    tick();
    ASSERT_EQ (Access::previewButton (e).getButtonText(), "STOP PREVIEW");

    // The audio side, run here: one-second blocks until the song's end stops the preview.
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    const double songSeconds = processor.getSongCopy().totalBars * 4 * 60.0 / processor.currentBpm();
    int blocks = 0;

    while (processor.isTransportPlaying() && blocks < 1000)
    {
        midi.clear();
        processor.processBlock (buffer, midi);
        ++blocks;
    }

    ASSERT_FALSE (processor.isTransportPlaying());
    EXPECT_EQ (blocks, (int)std::ceil (songSeconds)) << "the preview did not play the song through";

    tick();
    EXPECT_EQ (Access::previewButton (e).getButtonText(), "PLAY PREVIEW");
    processor.releaseResources();
}
} // namespace
