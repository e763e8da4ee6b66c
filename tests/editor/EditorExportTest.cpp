// Saving through the dialog and dragging out of the window: the files written, their names and places, the
// messages in the status line, and the drag folder that no other user can take over. Files are read back by
// midicsv, a MIDI file reader of its own.

#include "EditorExport.h"
#include "EditorBehaviourTestSupport.h"
#include "FileWriteFaults.h"
#include "MidiCsvReader.h"
#include "ScopedUmask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** midicsv's records of a MIDI file, by way of a CSV file beside it that is removed afterwards. */
std::vector<MidiCsvRecord> readWithMidicsv (const juce::File& midiFile)
{
    const auto csvFile = midiFile.getSiblingFile (midiFile.getFileNameWithoutExtension() + ".csv");
    auto records =
        ::readWithMidicsv (midiFile.getFullPathName().toStdString(), csvFile.getFullPathName().toStdString());
    csvFile.deleteFile();
    return records;
}

/** What a sequencer reads: a two-track file at 960 ticks, the tempo, the drum track's name, every hit on
    channel 10 and the length in bars. */
void expectMidiFile (const juce::File& file, const std::string& name, size_t hits, int bars, int bpm)
{
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    const auto records = readWithMidicsv (file);
    ASSERT_FALSE (records.empty());
    EXPECT_EQ (records.front().values, (std::vector<std::string>{"1", "2", "960"}));

    size_t noteOns = 0;
    bool named = false, tempo = false, lengthOk = false;

    for (const auto& r : records)
    {
        if (r.track == 1 && r.type == "Tempo")
            tempo = r.values == std::vector<std::string>{std::to_string (60000000 / bpm)};
        if (r.track == 1 && r.type == "End_track")
            lengthOk = r.tick == (long)bars * 3840;
        if (r.track == 2 && r.type == "Title_t")
            named = r.values == std::vector<std::string>{"\"" + name + "\""};
        if (r.track == 2 && r.type == "Note_on_c")
        {
            ++noteOns;
            EXPECT_EQ (r.values[0], "9");
        }
    }

    EXPECT_TRUE (named) << "drum track not named " << name;
    EXPECT_TRUE (tempo) << "tempo not " << bpm;
    EXPECT_TRUE (lengthOk) << "not " << bars << " bars long";
    EXPECT_EQ (noteOns, hits);
}

juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());

    names.sort (false);
    return names;
}

mode_t modeOf (const juce::File& file)
{
    struct stat info = {};
    EXPECT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info), 0);
    return info.st_mode;
}

using EditorExport = EditorBehaviourFixture;

//==============================================================================
struct ChosenName
{
    const char* name;
    const char* chosen;
    const char* written;
};

void PrintTo (const ChosenName& name, std::ostream* os)
{
    *os << '"' << name.chosen << '"';
}

class EditorSaveNames : public EditorBehaviourFixture, public testing::WithParamInterface<ChosenName>
{
};

TEST_P (EditorSaveNames, ChosenNameGetsTheMidExtension)
{
    auto& e = open();
    const auto folder = scratchFolder().getChildFile ("songs");
    ASSERT_TRUE (folder.createDirectory());

    Access::writeChosenMidiFile (&e, false, folder.getChildFile (GetParam().chosen));

    EXPECT_EQ (namesIn (folder), juce::StringArray (GetParam().written));
    EXPECT_EQ (Access::status (e), juce::String ("SAVED  ") + GetParam().written);
}

INSTANTIATE_TEST_SUITE_P (Extensions, EditorSaveNames,
                          testing::Values (ChosenName{"NoExtension", "groove", "groove.mid"},
                                           ChosenName{"OtherExtension", "groove.txt", "groove.mid"},
                                           ChosenName{"DigitExtension", "take.2", "take.mid"},
                                           ChosenName{"UpperCaseMid", "groove.MID", "groove.MID"},
                                           ChosenName{"Mid", "groove.mid", "groove.mid"}),
                          [] (const testing::TestParamInfo<ChosenName>& param)
                          { return std::string (param.param.name); });

TEST_F (EditorExport, SavedPatternAndSongReadBack)
{
    auto& e = open();
    processor.hostBpm.store (100.0);

    const auto patternFile = scratchFolder().getChildFile ("pattern.mid");
    const auto songFile = scratchFolder().getChildFile ("song.mid");
    Access::writeChosenMidiFile (&e, false, patternFile);
    Access::writeChosenMidiFile (&e, true, songFile);

    const auto pattern = processor.getPatternCopy();
    const auto song = processor.getSongCopy();
    size_t songHits = 0;

    for (const auto& section : song.sections)
        songHits += section.pattern.events.size();

    expectMidiFile (patternFile, pattern.name, pattern.events.size(), pattern.bars, 100);
    expectMidiFile (songFile, song.name, songHits, song.totalBars, 100);
    EXPECT_EQ (Access::status (e), "SAVED  song.mid");
}

TEST_F (EditorExport, FailedSaveShowsTheWritersText)
{
    auto& e = open();
    Access::writeChosenMidiFile (&e, false, scratchFolder().getChildFile ("missing folder/groove.mid"));

    EXPECT_EQ (Access::status (e), "EXPORT FAILED  Could not open the destination file.");
    EXPECT_FALSE (scratchFolder().getChildFile ("missing folder").exists());
}

TEST_F (EditorExport, CancelledDialogWritesNothing)
{
    auto& e = open();
    Access::writeChosenMidiFile (&e, false, juce::File());

    EXPECT_EQ (Access::status (e), "");
    EXPECT_TRUE (namesIn (scratchFolder()).isEmpty());
}

TEST_F (EditorExport, AnswerAfterTheWindowClosedDoesNothing)
{
    auto& e = open();
    Editor::SafePointer<Editor> window (&e);
    editor.reset();

    const auto chosen = scratchFolder().getChildFile ("late.mid");
    Access::writeChosenMidiFile (window, false, chosen);

    EXPECT_FALSE (chosen.exists());
}

//==============================================================================
/** Delivers the messages waiting on the message queue, the dialog's modal callback among them, as the
    framework's loop would; bounded, since a running timer keeps posting. */
void deliverModalResults()
{
    for (int i = 0; i < 100 && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}

/** Every descendant of `parent` of one type, depth first. */
template<typename ComponentType> std::vector<ComponentType*> childrenOfTypeDeep (juce::Component& parent)
{
    std::vector<ComponentType*> found;

    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<ComponentType*> (child))
            found.push_back (typed);

        for (auto* deeper : childrenOfTypeDeep<ComponentType> (*child))
            found.push_back (deeper);
    }

    return found;
}

