#pragma once

#include "EditorTestSupport.h"
#include "MidiDragButton.h"
#include "PatternGrid.h"
#include "PulsewrightAudioProcessor.h"
#include "PulsewrightAudioProcessorEditor.h"

#include <cstdlib>
#include <filesystem>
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
    static void writeChosenMidiFile (Editor::SafePointer<Editor> e, bool fullSong, const juce::File& chosen)
    {
        Editor::writeChosenMidiFile (e, fullSong, chosen);
    }

    static juce::String status (const Editor& e) { return e.statusLabel.getText(); }
    static const Pattern& gridPattern (const Editor& e) { return e.grid->pattern; }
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
/** A fresh folder of the test's own, removed with everything in it afterwards. */
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pulsewright-editor-XXXXXX").string();

        if (mkdtemp (pattern.data()) != nullptr)
            path = pattern;
    }

    ~ScratchFolder()
    {
        std::error_code ignored;

        if (!path.empty())
        {
            // A test may leave a folder it made unreadable or foreign; take it back before removing.
            std::filesystem::permissions (path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                          ignored);
            std::filesystem::remove_all (path, ignored);
        }
    }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    juce::File file() const { return juce::File (juce::String (path.string())); }

    std::filesystem::path path;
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
        ASSERT_EQ (juce::File::getSpecialLocation (juce::File::tempDirectory), scratch.file());
    }

    void TearDown() override
    {
        editor.reset();

        if (savedTmpDir != nullptr)
            ::setenv ("TMPDIR", savedTmpDir->c_str(), 1);
        else
            ::unsetenv ("TMPDIR");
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

    /** Sets a parameter to a value of its own range (a choice index, a percentage in 0..1), as a host would. */
    void setParameter (const char* identifier, float value)
    {
        auto* parameter = processor.parameters.getParameter (identifier);
        ASSERT_NE (parameter, nullptr) << identifier;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** Where drag files go: "Pulsewright MIDI" in the (scratch) temporary folder. */
    juce::File dragFolder() const { return scratch.file().getChildFile ("Pulsewright MIDI"); }

    ScratchFolder scratch;
    std::unique_ptr<std::string> savedTmpDir;
    double nowMs = 1.0e6;
    PulsewrightAudioProcessor processor;
    std::unique_ptr<Editor> editor;
};

/** Equal name, kind, bars, seed and hits. */
inline bool samePattern (const Pattern& a, const Pattern& b)
{
    if (a.name != b.name || a.kind != b.kind || a.bars != b.bars || a.seed != b.seed ||
        a.events.size() != b.events.size())
        return false;

    for (size_t i = 0; i < a.events.size(); ++i)
    {
        const auto &x = a.events[i], &y = b.events[i];

        if (x.startBeat != y.startBeat || x.lengthBeats != y.lengthBeats || x.note != y.note ||
            x.velocity != y.velocity || x.lane != y.lane)
            return false;
    }

    return true;
}

/** The seed counter value for which the processor's seed rule gives `seed` (the rule is a bijection). */
inline uint32_t counterForSeed (uint32_t seed)
{
    constexpr uint32_t multiplier = 0x9E3779B1u;
    uint32_t inverse = multiplier; // Newton's iteration for the inverse modulo 2^32; five steps reach 32 bits.

    for (int i = 0; i < 5; ++i)
        inverse *= 2u - multiplier * inverse;

    return (seed - 0xE60B2026u) * inverse;
}
