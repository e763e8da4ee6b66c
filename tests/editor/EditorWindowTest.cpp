/*
 * Tests the plugin editor window through EditorWindowFixture, which owns a fresh processor and
 * builds the editor only when a test calls open(). Each test sets parameters or lane locks on the
 * processor, opens the window, and then either inspects child controls or drives clicks, edits and
 * selections and checks what reached the processor: seedCounter, revision, the pattern, the song
 * seed and the parameter values. The helpers find controls by type in the order the window added
 * them, so an index stands for a control, for example boxes()[3] is song duration and knobs()[3]
 * is swing. TearDown resets the editor, so the window never outlives its processor.
 */
#include "EditorLayout.h"
#include "EditorWindowTestSupport.h"
#include "MidiDragButton.h"
#include "PatternGrid.h"
#include "PointerFromOutside.h"
#include "Theme.h"

#include <gtest/gtest.h>

namespace
{
using Theme = PulsewrightAudioProcessorEditor::Theme;
using PatternGrid = PulsewrightAudioProcessorEditor::PatternGrid;
using MidiDragButton = PulsewrightAudioProcessorEditor::MidiDragButton;

//==============================================================================
using EditorWindow = EditorWindowFixture;

TEST_F (EditorWindow, TheProcessorOpensThisWindowAtItsInitialSize)
{
    // The host path: createEditorIfNeeded hands back an editor that the test owns, so the
    // unique_ptr deletes it at the end of the test.
    std::unique_ptr<juce::AudioProcessorEditor> window (processor.createEditorIfNeeded());
    ASSERT_NE (dynamic_cast<PulsewrightAudioProcessorEditor*> (window.get()), nullptr);
    EXPECT_EQ (window->getWidth(), 1120);
    EXPECT_EQ (window->getHeight(), 840);
    EXPECT_TRUE (window->isOpaque());
    EXPECT_TRUE (processor.hasEditor());
}

// Opening the window must not generate anything. Seed count, revision, pattern and song seed are
// compared before and after open(), and every control must show the non-default values set here.
TEST_F (EditorWindow, OpeningItGeneratesNothingAndShowsTheParameters)
{
    // Choices away from their defaults, so that the attachments' first selections are real changes.
    setParameter (processor, ParameterIds::genre, 3.0f);
    setParameter (processor, ParameterIds::playMode, 1.0f);
    setParameter (processor, ParameterIds::patternLength, 4.0f);
    setParameter (processor, ParameterIds::songDuration, 2.0f);
    setParameter (processor, ParameterIds::songStructure, 1.0f);
    setParameter (processor, ParameterIds::soundKit, 4.0f);
    setParameter (processor, ParameterIds::swing, 0.7f);
    processor.setLaneLocked (laneHats, true);

    // Snapshots taken before open(), so any generation done while the window is built shows up as
    // a difference below.
    const auto seedCounter = processor.seedCounter;
    const auto revision = processor.revision.load();
    const auto pattern = processor.getPatternCopy();
    const auto songSeed = processor.getSongCopy().seed;

    open();

    EXPECT_EQ (processor.seedCounter, seedCounter);
    EXPECT_EQ (processor.revision.load(), revision);
    EXPECT_TRUE (sameExceptLengthsAndLanes (processor.getPatternCopy(), pattern));
    EXPECT_EQ (processor.getSongCopy().seed, songSeed);

    const auto b = boxes();
    ASSERT_EQ (b.size(), 6u);
    // Each index is the value set above, in box order: genre 3, play mode 1, pattern length 4,
    // song duration 2, song structure 1, sound kit 4.
    const int expectedItems[] = {3, 1, 4, 2, 1, 4};

    for (size_t i = 0; i < b.size(); ++i)
        EXPECT_EQ (b[i]->getSelectedItemIndex(), expectedItems[i]) << "box " << i;

    // Index 3 is swing, following the caption order DENSITY, ENERGY, SYNCOPATION, SWING. The float
    // parameter is widened because sliders hold doubles.
    EXPECT_DOUBLE_EQ (knobs()[3]->getValue(), (double)parameterValue (ParameterIds::swing));

    // Only hats was locked above, and the test expects the hats toggle to be the third of the
    // four.
    const bool expectedLocks[] = {false, false, true, false};
    const auto toggles = childrenOfType<juce::ToggleButton> (*editor);
    ASSERT_EQ (toggles.size(), 4u);

    for (size_t lane = 0; lane < 4; ++lane)
        EXPECT_EQ (toggles[lane]->getToggleState(), expectedLocks[lane]) << "lane " << lane;
}

TEST_F (EditorWindow, ChoiceBoxesListTheirItemsInParameterOrder)
{
    open();
    const auto b = boxes();
    ASSERT_EQ (b.size(), 6u);

    // One list per box, in the order boxes() returns them.
    const juce::StringArray expected[] = {
        {"Boom Bap", "Trap", "Dub", "House", "Drum & Bass", "Jazz-Hop", "Electronic"},
        {"PATTERN LOOP", "FULL SONG"},
        {"1 BAR", "2 BARS", "3 BARS", "4 BARS", "5 BARS", "7 BARS", "8 BARS"},
        // The first item already shows the genre's average length, written when the window opened.
        {"GENRE AVG  3:30  /  80 BARS", "2:00", "2:30", "3:00", "3:30", "4:00", "5:00"},
        {"CLASSIC", "VERSE / CHORUS", "CLUB", "MINIMAL"},
        {"STUDIO KIT", "808 KIT", "DUSTY KIT", "ELECTRONIC KIT", "MIDI ONLY"},
    };

    for (size_t i = 0; i < b.size(); ++i)
    {
        ASSERT_EQ (b[i]->getNumItems(), expected[i].size()) << "box " << i;

        for (int item = 0; item < b[i]->getNumItems(); ++item)
        {
            // Item IDs run from 1 while indices run from 0, because JUCE treats ID 0 as no
            // selection. Item 0 therefore has ID 1.
            EXPECT_EQ (b[i]->getItemId (item), item + 1) << "box " << i;
            EXPECT_EQ (b[i]->getItemText (item), expected[i][item]) << "box " << i;
        }
    }
}

TEST_F (EditorWindow, LabelsAndCaptionsCarryTheirTexts)
{
    open();

    // label() matches the whole text, so each entry must equal a label's text exactly.
    for (const char* text : {"NOLK", "PULSEWRIGHT", "GENRE-AWARE DRUM SONG GENERATOR", "STYLE", "HOST PLAYBACK",
                             "PATTERN LENGTH", "SONG DURATION", "SONG STRUCTURE", "AUDITION SOUND"})
        EXPECT_NE (label (text), nullptr) << text;

    const char* captions[] = {"DENSITY",   "ENERGY",     "SYNCOPATION", "SWING",
                              "VARIATION", "EXPERIMENT", "TIMING",      "VELOCITY"};
    // The captions are checked against the layout computed for the window's opening size of 1120
    // by 840.
    const auto layout = EditorLayout::compute (1120, 840, 8);

    for (size_t k = 0; k < 8; ++k)
    {
        auto* caption = label (captions[k]);
        ASSERT_NE (caption, nullptr) << captions[k];
        // Each caption sits in the slot of the knob with the same index, so caption order is knob
        // order.
        EXPECT_EQ (caption->getBounds(), layout.knobLabels[k]) << captions[k];
        EXPECT_EQ (caption->getJustificationType(), juce::Justification (juce::Justification::centred));
    }

    auto* badge = label ("NOLK");
    ASSERT_NE (badge, nullptr);
    EXPECT_EQ (badge->findColour (juce::Label::outlineColourId), juce::Colour (0xffffb067));
    EXPECT_EQ (badge->findColour (juce::Label::textColourId), Theme::background);
    EXPECT_TRUE (badge->getFont().isBold());
    EXPECT_FLOAT_EQ (badge->getFont().getHeight(), 12.0f);
}

//==============================================================================
TEST_F (EditorWindow, KnobsAndBarsShowAndReadWholePercentages)
{
    open();
    const auto knobList = knobs();
    const auto barList = probabilityBars();
    ASSERT_EQ (knobList.size(), 8u);
    ASSERT_EQ (barList.size(), 4u);

    // Covers the first and last knob and the first and last probability bar, so rotary and bar
    // sliders share the same percent format.
    const struct
    {
        const char* parameter;
        juce::Slider* slider;
    } controls[] = {{ParameterIds::density, knobList[0]},
                    {ParameterIds::velocity, knobList[7]},
                    {ParameterIds::kickProbability, barList[0]},
                    {ParameterIds::percussionProbability, barList[3]}};

    for (const auto& control : controls)
    {
        auto* textBox = sliderTextBox (*control.slider);
        ASSERT_NE (textBox, nullptr) << control.parameter;

        // The text box follows a parameter change made outside the window: 0.48 is shown as 48%.
        setParameter (processor, control.parameter, 0.48f);
        EXPECT_EQ (textBox->getText(), "48%") << control.parameter;

        // Exactly half way goes to the even neighbour.
        setParameter (processor, control.parameter, 0.125f);
        EXPECT_EQ (textBox->getText(), "12%") << control.parameter;

        // Typed text without a percent sign is still read as a percentage. "35" stores 0.35, and
        // the box then shows it again as "35%".
        textBox->setText ("35", juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (parameterValue (control.parameter), 0.35f) << control.parameter;
        EXPECT_EQ (textBox->getText(), "35%") << control.parameter;
    }
}

TEST_F (EditorWindow, DoubleClickReturnsAControlToItsDefault)
{
    open();
    auto* energy = knobs()[1];
    auto* hats = probabilityBars()[2];

    setParameter (processor, ParameterIds::energy, 0.2f);
    setParameter (processor, ParameterIds::hatsProbability, 0.3f);

    for (auto* slider : {energy, hats})
    {
        const auto centre = slider->getLocalBounds().getCentre().toFloat();
        // A double-click at the slider's centre in local coordinates.
        sendDoubleClick (*slider, mouseEventOn (*slider, centre, centre, 2));
    }

    // The defaults the double-click restores: 0.58 for energy and 1.0 for the hats probability,
    // which the text box shows as 100%.
    EXPECT_FLOAT_EQ (parameterValue (ParameterIds::energy), 0.58f);
    EXPECT_FLOAT_EQ (parameterValue (ParameterIds::hatsProbability), 1.0f);
    EXPECT_EQ (sliderTextBox (*hats)->getText(), "100%");
}

//==============================================================================
TEST_F (EditorWindow, ActionButtonsRunTheirGenerationOperations)
{
    open();

    // A kind of -1 skips the pattern-kind check, which applies to BUILD.
    const struct
    {
        const char* text;
        int32_t expectedKind; // -1: any
        bool newSong;
    } table[] = {
        {"GENERATE GROOVE", kindVerse, false},
        {"NEW FILL", kindFill, false},
        {"BUILD", -1, true},
    };

    for (const auto& row : table)
    {
        // Matched by prefix, because BUILD's button text carries more after that word.
        auto* b = buttonStartingWith (row.text);
        ASSERT_NE (b, nullptr) << row.text;

        const auto seedCounter = processor.seedCounter;
        const auto revision = processor.revision.load();
        const auto songSeed = processor.getSongCopy().seed;

        clickButton (*b);

        // Each action costs exactly one seed step and one revision, whatever it generates.
        EXPECT_EQ (processor.seedCounter, seedCounter + 1) << row.text;
        EXPECT_EQ (processor.revision.load(), revision + 1) << row.text;
        // Only BUILD makes a new song. The other two must keep the song seed unchanged.
        EXPECT_EQ (processor.getSongCopy().seed != songSeed, row.newSong) << row.text;

        if (row.expectedKind >= 0)
        {
            EXPECT_EQ (processor.getPatternCopy().kind, row.expectedKind) << row.text;
        }
    }
}

TEST_F (EditorWindow, MutateCountsASeedStepAndARevisionAndKeepsTheSong)
{
    open();
    const auto seedCounter = processor.seedCounter;
    const auto revision = processor.revision.load();
    const auto songSeed = processor.getSongCopy().seed;

    // MUTATE is found by exact text.
    clickButton (*button ("MUTATE"));

    EXPECT_EQ (processor.seedCounter, seedCounter + 1);
    EXPECT_EQ (processor.revision.load(), revision + 1);
    EXPECT_EQ (processor.getSongCopy().seed, songSeed);
}

TEST_F (EditorWindow, PreviewButtonStartsAndStopsTheTransport)
{
    open();
    auto* preview = button ("PLAY PREVIEW");
    ASSERT_NE (preview, nullptr);

    // The same button toggles the transport: the first click starts it and the second stops it.
    clickButton (*preview);
    EXPECT_TRUE (processor.isTransportPlaying());

    clickButton (*preview);
    EXPECT_FALSE (processor.isTransportPlaying());
}

TEST_F (EditorWindow, LockTogglesSetTheirLaneOnly)
{
    open();
    const auto toggles = childrenOfType<juce::ToggleButton> (*editor);
    ASSERT_EQ (toggles.size(), 4u);
    EXPECT_EQ (toggles[1]->getButtonText(), "LOCK SNARE");

    // The second toggle is snare. Clicking it locks only that lane and a second click unlocks it.
    clickButton (*toggles[1]);
    EXPECT_TRUE (processor.isLaneLocked (laneSnare));
    EXPECT_FALSE (processor.isLaneLocked (laneKick));
    EXPECT_FALSE (processor.isLaneLocked (laneHats));

    clickButton (*toggles[1]);
    EXPECT_FALSE (processor.isLaneLocked (laneSnare));
}

TEST_F (EditorWindow, SectionButtonsChooseTheirSongSection)
{
    open();
    const auto song = processor.getSongCopy();
    // The song must have at least three sections for index 2 to exist.
    ASSERT_GE (song.sections.size(), 3u);

    // sectionButtons() skips the first eight text buttons and expects eight more.
    const auto buttons = sectionButtons();
    ASSERT_EQ (buttons.size(), 8u);
    clickButton (*buttons[2]);

    // Choosing a section makes its pattern current, compared by pattern name.
    EXPECT_EQ (processor.getPatternCopy().name, song.sections[2].pattern.name);
}

TEST_F (EditorWindow, SongChoicesBuildANewSongAndPatternLengthBuildsNothing)
{
    open();
    const auto b = boxes();
    ASSERT_EQ (b.size(), 6u);

    // seedSteps is the expected seed-counter increase. Genre, duration and structure each build a
    // song (one step), while pattern length, play mode and sound kit generate nothing (zero).
    const struct
    {
        const char* name;
        juce::ComboBox* box;
        int item;
        uint32_t seedSteps;
    } table[] = {
        {"genre", b[0], 1, 1},          {"song duration", b[3], 3, 1}, {"song structure", b[4], 3, 1},
        {"pattern length", b[2], 0, 0}, {"play mode", b[1], 1, 0},     {"sound kit", b[5], 2, 0},
    };

    for (const auto& row : table)
    {
        const auto seedCounter = processor.seedCounter;
        // Synchronous notification, so the selection's handler has run before the counter is read.
        row.box->setSelectedItemIndex (row.item, juce::sendNotificationSync);
        EXPECT_EQ (processor.seedCounter, seedCounter + row.seedSteps) << row.name;
    }
}

TEST_F (EditorWindow, HoveringOverADragButtonShowsItsTooltip)
{
    auto& window = open();
    // The window itself must own exactly one TooltipWindow, or tooltips set on controls would
    // never appear.
    const auto tooltips = childrenOfType<juce::TooltipWindow> (window);
    ASSERT_EQ (tooltips.size(), 1u) << "tooltips are set, but nothing shows them";
    auto& tooltip = *tooltips.front();
    auto* drag = button ("DRAG PATTERN MIDI");
    ASSERT_NE (drag, nullptr);

    // On the screen, where the pointer reaches it; the framework shows tooltips only to the active program.
    window.setTopLeftPosition (0, 0);
    // A real desktop window at the screen origin, so screen coordinates reach its components.
    window.addToDesktop (0);
    window.setVisible (true);

    PointerFromOutside pointer;
    ASSERT_TRUE (pointer.isOpen());
    // Screen coordinates, because the pointer moves on the screen rather than inside the
    // component.
    const auto overButton = drag->getScreenBounds().getCentre();
    int nudge = 0;

    // Messages are pumped and the lambda is re-run until it returns true. A false result means the
    // tooltip never appeared within the wait.
    const bool shown = deliverMessagesUntil (
        [&]
        {
            // The window is raised whenever this process is not in front, since only the active
            // program gets tooltips.
            if (!juce::Process::isForegroundProcess())
                window.toFront (true);

            // A hand that rests on the button still trembles by a pixel: every move is new input that wakes the
            // window's event loop, which then also handles whatever else waits (the focus, the pointer's arrival).
            // A move of a pixel is no move to the tooltip, which waits for the pointer to rest on one component.
            nudge = 1 - nudge;
            // nudge alternates between 0 and 1, so the pointer moves between overButton.x and
            // overButton.x + 1 on each pass and always stays on the button.
            pointer.moveTo (overButton.x + nudge, overButton.y);

            return tooltip.isVisible();
        });

    ASSERT_TRUE (shown) << "no tooltip after a long hover";

    // The text is read from the button and then pinned, so a wrong tooltip string fails here and
    // not in the glyph comparison.
    const auto expectedText = drag->getTooltip();
    ASSERT_EQ (expectedText, "Drag this button into the DAW arrangement");

    // It shows that text: it draws exactly what the look-and-feel draws for it.
    const auto drawn = recordGlyphs (tooltip.getWidth(), tooltip.getHeight(),
                                     [&] (juce::Graphics& g) { tooltip.paintEntireComponent (g, true); });
    const auto expected = recordGlyphs (
        tooltip.getWidth(), tooltip.getHeight(),
        [&] (juce::Graphics& g)
        { tooltip.getLookAndFeel().drawTooltip (g, expectedText, tooltip.getWidth(), tooltip.getHeight()); });
    EXPECT_FALSE (drawn.empty());
    EXPECT_EQ (drawn, expected);

    // Taken off the desktop before TearDown destroys the window.
    window.removeFromDesktop();
}

TEST_F (EditorWindow, DragButtonsHaveNoClickAction)
{
    open();
    // Exactly two drag buttons, pattern first and then full song.
    const auto drags = childrenOfType<MidiDragButton> (*editor);
    ASSERT_EQ (drags.size(), 2u);
    EXPECT_EQ (drags[0]->getButtonText(), "DRAG PATTERN MIDI");
    EXPECT_EQ (drags[1]->getButtonText(), "DRAG FULL SONG MIDI");

    // No click handler is set, so pressing a drag button by itself does nothing.
    for (auto* drag : drags)
        EXPECT_EQ (drag->onClick, nullptr);
}

//==============================================================================
TEST_F (EditorWindow, ButtonsTakeThePaletteWithTheTwoMainActionsDarkened)
{
    open();

    // The two main actions have their own fill colours. The loop below checks that the other
    // buttons take the panel colour.
    EXPECT_EQ (button ("GENERATE GROOVE")->findColour (juce::TextButton::buttonColourId), juce::Colour (0xffcc7d34));
    EXPECT_EQ (buttonStartingWith ("BUILD")->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff37937a));

    for (const char* text : {"MUTATE", "NEW FILL", "PLAY PREVIEW", "SAVE SELECTED MIDI...", "DRAG PATTERN MIDI"})
    {
        auto* b = button (text);
        ASSERT_NE (b, nullptr) << text;
        EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId), Theme::panel) << text;
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOffId), Theme::textMain) << text;
    }

    for (auto* section : sectionButtons())
    {
        EXPECT_EQ (section->findColour (juce::TextButton::buttonColourId), Theme::panel);
        EXPECT_EQ (section->findColour (juce::TextButton::textColourOffId), Theme::textMuted);
    }

    // Bars are in lane order kick, snare, hats, percussion, so the first two use the accent colour
    // and the last two use mint.
    const juce::Colour barColours[] = {Theme::accent, Theme::accent, Theme::accentMint, Theme::accentMint};
    const auto bars = probabilityBars();

    for (size_t lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ (bars[lane]->findColour (juce::Slider::trackColourId), barColours[lane]) << lane;
        EXPECT_EQ (bars[lane]->getTooltip(), "Per-instrument generation probability");
    }

    // The editor's look-and-feel is the Theme, and the bars share that same object rather than a
    // copy.
    EXPECT_NE (dynamic_cast<Theme*> (&editor->getLookAndFeel()), nullptr);
    EXPECT_EQ (&bars[0]->getLookAndFeel(), &editor->getLookAndFeel());
}