/** The question "File already exists" when it is open, as the framework's alert puts it in front of all else. */
juce::AlertWindow* overwriteQuestion()
{
    auto* question = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    return question != nullptr && question->getName() == "File already exists" ? question : nullptr;
}

/** Answers the question with a click on its button. */
void answer (juce::AlertWindow& question, const juce::String& buttonText)
{
    for (auto* button : childrenOfTypeDeep<juce::TextButton> (question))
        if (button->getButtonText() == buttonText)
        {
            clickButton (*button);
            deliverModalResults();
            return;
        }

    ADD_FAILURE() << "the question has no button " << buttonText;
}

enum class Answer
{
    notAsked,
    overwrite,
    cancel
};

struct OverwriteCase
{
    const char* name;
    const char* chosen;
    bool dialogAsked; // the desktop's dialog asked by itself about the name it returned (KDE's does)
    Answer answer;
};

void PrintTo (const OverwriteCase& c, std::ostream* os)
{
    *os << '"' << c.chosen << '"' << (c.dialogAsked ? " after the dialog's own question" : "");
}

class EditorSaveOverwrite : public EditorBehaviourFixture, public testing::WithParamInterface<OverwriteCase>
{
};

// One question about the file that is written, whatever name was typed for it; none when the dialog has already
// asked about that very file.
TEST_P (EditorSaveOverwrite, ExistingFileIsReplacedOnlyAfterOneQuestionNamingIt)
{
    const auto& c = GetParam();
    auto& e = open();
    const auto existing = scratchFolder().getChildFile ("groove.mid");
    ASSERT_TRUE (existing.replaceWithText ("keep me"));

    Access::writeChosenMidiFile (&e, false, scratchFolder().getChildFile (c.chosen), c.dialogAsked);

    if (c.answer != Answer::notAsked)
    {
        auto* question = overwriteQuestion();
        ASSERT_NE (question, nullptr) << "replaced without asking";
        EXPECT_TRUE (question->getDescription().contains (existing.getFullPathName() + "\n"))
            << question->getDescription();
        EXPECT_EQ (existing.loadFileAsString(), "keep me") << "replaced before the answer";
        EXPECT_EQ (Access::status (e), "");

        answer (*question, c.answer == Answer::overwrite ? "Overwrite" : "Cancel");
        EXPECT_EQ (overwriteQuestion(), nullptr) << "asked a second time";
    }
    else
    {
        EXPECT_EQ (overwriteQuestion(), nullptr) << "asked again about the name the dialog asked about";
    }

    if (c.answer == Answer::cancel)
    {
        EXPECT_EQ (existing.loadFileAsString(), "keep me");
        EXPECT_EQ (Access::status (e), "");
    }
    else
    {
        const auto pattern = processor.getPatternCopy();
        expectMidiFile (existing, pattern.name, pattern.events.size(), pattern.bars, 90);
        EXPECT_EQ (Access::status (e), "SAVED  groove.mid");
    }

    EXPECT_EQ (namesIn (scratchFolder()), juce::StringArray ("groove.mid"));
}

INSTANTIATE_TEST_SUITE_P (
    TypedNames, EditorSaveOverwrite,
    testing::Values (OverwriteCase{"NoExtensionCancelled", "groove", false, Answer::cancel},
                     OverwriteCase{"NoExtensionOverwritten", "groove", false, Answer::overwrite},
                     OverwriteCase{"OtherExtensionCancelled", "groove.txt", false, Answer::cancel},
                     OverwriteCase{"OtherExtensionOverwritten", "groove.txt", false, Answer::overwrite},
                     OverwriteCase{"FullNameCancelled", "groove.mid", false, Answer::cancel},
                     OverwriteCase{"FullNameOverwritten", "groove.mid", false, Answer::overwrite},
                     OverwriteCase{"NoExtensionAfterTheDialogsQuestion", "groove", true, Answer::cancel},
                     OverwriteCase{"FullNameAskedByTheDialog", "groove.mid", true, Answer::notAsked}),
    [] (const testing::TestParamInfo<OverwriteCase>& param) { return std::string (param.param.name); });

// A file without the extension is not the file written, so it is neither asked about nor touched.
TEST_F (EditorExport, NameWithoutExtensionAsksOnlyAboutTheMidFileItBecomes)
{
    const struct
    {
        bool midExists;
        Answer answer;
    } cases[] = {{false, Answer::notAsked}, {true, Answer::cancel}, {true, Answer::overwrite}};

    auto& e = open();
    const auto typed = scratchFolder().getChildFile ("mystate");
    const auto written = scratchFolder().getChildFile ("mystate.mid");

    for (const auto& c : cases)
    {
        ASSERT_TRUE (typed.replaceWithText ("plug-in state"));
        written.deleteFile();

        if (c.midExists)
        {
            ASSERT_TRUE (written.replaceWithText ("keep me"));
        }

        Access::writeChosenMidiFile (&e, false, typed);
        auto* question = overwriteQuestion();

        if (c.answer == Answer::notAsked)
        {
            EXPECT_EQ (question, nullptr) << "asked about mystate, which is not written";
        }
        else
        {
            ASSERT_NE (question, nullptr) << "mystate.mid replaced without asking";
            EXPECT_TRUE (question->getDescription().contains (written.getFullPathName() + "\n"))
                << question->getDescription();
            answer (*question, c.answer == Answer::overwrite ? "Overwrite" : "Cancel");
            EXPECT_EQ (overwriteQuestion(), nullptr) << "asked a second time";
        }

        EXPECT_EQ (typed.loadFileAsString(), "plug-in state");

        const auto pattern = processor.getPatternCopy();

        if (c.answer == Answer::cancel)
        {
            EXPECT_EQ (written.loadFileAsString(), "keep me");
        }
        else
        {
            expectMidiFile (written, pattern.name, pattern.events.size(), pattern.bars, 90);
        }
    }
}

TEST_F (EditorExport, AnswerAfterTheWindowClosedWritesNothing)
{
    auto& e = open();
    const auto existing = scratchFolder().getChildFile ("groove.mid");
    ASSERT_TRUE (existing.replaceWithText ("keep me"));

    Access::writeChosenMidiFile (&e, false, scratchFolder().getChildFile ("groove"));
    auto* question = overwriteQuestion();
    ASSERT_NE (question, nullptr);

    editor.reset();
    answer (*question, "Overwrite");

    EXPECT_EQ (existing.loadFileAsString(), "keep me");
}

