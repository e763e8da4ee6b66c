#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "GrooveTypes.h"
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

    void refreshFromProcessor();
    void updateSongLengthInfo();

    /** Shows an export or drag outcome in the status line, where it stays long enough to be read: until the next
        outcome replaces it, a click on an export control releases it, or statusMessageHoldMs have passed. */
    void showStatusMessage (const juce::String& text);
    void releaseStatusMessage();

    void exportMidi (bool fullSong);
    juce::File createDragFile (bool fullSong);

    /** The save dialog's answer: writes the chosen file unless the dialog was cancelled (an empty file) or the
        window has closed meanwhile. */
    static void writeChosenMidiFile (SafePointer<PulsewrightAudioProcessorEditor> editor, bool fullSong,
                                     const juce::File& chosen);

    friend struct EditorTestAccess;

    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // The declaration order is also the destruction order: theme outlives every child, and each attachment
    // goes before the control that it binds.
    PulsewrightAudioProcessor& audioProcessor;
    std::unique_ptr<Theme> theme;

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
    int32_t visibleSectionCount = numSectionButtons;

    static constexpr double statusMessageHoldMs = 4000.0;

    /** Milliseconds of a steadily rising counter, read for the knob debounce and the status message hold; tests
        put a clock of their own here so that no real time needs to pass. */
    std::function<double()> clockMs = juce::Time::getMillisecondCounterHiRes;
    double statusMessageUntilMs = 0.0;
    bool statusMessageShowing = false;

    // MUTATE nudges the knobs itself; that nudge is part of the mutation, not a request to regenerate.
    bool knobsNudgedByMutation = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PulsewrightAudioProcessorEditor)
};