TEST_F (EditorWindow, SliderTextsAreBareAndBoxesUseThePalette)
{
    open();

    // Knob text boxes have transparent outline and background, so the value shows as bare text,
    // and they stay editable for typed input.
    for (auto* slider : knobs())
    {
        auto* textBox = sliderTextBox (*slider);
        ASSERT_NE (textBox, nullptr);
        EXPECT_EQ (textBox->findColour (juce::Label::textColourId), Theme::textMain);
        EXPECT_EQ (textBox->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);
        EXPECT_EQ (textBox->findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);
        EXPECT_TRUE (textBox->isEditable());
    }

    for (auto* box : boxes())
    {
        // Each ComboBox has one Label child that shows the selected item, and it takes the main
        // text colour.
        auto labels = childrenOfType<juce::Label> (*box);
        ASSERT_EQ (labels.size(), 1u);
        EXPECT_EQ (labels[0]->findColour (juce::Label::textColourId), Theme::textMain);
    }
}

TEST_F (EditorWindow, ControlsFollowTheLayoutAtEverySize)
{
    open();
    EXPECT_EQ (editor->getWidth(), 1120);
    EXPECT_EQ (editor->getHeight(), 840);
    EXPECT_TRUE (editor->isResizable());
    ASSERT_NE (editor->getConstrainer(), nullptr);
    // The window resizes between 900 by 720 and 1500 by 1050.
    EXPECT_EQ (editor->getConstrainer()->getMinimumWidth(), 900);
    EXPECT_EQ (editor->getConstrainer()->getMinimumHeight(), 720);
    EXPECT_EQ (editor->getConstrainer()->getMaximumWidth(), 1500);
    EXPECT_EQ (editor->getConstrainer()->getMaximumHeight(), 1050);

    // The default, minimum and maximum sizes, each laid out in turn.
    for (auto size : {juce::Point<int> (1120, 840), juce::Point<int> (900, 720), juce::Point<int> (1500, 1050)})
    {
        // setSize must move every control to the layout computed for that same size.
        editor->setSize (size.x, size.y);
        const auto layout = EditorLayout::compute (size.x, size.y, 8);

        const auto grids = childrenOfType<PatternGrid> (*editor);
        ASSERT_EQ (grids.size(), 1u);
        EXPECT_EQ (grids[0]->getBounds(), layout.grid);

        const auto knobList = knobs();

        for (size_t k = 0; k < 8; ++k)
            EXPECT_EQ (knobList[k]->getBounds(), layout.knobs[k]) << k;

        const auto sections = sectionButtons();

        for (size_t i = 0; i < 8; ++i)
            EXPECT_EQ (sections[i]->getBounds(), layout.sectionButtons[i]) << "section " << i;

        EXPECT_EQ (boxes()[3]->getBounds(), layout.songDurationBox);
        EXPECT_EQ (childrenOfType<juce::ToggleButton> (*editor)[2]->getBounds(), layout.lockButtons[2]);
        EXPECT_EQ (probabilityBars()[2]->getBounds(), layout.probabilitySliders[2]);
        EXPECT_EQ (button ("DRAG FULL SONG MIDI")->getBounds(), layout.dragSongButton);
        EXPECT_EQ (label ("NOLK")->getBounds(), layout.makerBadge);
    }
}

TEST_F (EditorWindow, ClosingAndReopeningLeavesTheProcessorAsItWas)
{
    // Away from the defaults, so that a window that resets anything shows it.
    setParameter (processor, ParameterIds::density, 0.3f);
    setParameter (processor, ParameterIds::songDuration, 2.0f);
    processor.setLaneLocked (laneSnare, true);
    // Snapshot of everything a window could change, taken before any window exists.
    const ProcessorState before (processor);

    open();
    // Closing a window that only opened must leave all of it unchanged.
    editor.reset();
    expectSameState (ProcessorState (processor), before);

    // What the window did stays done when it closes.
    open();
    clickButton (*button ("GENERATE GROOVE"));
    const ProcessorState generated (processor);
    editor.reset();

    // One generation adds exactly one revision and one seed step and changes the pattern.
    EXPECT_EQ (generated.revision, before.revision + 1);
    EXPECT_EQ (generated.seedCounter, before.seedCounter + 1);
    EXPECT_FALSE (sameExceptLengthsAndLanes (generated.pattern, before.pattern));
    // Destroying the window keeps what it generated, with nothing rolled back.
    expectSameState (ProcessorState (processor), generated);
}
} // namespace