//==============================================================================
// Without zenity or kdialog the framework shows its own save dialog inside the window, which lets these tests
// answer it as a user would.
juce::FileChooserDialogBox* openDialog (juce::Component& window)
{
    for (auto* child : window.getChildren())
        if (auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (child))
            return dialog;

    return nullptr;
}

juce::FileBrowserComponent* browserOf (juce::Component& dialog)
{
    if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (&dialog))
        return browser;

    for (auto* child : dialog.getChildren())
        if (auto* browser = browserOf (*child))
            return browser;

    return nullptr;
}

class EditorSaveDialog : public EditorBehaviourFixture
{
protected:
    void SetUp() override
    {
        EditorBehaviourFixture::SetUp();

        if (juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "a platform save dialog is installed; these tests answer the framework's own";

        // The documents folder comes from HOME.
        if (const char* previous = std::getenv ("HOME"))
            savedHome = previous;

        ::setenv ("HOME", scratch.path.c_str(), 1);
        documents = scratchFolder().getChildFile ("Documents");
        ASSERT_TRUE (documents.createDirectory());
    }

    void TearDown() override
    {
        EditorBehaviourFixture::TearDown();
        ::setenv ("HOME", savedHome.c_str(), 1);
    }

    std::string savedHome;
    juce::File documents;
};

TEST_F (EditorSaveDialog, SaveButtonProposesThePatternOrTheSongByPlayModeInAFolderThatExists)
{
    auto& e = open();
    const auto home = scratchFolder();

    const struct
    {
        bool documentsExist;
        int playMode;
        juce::File proposed;
    } cases[] = {
        {true, 0, documents.getChildFile ("Pulsewright Pattern.mid")},
        {true, 1, documents.getChildFile ("Pulsewright Song.mid")},
        // An account without a documents folder: the same name in the home folder.
        {false, 0, home.getChildFile ("Pulsewright Pattern.mid")},
        {false, 1, home.getChildFile ("Pulsewright Song.mid")},
    };

    for (const auto& c : cases)
    {
        if (!c.documentsExist)
        {
            ASSERT_TRUE (documents.deleteRecursively());
        }

        Access::playModeBox (e).setSelectedItemIndex (c.playMode, juce::sendNotificationSync);
        clickButton (Access::saveButton (e));

        auto* dialog = openDialog (e);
        ASSERT_NE (dialog, nullptr) << "no save dialog";
        EXPECT_EQ (dialog->getName(), "Save editable MIDI");
        auto* browser = browserOf (*dialog);
        ASSERT_NE (browser, nullptr);
        EXPECT_TRUE (browser->isSaveMode());
        EXPECT_EQ (browser->getSelectedFile (0), c.proposed);

        // Only MIDI files are offered to choose from.
        EXPECT_TRUE (browser->isFileSuitable (home.getChildFile ("other.mid")));
        EXPECT_FALSE (browser->isFileSuitable (home.getChildFile ("notes.txt")));

        dialog->exitModalState (0);
        deliverModalResults();
    }

    EXPECT_EQ (Access::status (e), "");
    EXPECT_TRUE (home.findChildFiles (juce::File::findFiles, true, "*.mid").isEmpty());
}

TEST_F (EditorSaveDialog, ChoosingAnExistingFileAsksBeforeOverwritingIt)
{
    auto& e = open();
    const auto existing = documents.getChildFile ("Pulsewright Pattern.mid");
    ASSERT_TRUE (existing.replaceWithText ("keep me"));

    clickButton (Access::saveButton (e));
    auto* dialog = openDialog (e);
    ASSERT_NE (dialog, nullptr);
    ASSERT_EQ (browserOf (*dialog)->getSelectedFile (0), existing);

    juce::TextButton* confirm = nullptr;

    for (auto* button : childrenOfTypeDeep<juce::TextButton> (*dialog))
        if (button->getButtonText() == browserOf (*dialog)->getActionVerb())
            confirm = button;

    ASSERT_NE (confirm, nullptr);
    clickButton (*confirm);
    deliverModalResults();

    // The dialog closes without a question of its own; the one question names the file and comes after it.
    EXPECT_EQ (openDialog (e), nullptr) << "the dialog kept the answer back to ask a question of its own";
    auto* question = overwriteQuestion();
    ASSERT_NE (question, nullptr) << "written without asking";
    EXPECT_EQ (existing.loadFileAsString(), "keep me");

    answer (*question, "Cancel");
    EXPECT_EQ (overwriteQuestion(), nullptr) << "asked a second time";
    EXPECT_EQ (existing.loadFileAsString(), "keep me");
    EXPECT_EQ (Access::status (e), "");
}

TEST_F (EditorSaveDialog, TypingAnExistingFilesNameWithOrWithoutItsExtensionAsksOnce)
{
    auto& e = open();
    const auto existing = documents.getChildFile ("groove.mid");
    ASSERT_TRUE (existing.replaceWithText ("keep me"));

    for (const char* typed : {"groove", "groove.txt", "groove.mid"})
    {
        clickButton (Access::saveButton (e));
        auto* dialog = openDialog (e);
        ASSERT_NE (dialog, nullptr);
        auto* browser = browserOf (*dialog);
        browser->setFileName (typed);

        for (auto* button : childrenOfTypeDeep<juce::TextButton> (*dialog))
            if (button->getButtonText() == browser->getActionVerb())
                clickButton (*button);

        deliverModalResults();
        EXPECT_EQ (openDialog (e), nullptr) << typed << ": the dialog asked a question of its own";

        auto* question = overwriteQuestion();
        ASSERT_NE (question, nullptr) << typed << ": replaced without asking";
        answer (*question, "Cancel");
        EXPECT_EQ (overwriteQuestion(), nullptr) << typed << ": asked a second time";

        EXPECT_EQ (existing.loadFileAsString(), "keep me") << typed;
        EXPECT_EQ (Access::status (e), "") << typed;
        EXPECT_EQ (namesIn (documents), juce::StringArray ("groove.mid")) << typed;
    }
}

TEST_F (EditorSaveDialog, ClickOnSaveLetsTheTempoLineBackInPlaceOfTheLastMessage)
{
    auto& e = open();
    tick();
    Access::writeChosenMidiFile (&e, false, scratchFolder().getChildFile ("missing/groove.mid"));
    tick();
    ASSERT_EQ (Access::status (e), "EXPORT FAILED  Could not open the destination file.");

    clickButton (Access::saveButton (e));
    tick();
    EXPECT_EQ (Access::status (e), "90 BPM  |  MIDI OUT CH 10  |  C4-G4 TRIGGER SECTIONS");

    auto* dialog = openDialog (e);
    ASSERT_NE (dialog, nullptr);
    dialog->exitModalState (0);
    deliverModalResults();
}

TEST_F (EditorSaveDialog, ConfirmedDialogWritesTheSongWhenFullSongIsChosen)
{
    auto& e = open();
    Access::playModeBox (e).setSelectedItemIndex (1, juce::sendNotificationSync);
    clickButton (Access::saveButton (e));

    auto* dialog = openDialog (e);
    ASSERT_NE (dialog, nullptr);
    browserOf (*dialog)->setFileName ("my song.txt");
    dialog->exitModalState (1);
    deliverModalResults();

    const auto song = processor.getSongCopy();
    size_t hits = 0;

    for (const auto& section : song.sections)
        hits += section.pattern.events.size();

    EXPECT_EQ (Access::status (e), "SAVED  my song.mid");
    expectMidiFile (documents.getChildFile ("my song.mid"), song.name, hits, song.totalBars, 90);
}

TEST_F (EditorSaveDialog, CancelledDialogWritesNothing)
{
    auto& e = open();
    clickButton (Access::saveButton (e));

    auto* dialog = openDialog (e);
    ASSERT_NE (dialog, nullptr);
    dialog->exitModalState (0);
    deliverModalResults();

    EXPECT_EQ (Access::status (e), "");
    EXPECT_TRUE (namesIn (documents).isEmpty());
}

TEST_F (EditorSaveDialog, ClosingTheWindowWithTheDialogOpenWritesNothing)
{
    auto& e = open();
    clickButton (Access::saveButton (e));
    auto* dialog = openDialog (e);
    ASSERT_NE (dialog, nullptr);
    browserOf (*dialog)->setFileName ("never.mid");

    editor.reset();
    deliverModalResults();

    EXPECT_TRUE (namesIn (documents).isEmpty());
}

//==============================================================================
// The desktop's dialogs, zenity and kdialog, are programs that the framework starts and reads the answer of. Stand-ins
// of the same names on PATH answer as a user would and note how they were asked.
struct DesktopDialogCase
{
    const char* name;
    const char* program;
    const char* answer;
    Answer expected;
};

void PrintTo (const DesktopDialogCase& c, std::ostream* os)
{
    *os << c.program << " answering \"" << c.answer << '"';
}

class EditorDesktopDialog : public EditorBehaviourFixture, public testing::WithParamInterface<DesktopDialogCase>
{
protected:
    void SetUp() override
    {
        EditorBehaviourFixture::SetUp();
        saved.push_back (save ("PATH"));
        saved.push_back (save ("KDE_FULL_SESSION"));

        const auto bin = scratchFolder().getChildFile ("bin");
        ASSERT_TRUE (bin.createDirectory());
        const auto program = bin.getChildFile (GetParam().program);
        ASSERT_TRUE (program.replaceWithText ("#!/bin/sh\n"
                                              "printf '%s\\n' \"$@\" > \"$PULSEWRIGHT_DIALOG_ARGUMENTS\"\n"
                                              "printf '%s\\n' \"$PULSEWRIGHT_DIALOG_ANSWER\"\n",
                                              false, false, "\n"));
        ASSERT_EQ (::chmod (program.getFullPathName().toRawUTF8(), 0755), 0);
        ASSERT_TRUE (juce::File ("/usr/bin/which").createSymbolicLink (bin.getChildFile ("which"), true));

        // Only the stand-in is there to be found, whatever dialogs this machine has.
        ::setenv ("PATH", bin.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("KDE_FULL_SESSION");
        ::setenv ("PULSEWRIGHT_DIALOG_ARGUMENTS", arguments().getFullPathName().toRawUTF8(), 1);
        ::setenv ("PULSEWRIGHT_DIALOG_ANSWER",
                  scratchFolder().getChildFile (GetParam().answer).getFullPathName().toRawUTF8(), 1);

        if (!juce::FileChooser::isPlatformDialogAvailable())
            GTEST_SKIP() << "this process looked for a desktop dialog before the stand-in was on PATH; ctest runs "
                            "each test in a process of its own";
    }

    void TearDown() override
    {
        EditorBehaviourFixture::TearDown();

        for (const auto& [name, value] : saved)
            restore (name.c_str(), value);

        ::unsetenv ("PULSEWRIGHT_DIALOG_ARGUMENTS");
        ::unsetenv ("PULSEWRIGHT_DIALOG_ANSWER");
    }

    static std::pair<std::string, std::unique_ptr<std::string>> save (const char* name)
    {
        const char* value = std::getenv (name);
        return {name, value != nullptr ? std::make_unique<std::string> (value) : nullptr};
    }

    juce::File arguments() const { return scratchFolder().getChildFile ("dialog arguments"); }

    std::vector<std::pair<std::string, std::unique_ptr<std::string>>> saved;
};

/** Runs the message loop until the condition holds, as the framework's loop would while the dialog is open. */
bool deliverMessagesUntil (const std::function<bool()>& condition)
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + 60000;

