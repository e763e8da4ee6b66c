#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "GrooveTypes.h"
#include "ParameterTable.h"
#include "RestoreEchoes.h"
#include "SongBuilder.h"

class PulsewrightAudioProcessor;

//==============================================================================
/**
    The plug-in's window: header, control panel, knobs, lane row, section buttons, pattern grid and the export
    row. Every knob, bar and choice box is bound to its host parameter; every other control calls an operation of
    the processor. The processor never calls the window: a timer polls its revision counter instead.

    Message thread only. The host or the standalone wrapper deletes the window before the processor.
*/
class PulsewrightAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    class Theme;
    class PatternGrid;
    class MidiDragButton;

    static constexpr int numSectionButtons = maxSongSections;

    explicit PulsewrightAudioProcessorEditor (PulsewrightAudioProcessor& processorToEdit);
    ~PulsewrightAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;

    // The steps of construction, in the order the constructor takes them.
    void addHeader();
    void addChoiceBoxes();
    void addKnobs();
    void addActionButtons();
    void addDragSources();
    void addLaneControls();
    void addSectionButtons();

    /** True when the current change of the control bound to `parameterId` is a state restore's echo (as
        restoreEchoes judges it), which neither builds a song nor asks for a regeneration: the restore brought both.
        Every other change, the user's or the host's, counts as before. */
    bool changeComesFromRestore (const char* parameterId);

    void refreshFromProcessor();
    void updateSongLengthInfo();

    /** Shows an export or drag outcome in the status line, where it stays long enough to be read: until the next
        outcome replaces it, a click on an export control releases it, or statusMessageHoldMs have passed. */
    void showStatusMessage (const juce::String& text);
    void releaseStatusMessage();

    void exportMidi (bool fullSong);
    juce::File createDragFile (bool fullSong);

    /** The save dialog's answer: writes the chosen file, with the ".mid" extension, unless the dialog was cancelled
        (an empty file) or the window has closed meanwhile. A file that stands at that name is replaced only after
        the user has said yes to one question naming it; dialogAskedAboutChosen says that the dialog has already
        asked that question about the name it returned. */
    static void writeChosenMidiFile (SafePointer<PulsewrightAudioProcessorEditor> editor, bool fullSong,
                                     const juce::File& chosen, bool dialogAskedAboutChosen = false);

    /** Writes the pattern, or the song, into `file` and shows the outcome in the status line. */
    void saveMidiFile (const juce::File& file, bool fullSong);

    friend struct EditorTestAccess;

    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // The declaration order is also the destruction order: theme outlives every child, and each attachment
    // goes before the control that it binds.
    PulsewrightAudioProcessor& audioProcessor;
    std::unique_ptr<Theme> theme;

    // A child of the window rather than a window of its own, as a plug-in inside a host's window should show it.
    juce::TooltipWindow tooltipWindow{this};

    juce::Label makerBadge;
    juce::Label titleLabel;
    juce::Label subtitleLabel;
    juce::Label statusLabel;
    juce::Label styleLabel;
    juce::Label hostPlaybackLabel;
    juce::Label patternLengthLabel;
    juce::Label songDurationLabel;
    juce::Label songStructureLabel;
    juce::Label auditionSoundLabel;

    juce::ComboBox genreBox;
    juce::ComboBox playModeBox;
    juce::ComboBox patternLengthBox;
    juce::ComboBox songDurationBox;
    juce::ComboBox songStructureBox;
    juce::ComboBox soundKitBox;

    juce::TextButton generateButton{"GENERATE GROOVE"};
    juce::TextButton buildSongButton{"BUILD SONG"};
    juce::TextButton mutateButton{"MUTATE"};
    juce::TextButton fillButton{"NEW FILL"};
    juce::TextButton previewButton{"PLAY PREVIEW"};
    juce::TextButton saveButton{"SAVE SELECTED MIDI..."};

    std::unique_ptr<MidiDragButton> dragPatternButton;
    std::unique_ptr<MidiDragButton> dragSongButton;

    std::array<std::unique_ptr<juce::Slider>, numShapingControls> knobs;
    std::array<std::unique_ptr<juce::Label>, numShapingControls> knobLabels;
    std::array<std::unique_ptr<juce::ToggleButton>, numDrumLanes> lockButtons;
    std::array<std::unique_ptr<juce::Slider>, numDrumLanes> probabilitySliders;
    std::array<std::unique_ptr<juce::TextButton>, numSectionButtons> sectionButtons;
    std::unique_ptr<PatternGrid> grid;
    std::unique_ptr<juce::FileChooser> chooser;

    std::unique_ptr<ComboBoxAttachment> genreAttachment;
    std::unique_ptr<ComboBoxAttachment> playModeAttachment;
    std::unique_ptr<ComboBoxAttachment> patternLengthAttachment;
    std::unique_ptr<ComboBoxAttachment> songDurationAttachment;
    std::unique_ptr<ComboBoxAttachment> songStructureAttachment;
    std::unique_ptr<ComboBoxAttachment> soundKitAttachment;
    std::array<std::unique_ptr<SliderAttachment>, numShapingControls> knobAttachments;
    std::array<std::unique_ptr<SliderAttachment>, numDrumLanes> probabilityAttachments;

    int64_t lastSeenRevision = 0;
    double lastKnobChangeMs = 0.0;
    bool regeneratePending = false;
    RestoreEchoes::MessageThreadFilter::Mark restoresAtKnobChange = 0;

    // Built with the window, so that the restores made before it opened count as seen.
    RestoreEchoes::MessageThreadFilter restoreEchoes;
    int32_t visibleSectionCount = numSectionButtons;

    // The window's timings: how often it looks at the processor, how long a knob must rest before the pattern is
    // regenerated from it, and how long an export outcome stays readable in the status line.
    static constexpr int timerPeriodMs = 83;
    static constexpr double knobDebounceMs = 100.0;
    static constexpr double statusMessageHoldMs = 4000.0;

    /** Milliseconds of a steadily rising counter, read for the knob debounce and the status message hold; tests
        put a clock of their own here so that no real time needs to pass. */
    std::function<double()> clockMs = juce::Time::getMillisecondCounterHiRes;
    double statusMessageUntilMs = 0.0;
    bool statusMessageShowing = false;

    // MUTATE nudges the knobs itself; that nudge is part of the mutation, not a request to regenerate. It is no
    // restore's echo: this window causes it, on its own thread, within its own click, so it is this window's to know.
    bool knobsNudgedByMutation = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PulsewrightAudioProcessorEditor)
};
