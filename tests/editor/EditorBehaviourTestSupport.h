#pragma once

#include "EditorTestSupport.h"
#include "GrooveComparison.h"
#include "MidiDragButton.h"
#include "ParameterSetters.h"
#include "PatternGrid.h"
#include "PulsewrightAudioProcessor.h"
#include "PulsewrightAudioProcessorEditor.h"
#include "TemporaryFolder.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

//==============================================================================
/** The window's private side, as its timer, its dialog and its drag buttons reach it. */
struct EditorTestAccess
{
    using Editor = PulsewrightAudioProcessorEditor;

    /** One timer tick, run now: the tests decide when time passes instead of waiting for the timer. */
    static void tick (Editor& e) { e.timerCallback(); }

    /** Gives the window the test's clock in place of the system's. */
    static void setClock (Editor& e, std::function<double()> clock) { e.clockMs = std::move (clock); }

    static bool regeneratePending (const Editor& e) { return e.regeneratePending; }
    static int timerInterval (const Editor& e) { return e.getTimerInterval(); }
    static void stopTimer (Editor& e) { e.stopTimer(); }

    static void exportMidi (Editor& e, bool fullSong) { e.exportMidi (fullSong); }
    static juce::File createDragFile (Editor& e, bool fullSong) { return e.createDragFile (fullSong); }
    static void writeChosenMidiFile (Editor::SafePointer<Editor> e, bool fullSong, const juce::File& chosen,
                                     bool dialogAskedAboutChosen = false)
    {
        Editor::writeChosenMidiFile (e, fullSong, chosen, dialogAskedAboutChosen);
    }

    static juce::String status (const Editor& e) { return e.statusLabel.getText(); }
    static const Pattern& gridPattern (const Editor& e) { return e.grid->pattern; }
    static Editor::PatternGrid& grid (Editor& e) { return *e.grid; }
    static juce::FileChooser* chooser (const Editor& e) { return e.chooser.get(); }

    static juce::ComboBox& genreBox (Editor& e) { return e.genreBox; }
    static juce::ComboBox& playModeBox (Editor& e) { return e.playModeBox; }
    static juce::ComboBox& patternLengthBox (Editor& e) { return e.patternLengthBox; }
    static juce::ComboBox& songDurationBox (Editor& e) { return e.songDurationBox; }
    static juce::ComboBox& songStructureBox (Editor& e) { return e.songStructureBox; }

    static juce::TextButton& generateButton (Editor& e) { return e.generateButton; }
    static juce::TextButton& buildSongButton (Editor& e) { return e.buildSongButton; }
    static juce::TextButton& mutateButton (Editor& e) { return e.mutateButton; }
    static juce::TextButton& previewButton (Editor& e) { return e.previewButton; }
    static juce::TextButton& saveButton (Editor& e) { return e.saveButton; }
    static Editor::MidiDragButton& dragPatternButton (Editor& e) { return *e.dragPatternButton; }
    static Editor::MidiDragButton& dragSongButton (Editor& e) { return *e.dragSongButton; }

    static juce::Slider& knob (Editor& e, int k) { return *e.knobs[(size_t)k]; }
    static juce::ToggleButton& lockButton (Editor& e, int lane) { return *e.lockButtons[(size_t)lane]; }
    static juce::TextButton& sectionButton (Editor& e, int i) { return *e.sectionButtons[(size_t)i]; }
};

//==============================================================================
/**
    A processor and its window, with the system's temporary folder pointed at a scratch folder of the test's own,
    so that drag files never meet those of another test or user.
*/
class EditorBehaviourFixture : public testing::Test
{
protected:
    using Access = EditorTestAccess;
    using Editor = PulsewrightAudioProcessorEditor;

    void SetUp() override
    {
        ASSERT_FALSE (scratch.path.empty());

        if (const char* previous = std::getenv ("TMPDIR"))
            savedTmpDir = std::make_unique<std::string> (previous);

        ::setenv ("TMPDIR", scratch.path.c_str(), 1);
        ASSERT_EQ (juce::File::getSpecialLocation (juce::File::tempDirectory), scratchFolder());

        if (const char* previous = std::getenv ("XDG_RUNTIME_DIR"))
            savedRuntimeDir = std::make_unique<std::string> (previous);

        ASSERT_FALSE (runtime.path.empty());
        ::setenv ("XDG_RUNTIME_DIR", runtimeFolder().getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        editor.reset();
        restore ("TMPDIR", savedTmpDir);
        restore ("XDG_RUNTIME_DIR", savedRuntimeDir);
    }

    static void restore (const char* name, const std::unique_ptr<std::string>& saved)
    {
        if (saved != nullptr)
            ::setenv (name, saved->c_str(), 1);
        else
            ::unsetenv (name);
    }

    /** Opens the window on the test's clock: time stands still until the test lets it pass, and the window ticks
        only when the test says so, not when a dialog's message loop happens to run its timer. */
    Editor& open()
    {
        editor = std::make_unique<Editor> (processor);
        Access::stopTimer (*editor);
        Access::setClock (*editor, [this] { return nowMs; });
        return *editor;
    }

    void tick() { Access::tick (*editor); }
    void letTimePass (double milliseconds) { nowMs += milliseconds; }

    /** Where drag files go: "Pulsewright MIDI" in the (scratch) runtime folder. */
    juce::File dragFolder() const { return runtimeFolder().getChildFile ("Pulsewright MIDI"); }

    /** The user's runtime folder, as XDG_RUNTIME_DIR names it: a scratch folder of its own. */
    juce::File runtimeFolder() const { return juce::File (juce::String (runtime.path.string())); }

    juce::File scratchFolder() const { return juce::File (juce::String (scratch.path.string())); }

    TemporaryFolder scratch{"editor"};
    TemporaryFolder runtime{"runtime"};
    std::unique_ptr<std::string> savedTmpDir;
    std::unique_ptr<std::string> savedRuntimeDir;
    double nowMs = 1.0e6;
    PulsewrightAudioProcessor processor;
    std::unique_ptr<Editor> editor;
};

/** The seed counter value for which the processor's seed rule gives `seed` (the rule is a bijection). */
inline uint32_t counterForSeed (uint32_t seed)
{
    constexpr uint32_t multiplier = 0x9E3779B1u;
    uint32_t inverse = multiplier; // Newton's iteration for the inverse modulo 2^32; five steps reach 32 bits.

    for (int i = 0; i < 5; ++i)
        inverse *= 2u - multiplier * inverse;

    return (seed - 0xE60B2026u) * inverse;
}