    while (!condition())
    {
        if (juce::Time::getMillisecondCounter() > giveUpAt)
            return false;

        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::yield();
    }

    return true;
}

TEST_P (EditorDesktopDialog, AsksOnceAboutTheFileWritten)
{
    const auto& c = GetParam();
    auto& e = open();
    const auto existing = scratchFolder().getChildFile ("groove.mid");
    ASSERT_TRUE (existing.replaceWithText ("keep me"));

    clickButton (Access::saveButton (e));
    ASSERT_TRUE (
        deliverMessagesUntil ([&] { return overwriteQuestion() != nullptr || Access::status (e).isNotEmpty(); }))
        << "the dialog's answer never arrived";

    // zenity asks by itself only when told to, and is not told; the question comes from the program.
    EXPECT_FALSE (arguments().loadFileAsString().contains ("--confirm-overwrite"));

    if (c.expected == Answer::notAsked)
    {
        EXPECT_EQ (overwriteQuestion(), nullptr) << "asked again after KDE's dialog asked about this very file";
        EXPECT_EQ (Access::status (e), "SAVED  groove.mid");
        return;
    }

    auto* question = overwriteQuestion();
    ASSERT_NE (question, nullptr) << "replaced without asking";
    EXPECT_TRUE (question->getDescription().contains (existing.getFullPathName() + "\n"));
    answer (*question, c.expected == Answer::overwrite ? "Overwrite" : "Cancel");
    EXPECT_EQ (overwriteQuestion(), nullptr) << "asked a second time";

    if (c.expected == Answer::cancel)
    {
        EXPECT_EQ (existing.loadFileAsString(), "keep me");
    }
    else
    {
        EXPECT_EQ (Access::status (e), "SAVED  groove.mid");
    }
}

INSTANTIATE_TEST_SUITE_P (
    Programs, EditorDesktopDialog,
    testing::Values (DesktopDialogCase{"ZenityNoExtensionCancelled", "zenity", "groove", Answer::cancel},
                     DesktopDialogCase{"ZenityFullNameOverwritten", "zenity", "groove.mid", Answer::overwrite},
                     DesktopDialogCase{"KdialogNoExtensionCancelled", "kdialog", "groove", Answer::cancel},
                     DesktopDialogCase{"KdialogFullNameAskedByKde", "kdialog", "groove.mid", Answer::notAsked}),
    [] (const testing::TestParamInfo<DesktopDialogCase>& param) { return std::string (param.param.name); });

//==============================================================================
class EditorDragSeeds : public EditorBehaviourFixture, public testing::WithParamInterface<uint32_t>
{
};

TEST_P (EditorDragSeeds, PatternFileIsNamedAfterTheUnsignedSeed)
{
    const uint32_t seed = GetParam();
    {
        const juce::ScopedLock lock (processor.stateLock);
        processor.currentPattern.seed = seed;
    }

    auto& e = open();
    const auto pattern = processor.getPatternCopy();

    const auto file = Access::createDragFile (e, false);
    const auto expectedName = "Pulsewright Pattern " + juce::String (std::to_string (seed)) + ".mid";
    EXPECT_EQ (file.getFileName(), expectedName);
    EXPECT_EQ (file.getParentDirectory().getParentDirectory(), dragFolder());
    expectMidiFile (file, pattern.name, pattern.events.size(), pattern.bars, 90);

    // Folder for the user alone.
    EXPECT_EQ (modeOf (dragFolder()) & 07777, (mode_t)0700);

    // Dragging again writes a file of the same name in a folder of its own; the earlier one, which a host may still
    // refer to, stays as it was.
    ASSERT_TRUE (file.replaceWithText ("as the host took it"));
    const auto again = Access::createDragFile (e, false);
    EXPECT_EQ (again.getFileName(), expectedName);
    EXPECT_NE (again, file);
    EXPECT_EQ (again.getParentDirectory().getParentDirectory(), dragFolder());
    expectMidiFile (again, pattern.name, pattern.events.size(), pattern.bars, 90);
    EXPECT_EQ (file.loadFileAsString(), "as the host took it");
    EXPECT_EQ (namesIn (dragFolder()).size(), 2);
}

INSTANTIATE_TEST_SUITE_P (Seeds, EditorDragSeeds, testing::Values (7u, 2147483648u, 4294967295u));

TEST_F (EditorExport, SongDragIgnoresThePlayModeAndPatternDragToo)
{
    // A song whose seed does not fit a signed 32-bit number.
    processor.seedCounter = counterForSeed (3000000000u);
    ASSERT_EQ (seedFor (processor.seedCounter), 3000000000u);

    auto& e = open();
    clickButton (Access::buildSongButton (e));
    Access::playModeBox (e).setSelectedItemIndex (0, juce::sendNotificationSync); // PATTERN LOOP

    const auto song = processor.getSongCopy();
    ASSERT_EQ (song.seed, 3000000000u);
    size_t hits = 0;

    for (const auto& section : song.sections)
        hits += section.pattern.events.size();

    const auto songFile = Access::createDragFile (e, true);
    EXPECT_EQ (songFile.getFileName(), "Pulsewright Song 3000000000.mid");
    expectMidiFile (songFile, song.name, hits, song.totalBars, 90);

    Access::playModeBox (e).setSelectedItemIndex (1, juce::sendNotificationSync); // FULL SONG
    const auto pattern = processor.getPatternCopy();
    const auto patternFile = Access::createDragFile (e, false);
    EXPECT_EQ (patternFile.getFileName(), "Pulsewright Pattern " + juce::String (pattern.seed) + ".mid");
    expectMidiFile (patternFile, pattern.name, pattern.events.size(), pattern.bars, 90);
}

/** Records what a drag button hands to the system's drag and drop instead of starting it. */
struct HandedOver
{
    explicit HandedOver (PulsewrightAudioProcessorEditor::MidiDragButton& button)
    {
        button.startExternalDrag = [this] (const juce::StringArray& files, bool canMove)
        {
            handed.push_back (files);
            canMoveFiles = canMove;
        };
    }

    std::vector<juce::StringArray> handed;
    bool canMoveFiles = true;
};

TEST_F (EditorExport, DragGestureWritesTheFileOnceAndHandsItToTheSystem)
{
    auto& e = open();
    auto& button = Access::dragPatternButton (e);
    HandedOver system (button);
    const juce::Point<float> start (20.0f, 10.0f);

    sendMouseDown (button, mouseEventOn (button, start, start));
    sendMouseDrag (button, mouseEventOn (button, start.translated (10.0f, 0.0f), start));

    ASSERT_EQ (system.handed.size(), 1u);
    const juce::File file (system.handed[0][0]);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getFileName(), "Pulsewright Pattern " + juce::String (processor.getPatternCopy().seed) + ".mid");
    EXPECT_EQ (file.getParentDirectory().getParentDirectory(), dragFolder());
    EXPECT_EQ (system.handed[0].size(), 1);
    EXPECT_FALSE (system.canMoveFiles);
    ASSERT_TRUE (file.deleteFile());

    // Moving on in the same gesture writes nothing more.
    sendMouseDrag (button, mouseEventOn (button, start.translated (30.0f, 0.0f), start));
    sendMouseUp (button, mouseEventOn (button, start.translated (30.0f, 0.0f), start));
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (system.handed.size(), 1u);
}

TEST_F (EditorExport, FailedDragWriteShowsTheMessageAndStartsNoDrag)
{
    auto& e = open();

    // A plain file where the folder should be: nothing can be written into it.
    ASSERT_TRUE (dragFolder().replaceWithText ("not a folder"));

    auto& button = Access::dragSongButton (e);
    HandedOver system (button);
    const juce::Point<float> start (20.0f, 10.0f);
    sendMouseDown (button, mouseEventOn (button, start, start));
    sendMouseDrag (button, mouseEventOn (button, start.translated (10.0f, 0.0f), start));

    EXPECT_EQ (Access::status (e), "DRAG EXPORT FAILED  Could not open the destination file.");
    EXPECT_EQ (dragFolder().loadFileAsString(), "not a folder");
    EXPECT_TRUE (system.handed.empty()) << "a drag started without a file";
    EXPECT_EQ (Access::createDragFile (e, true), juce::File());

    // The message is still there at the next tick, to be read.
    tick();
    EXPECT_EQ (Access::status (e), "DRAG EXPORT FAILED  Could not open the destination file.");
}

//==============================================================================
// The drag folder lies in a temporary folder that other users can write to. Whatever they may have put in its
// place, nothing is written outside the user's own folder, and the failure reads as the writer's.
TEST_F (EditorExport, LinkPlantedInTheFoldersPlaceIsNotFollowed)
{
    auto& e = open();
    const auto elsewhere = scratchFolder().getChildFile ("someone else's");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.createSymbolicLink (dragFolder(), false));

    EXPECT_EQ (Access::createDragFile (e, false), juce::File());
    EXPECT_EQ (Access::status (e), "DRAG EXPORT FAILED  Could not open the destination file.");
    EXPECT_TRUE (namesIn (elsewhere).isEmpty());
    EXPECT_TRUE (S_ISLNK (modeOf (dragFolder())));
}

TEST_F (EditorExport, LinkPlantedWhereTheFileWouldGoIsNotFollowed)
{
    auto& e = open();
    const auto victim = scratchFolder().getChildFile ("precious.txt");
    ASSERT_TRUE (victim.replaceWithText ("keep me"));
    ASSERT_EQ (::mkdir (dragFolder().getFullPathName().toRawUTF8(), 0700), 0);

    const auto name = "Pulsewright Pattern " + juce::String (processor.getPatternCopy().seed) + ".mid";
    ASSERT_TRUE (victim.createSymbolicLink (dragFolder().getChildFile (name), false));

    const auto file = Access::createDragFile (e, false);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (file.isSymbolicLink());
    EXPECT_EQ (victim.loadFileAsString(), "keep me");
    EXPECT_TRUE (dragFolder().getChildFile (name).isSymbolicLink());
}

// What a full disk or another process can do while the file is written: the drag fails with the writer's text,
// or succeeds into the drag's own folder, and nothing outside it is written or left half done.
TEST_F (EditorExport, DragOnADiskThatFillsFailsAndLeavesNothingHalfDone)
{
    auto& e = open();
    auto& button = Access::dragPatternButton (e);
    HandedOver system (button);
    const juce::Point<float> start (20.0f, 10.0f);

    // An earlier drag's file, which must come through unchanged.
    const auto earlier = Access::createDragFile (e, false);
    ASSERT_TRUE (earlier.existsAsFile());
    const auto earlierBytes = earlier.loadFileAsString();

    const size_t size = static_cast<size_t> (earlier.getSize());

    for (const size_t room : {size_t (0), size_t (5), size / 2, size - 1})
    {
        {
            DiskWithRoomFor disk (room);
            sendMouseDown (button, mouseEventOn (button, start, start));
            sendMouseDrag (button, mouseEventOn (button, start.translated (10.0f, 0.0f), start));
        }

        EXPECT_EQ (Access::status (e), "DRAG EXPORT FAILED  The MIDI file could not be written completely.") << room;
        EXPECT_TRUE (system.handed.empty()) << room << ": a drag started without a whole file";
        EXPECT_EQ (earlier.loadFileAsString(), earlierBytes) << room;
        EXPECT_EQ (namesIn (dragFolder()), juce::StringArray (earlier.getParentDirectory().getFileName()))
            << room << ": the failed drag left something behind";
    }
}

TEST_F (EditorExport, ThingsPlantedAtTheDragFilesNamesAreNotWrittenThrough)
{
    auto& e = open();
    const auto victim = scratchFolder().getChildFile ("secret.txt");

    for (const bool atTemporary : {true, false})
        for (const auto planted : {Planted::linkToVictim, Planted::pipe, Planted::foreignFile})
        {
            ASSERT_TRUE (victim.replaceWithText ("keep me"));
            std::string plantedName;
            ScopedFileWriteSeams race;
            race.seams().beforeRename = [&] (int folder, const std::string& temporary, const std::string& finalName)
            {
                plantedName = atTemporary ? temporary : finalName;
                plant (folder, plantedName, planted, victim.getFullPathName().toStdString());
            };

            const std::string what = std::string (describe (planted)) +
                                     (atTemporary ? " at the unfinished file's name" : " at the file's name");
            EXPECT_EQ (Access::createDragFile (e, false), juce::File()) << what;
            EXPECT_EQ (victim.loadFileAsString(), "keep me") << what;
            EXPECT_EQ (Access::status (e), juce::String ("DRAG EXPORT FAILED  ") +
                                               (atTemporary ? "The MIDI file could not be written completely."
                                                            : "Could not open the destination file."))
                << what;

            // Only what was planted is left, in the drag's own folder.
            for (const auto& dragged : dragFolder().findChildFiles (juce::File::findDirectories, false))
            {
                EXPECT_EQ (namesIn (dragged), juce::StringArray (juce::String (plantedName))) << what;
                dragged.deleteRecursively();
            }
        }
}

TEST_F (EditorExport, FolderOwnedBySomeoneElseIsNotWrittenInto)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can make a folder that belongs to another user";

    auto& e = open();
    const auto path = dragFolder().getFullPathName();
    ASSERT_EQ (::mkdir (path.toRawUTF8(), 0777), 0);
    ASSERT_EQ (::chown (path.toRawUTF8(), 65534, 65534), 0);

    // Open to all, or closed like the user's own would be: either way it is someone else's.
    for (const int mode : {0777, 0700})
    {
        ASSERT_EQ (::chmod (path.toRawUTF8(), static_cast<mode_t> (mode)), 0);

        EXPECT_EQ (Access::createDragFile (e, false), juce::File()) << std::oct << mode;
        EXPECT_EQ (Access::status (e), "DRAG EXPORT FAILED  Could not open the destination file.");
        EXPECT_TRUE (namesIn (dragFolder()).isEmpty()) << std::oct << mode;
        EXPECT_EQ (modeOf (dragFolder()) & 07777, static_cast<mode_t> (mode)) << "a foreign folder was changed";
    }
}

TEST_F (EditorExport, OwnFolderWithAnyOtherModeIsMadeTheUsersAloneAndUsed)
{
    auto& e = open();
    const auto path = dragFolder().getFullPathName();
    ASSERT_EQ (::mkdir (path.toRawUTF8(), 0700), 0);

    // Open to others, or closed to the user by an odd umask in an earlier run or by the user's own chmod.
    for (const int mode : {0777, 0755, 0710, 0600, 0500, 0400, 0300, 0200, 0100, 0000, 01700})
    {
        ASSERT_EQ (::chmod (path.toRawUTF8(), static_cast<mode_t> (mode)), 0);

        const auto file = Access::createDragFile (e, true);
        EXPECT_TRUE (file.existsAsFile()) << std::oct << mode;
        EXPECT_EQ (modeOf (dragFolder()) & 07777, (mode_t)0700) << std::oct << mode;
        EXPECT_EQ (file.getParentDirectory().getParentDirectory(), dragFolder()) << std::oct << mode;
    }
}

TEST_F (EditorExport, WithoutARuntimeFolderDragsGoToAFolderNamedForTheUser)
{
    auto& e = open();
    ::unsetenv ("XDG_RUNTIME_DIR");

    const auto file = Access::createDragFile (e, false);
    const auto folder = scratchFolder().getChildFile ("Pulsewright MIDI-" + juce::String ((int)::geteuid()));
    EXPECT_EQ (file.getParentDirectory().getParentDirectory(), folder);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (modeOf (folder) & 07777, (mode_t)0700);

    // A runtime folder named but missing is no place either.
    ::setenv ("XDG_RUNTIME_DIR", scratchFolder().getChildFile ("gone").getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ (Access::createDragFile (e, false).getParentDirectory().getParentDirectory(), folder);
}

// An odd umask once made every drag fail, or left the drag folder closed to the user so that every later drag
// failed too. Each row starts without a drag folder, so that the umask also applies when it is made.
TEST_F (EditorExport, AnyUmaskGivesAWorkingDragInFoldersOfTheUserAlone)
{
    auto& e = open();
    const auto pattern = processor.getPatternCopy();

    for (const mode_t mask : {0100u, 0200u, 0277u, 0400u, 0577u, 0777u})
    {
        ASSERT_TRUE (dragFolder().deleteRecursively());
        juce::File file;
        {
            const ScopedUmask odd (mask);
            file = Access::createDragFile (e, false);
        }

        ASSERT_TRUE (file.existsAsFile()) << std::oct << mask << ": " << Access::status (e);
        EXPECT_EQ (file.getParentDirectory().getParentDirectory(), dragFolder()) << std::oct << mask;
        EXPECT_EQ (modeOf (dragFolder()) & 07777, (mode_t)0700) << std::oct << mask;
        EXPECT_EQ (modeOf (file.getParentDirectory()) & 07777, (mode_t)0700) << std::oct << mask;

        // The host reads the file as the user; midicsv does the same.
        EXPECT_EQ (modeOf (file) & 07777, (mode_t)0600) << std::oct << mask;
        expectMidiFile (file, pattern.name, pattern.events.size(), pattern.bars, 90);

        // Nothing is left for later drags to trip over.
        EXPECT_TRUE (Access::createDragFile (e, false).existsAsFile()) << std::oct << mask;
    }
}

/** The temporary folder as /tmp is: sticky and writable by every account. */
void makeShared (const juce::File& folder)
{
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 01777), 0);
}

/** The fixed name of the drag folder in the temporary folder. */
juce::File fixedDragFolder (const juce::File& temporaryFolder)
{
    return temporaryFolder.getChildFile ("Pulsewright MIDI-" + juce::String (static_cast<juce::uint64> (::geteuid())));
}

/** Checks that a drag went into a folder of the user's own beside the taken fixed name, named by it and by 16
    random hexadecimal digits, and returns that folder. */
juce::File expectOwnFolderBesideTheTakenName (const juce::File& dragged, const juce::File& fixed)
{
    const auto own = dragged.getParentDirectory().getParentDirectory();
    const auto name = own.getFileName();
    const auto prefix = fixed.getFileName() + "-";

    EXPECT_TRUE (dragged.existsAsFile()) << dragged.getFullPathName();
    EXPECT_EQ (own.getParentDirectory(), fixed.getParentDirectory());
    EXPECT_TRUE (name.startsWith (prefix) && name.length() == prefix.length() + 16 &&
                 name.substring (prefix.length()).containsOnly ("0123456789abcdef"))
        << name;

    struct stat info = {};
    EXPECT_EQ (::lstat (own.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISDIR (info.st_mode));
    EXPECT_EQ (info.st_uid, ::geteuid());
    EXPECT_EQ (info.st_mode & 07777, (mode_t)0700);
    EXPECT_EQ (modeOf (dragged.getParentDirectory()) & 07777, (mode_t)0700);
    return own;
}

// Without a runtime folder of the user's own, the drag folder's name lies in the shared temporary folder, where
// anyone can put something at it before the user does, and the sticky bit keeps the user from removing it. A
// runtime folder that is the shared one (XDG_RUNTIME_DIR=/tmp) is no runtime folder.
TEST_F (EditorExport, TakenNameInTheSharedTemporaryFolderGivesWayToAFolderOfTheUsersOwn)
{
    auto& e = open();
    makeShared (scratchFolder());
    const auto fixed = fixedDragFolder (scratchFolder());
    const auto elsewhere = runtimeFolder().getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());

    for (const bool runtimeIsShared : {false, true})
        for (const auto planted : {Planted::linkToVictim, Planted::pipe, Planted::foreignFile})
        {
            const auto what = std::string (describe (planted)) + (runtimeIsShared ? ", runtime folder shared" : "");

            if (runtimeIsShared)
                ::setenv ("XDG_RUNTIME_DIR", scratch.path.c_str(), 1);
            else
                ::unsetenv ("XDG_RUNTIME_DIR");

            for (const auto& left : scratchFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
                ASSERT_TRUE (left.deleteRecursively()) << left.getFullPathName();

            const int folder = ::open (scratch.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE (folder, 0);
            plant (folder, fixed.getFileName().toStdString(), planted, elsewhere.getFullPathName().toStdString());
            ::close (folder);
            const char before = kindAt (fixed.getFullPathName().toStdString());

            const auto first = Access::createDragFile (e, false);
            const auto own = expectOwnFolderBesideTheTakenName (first, fixed);
            expectMidiFile (first, processor.getPatternCopy().name, processor.getPatternCopy().events.size(),
                            processor.getPatternCopy().bars, 90);

            // Later drags find the same folder again, and each still gets a folder of its own inside it.
            const auto second = Access::createDragFile (e, false);
            EXPECT_EQ (second.getParentDirectory().getParentDirectory(), own) << what;
            EXPECT_NE (second.getParentDirectory(), first.getParentDirectory()) << what;
            EXPECT_TRUE (second.existsAsFile()) << what;

            // What was planted is as it was, and nothing went through it.
            EXPECT_EQ (kindAt (fixed.getFullPathName().toStdString()), before) << what;
            EXPECT_TRUE (namesIn (elsewhere).isEmpty()) << what;

            if (planted == Planted::foreignFile)
            {
                EXPECT_EQ (fixed.loadFileAsString(), "planted");
            }
        }
}

// In a folder that is the user's alone, nobody else can have taken the name: what stands there is the user's
// doing, and the drag says so instead of going elsewhere.
TEST_F (EditorExport, TakenNameInATemporaryFolderOfTheUsersOwnFailsTheDrag)
{
    auto& e = open();
    ::unsetenv ("XDG_RUNTIME_DIR");
    ASSERT_EQ (::chmod (scratch.path.c_str(), 0700), 0);
    const auto fixed = fixedDragFolder (scratchFolder());
    ASSERT_TRUE (fixed.replaceWithText ("not a folder"));

    EXPECT_EQ (Access::createDragFile (e, false), juce::File());
    EXPECT_EQ (Access::status (e), "DRAG EXPORT FAILED  Could not open the destination file.");
    EXPECT_EQ (namesIn (scratchFolder()), juce::StringArray (fixed.getFileName()));
}

// Another account's things at the fixed name, and a folder made to look like the one a drag would make in its
// place: none of it is used or changed.
TEST_F (EditorExport, AnotherAccountsThingsInTheSharedTemporaryFolderAreLeftAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can make things that belong to another account";

    constexpr uid_t nobody = 65534;
    auto& e = open();
    ::unsetenv ("XDG_RUNTIME_DIR");
    makeShared (scratchFolder());
    const auto fixed = fixedDragFolder (scratchFolder());
    const auto lookalike = scratchFolder().getChildFile (fixed.getFileName() + "-0000000000000000");
    const auto elsewhere = runtimeFolder().getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());

    enum class Foreign
    {
        openFolder,
        closedFolder,
        file,
        pipe,
        link
    };

    for (const auto foreign : {Foreign::openFolder, Foreign::closedFolder, Foreign::file, Foreign::pipe, Foreign::link})
    {
        const auto row = static_cast<int> (foreign);

        for (const auto& left : scratchFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
            ASSERT_TRUE (left.deleteRecursively());

        const auto path = fixed.getFullPathName().toStdString();
        const bool made = foreign == Foreign::openFolder     ? ::mkdir (path.c_str(), 0777) == 0
                          : foreign == Foreign::closedFolder ? ::mkdir (path.c_str(), 0700) == 0
                          : foreign == Foreign::file         ? fixed.replaceWithText ("theirs")
                          : foreign == Foreign::pipe         ? ::mkfifo (path.c_str(), 0666) == 0
                                                             : elsewhere.createSymbolicLink (fixed, false);
        ASSERT_TRUE (made) << row;
        ASSERT_EQ (::lchown (path.c_str(), nobody, nobody), 0) << row;
        ASSERT_EQ (::mkdir (lookalike.getFullPathName().toRawUTF8(), 0777), 0);
        ASSERT_EQ (::chown (lookalike.getFullPathName().toRawUTF8(), nobody, nobody), 0);
        const mode_t foreignMode = modeOf (fixed);
        const mode_t lookalikeMode = modeOf (lookalike);

        const auto file = Access::createDragFile (e, false);
        const auto own = expectOwnFolderBesideTheTakenName (file, fixed);
        EXPECT_NE (own, lookalike) << row;

        struct stat info = {};
        ASSERT_EQ (::lstat (path.c_str(), &info), 0);
        EXPECT_EQ (info.st_uid, nobody) << row;
        EXPECT_EQ (info.st_mode, foreignMode) << row;
        EXPECT_EQ (modeOf (lookalike), lookalikeMode) << row;
        EXPECT_TRUE (namesIn (lookalike).isEmpty()) << row;
        EXPECT_TRUE (namesIn (elsewhere).isEmpty()) << row;

        if (foreign == Foreign::openFolder || foreign == Foreign::closedFolder)
        {
            EXPECT_TRUE (namesIn (fixed).isEmpty()) << row;
        }
    }
}

/** Lowers the file-size limit (ulimit -f) of this process while it lives. Only the soft limit changes, which may
    be raised again up to the hard one. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t bytes)
    {
        EXPECT_EQ (::getrlimit (RLIMIT_FSIZE, &previous), 0);
        struct rlimit lowered = previous;
        lowered.rlim_cur = std::min (bytes, previous.rlim_max);
        EXPECT_EQ (::setrlimit (RLIMIT_FSIZE, &lowered), 0);
    }

    ~ScopedFileSizeLimit() { ::setrlimit (RLIMIT_FSIZE, &previous); }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    struct rlimit previous = {};
};

bool fileSizeSignalPending()
{
    sigset_t pending;
    sigemptyset (&pending);
    return ::sigpending (&pending) == 0 && sigismember (&pending, SIGXFSZ) == 1;
}

// A write past the limit sends a signal that ends the process, and inside a DAW the process is the DAW's. The drag
// fails like one on a full disk, before anything is written, and this process lives on to say so.
TEST_F (EditorExport, DragLargerThanTheFileSizeLimitFailsWithoutASignal)
{
    auto& e = open();
    const auto earlier = Access::createDragFile (e, true);
    ASSERT_TRUE (earlier.existsAsFile());
    const auto size = static_cast<rlim_t> (earlier.getSize());
    const auto earlierFolders = namesIn (dragFolder());

    for (const rlim_t limit : {rlim_t (0), rlim_t (1), size / 2, size - 1})
    {
        juce::File file;
        {
            const ScopedFileSizeLimit small (limit);
            file = Access::createDragFile (e, true);
        }

        EXPECT_EQ (file, juce::File()) << limit;
        EXPECT_EQ (Access::status (e), "DRAG EXPORT FAILED  The MIDI file could not be written completely.") << limit;
        EXPECT_EQ (namesIn (dragFolder()), earlierFolders) << limit << ": the failed drag left something behind";
        EXPECT_FALSE (fileSizeSignalPending()) << limit;
    }

    // A file exactly as large as the limit allows is written.
    const ScopedFileSizeLimit exact (size);
    EXPECT_TRUE (Access::createDragFile (e, true).existsAsFile());
}

TEST (EditorWidePath, KeepsEveryCharacterOfThePath)
{
    const juce::File file (juce::CharPointer_UTF8 ("/tmp/Gr\xc3\xbc\xc3\x9f"
                                                   "e \xe2\x99\xab/\xf0\x9f\xa5\x81 take.mid"));
    const auto wide = toWidePath (file);

    EXPECT_EQ (wide, std::wstring (L"/tmp/Gr\u00fc\u00dfe \u266b/\U0001F941 take.mid"));
}
} // namespace
