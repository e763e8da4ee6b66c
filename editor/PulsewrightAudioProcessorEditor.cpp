#include "PulsewrightAudioProcessorEditor.h"

#include "EditorFonts.h"
#include "EditorLayout.h"
#include "MidiDragButton.h"
#include "PatternGrid.h"
#include "PulsewrightAudioProcessor.h"
#include "SongBuilder.h"
#include "Theme.h"

namespace
{
/** One knob of the knob block, left to right: its caption and the parameter it is bound to. */
struct KnobRow
{
    const char* caption;
    const char* parameterId;
};

constexpr std::array<KnobRow, numShapingControls> knobRows{{
    {"DENSITY", ParameterIds::density},
    {"ENERGY", ParameterIds::energy},
    {"SYNCOPATION", ParameterIds::syncopation},
    {"SWING", ParameterIds::swing},
    {"VARIATION", ParameterIds::variation},
    {"EXPERIMENT", ParameterIds::experimental},
    {"TIMING", ParameterIds::timing},
    {"VELOCITY", ParameterIds::velocity},
}};

/** One lane of the lane row: its lock button's text, its probability parameter and whether its bar is mint. */
struct LaneRow
{
    const char* lockText;
    const char* parameterId;
    bool mint;
};

constexpr std::array<LaneRow, numDrumLanes> laneRows{{
    {"LOCK KICK", ParameterIds::kickProbability, false},
    {"LOCK SNARE", ParameterIds::snareProbability, false},
    {"LOCK HATS", ParameterIds::hatsProbability, true},
    {"LOCK PERC", ParameterIds::percussionProbability, true},
}};

constexpr std::array<const char*, PulsewrightAudioProcessorEditor::numSectionButtons> sectionPlaceholders{
    "INTRO", "VERSE A", "PRE", "CHORUS", "VERSE B", "BREAK", "CHORUS +", "OUTRO",
};

/** Item index i of the box stands for choice index i of the parameter. */
template<typename Row, size_t numRows> void addBoxTexts (juce::ComboBox& box, const Row (&rows)[numRows])
{
    for (size_t i = 0; i < numRows; ++i)
        box.addItem (rows[i].boxText, static_cast<int> (i) + 1);
}

void setUpCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (makeEditorFont (10.0f, true));
    label.setColour (juce::Label::textColourId, PulsewrightAudioProcessorEditor::Theme::textMuted);
}
} // namespace

//==============================================================================
PulsewrightAudioProcessorEditor::PulsewrightAudioProcessorEditor (PulsewrightAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , audioProcessor (processorToEdit)
    , theme (std::make_unique<Theme>())
{
    setLookAndFeel (theme.get());
    setOpaque (true);

    // Header.
    makerBadge.setText ("NOLK", juce::dontSendNotification);
    makerBadge.setFont (makeEditorFont (12.0f, true));
    makerBadge.setJustificationType (juce::Justification::centred);
    makerBadge.setColour (juce::Label::textColourId, Theme::background);
    makerBadge.setColour (juce::Label::backgroundColourId, Theme::accent);
    makerBadge.setColour (juce::Label::outlineColourId, Theme::accent.brighter (0.25f));

    titleLabel.setText ("PULSEWRIGHT", juce::dontSendNotification);
    titleLabel.setFont (makeEditorFont (27.0f, true));
    titleLabel.setColour (juce::Label::textColourId, Theme::textMain);

    subtitleLabel.setText ("GENRE-AWARE DRUM SONG GENERATOR", juce::dontSendNotification);
    subtitleLabel.setFont (makeEditorFont (11.0f, true));
    subtitleLabel.setColour (juce::Label::textColourId, Theme::accent);

    statusLabel.setFont (makeEditorFont (11.0f));
    statusLabel.setJustificationType (juce::Justification::centredRight);
    statusLabel.setColour (juce::Label::textColourId, Theme::textMuted);

    addAndMakeVisible (makerBadge);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (subtitleLabel);
    addAndMakeVisible (statusLabel);

    // Captions of the choice boxes.
    for (auto [label, text] : {std::pair<juce::Label*, const char*>{&styleLabel, "STYLE"},
                               {&auditionSoundLabel, "AUDITION SOUND"},
                               {&hostPlaybackLabel, "HOST PLAYBACK"},
                               {&patternLengthLabel, "PATTERN LENGTH"},
                               {&songDurationLabel, "SONG DURATION"},
                               {&songStructureLabel, "SONG STRUCTURE"}})
    {
        setUpCaption (*label, text);
        addAndMakeVisible (*label);
    }

    // Choice boxes: item index i stands for choice index i of the parameter.
    for (int genre = 0; genre < numGenres; ++genre)
        genreBox.addItem (genreName (genre), genre + 1);

    addBoxTexts (playModeBox, playModeRows);
    addBoxTexts (patternLengthBox, patternLengthRows);
    addBoxTexts (songDurationBox, songDurationRows);

    for (int structure = 0; structure < numSongStructures; ++structure)
        songStructureBox.addItem (juce::String (songStructureName (structure)).toUpperCase(), structure + 1);

    addBoxTexts (soundKitBox, soundKitRows);

    for (auto* box : {&genreBox, &playModeBox, &patternLengthBox, &songDurationBox, &songStructureBox, &soundKitBox})
        addAndMakeVisible (*box);

    auto& tree = audioProcessor.parameters;
    genreAttachment = std::make_unique<ComboBoxAttachment> (tree, ParameterIds::genre, genreBox);
    playModeAttachment = std::make_unique<ComboBoxAttachment> (tree, ParameterIds::playMode, playModeBox);
    patternLengthAttachment =
        std::make_unique<ComboBoxAttachment> (tree, ParameterIds::patternLength, patternLengthBox);
    songDurationAttachment = std::make_unique<ComboBoxAttachment> (tree, ParameterIds::songDuration, songDurationBox);
    songStructureAttachment =
        std::make_unique<ComboBoxAttachment> (tree, ParameterIds::songStructure, songStructureBox);
    soundKitAttachment = std::make_unique<ComboBoxAttachment> (tree, ParameterIds::soundKit, soundKitBox);

    // Installed after the attachments, whose first selections must not build a song. A restored state brings the
    // song it was saved with.
    genreBox.onChange = [this]
    {
        updateSongLengthInfo();

        if (!audioProcessor.restoringState.load())
            audioProcessor.newSong();
    };

    for (auto* box : {&songDurationBox, &songStructureBox})
        box->onChange = [this]
        {
            if (!audioProcessor.restoringState.load())
                audioProcessor.newSong();
        };

    updateSongLengthInfo();

    // Generator knobs.
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        knobs[k] = std::make_unique<juce::Slider> (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);

        knobLabels[k] = std::make_unique<juce::Label>();
        setUpCaption (*knobLabels[k], knobRows[k].caption);
        knobLabels[k]->setJustificationType (juce::Justification::centred);

        addAndMakeVisible (*knobs[k]);
        addAndMakeVisible (*knobLabels[k]);

        knobAttachments[k] = std::make_unique<SliderAttachment> (tree, knobRows[k].parameterId, *knobs[k]);

        auto& knob = *knobs[k];
        knob.setTextValueSuffix ("%");
        knob.setNumDecimalPlacesToDisplay (0);
        knob.textFromValueFunction = percentText<double>;
        knob.valueFromTextFunction = percentValue<double>;

        // After the attachment, so that its initial value marks no regeneration.
        knob.onValueChange = [this]
        {
            if (knobsNudgedByMutation || audioProcessor.restoringState.load())
                return;

            lastKnobChangeMs = clockMs();
            regeneratePending = true;
        };
    }

    // Action buttons.
    for (auto* button : {&generateButton, &buildSongButton, &mutateButton, &fillButton, &previewButton, &saveButton})
    {
        button->setColour (juce::TextButton::buttonColourId, Theme::panel);
        button->setColour (juce::TextButton::textColourOffId, Theme::textMain);
        button->setColour (juce::TextButton::textColourOnId, Theme::background);
        addAndMakeVisible (*button);
    }

    generateButton.setColour (juce::TextButton::buttonColourId, Theme::accent.darker (0.25f));
    buildSongButton.setColour (juce::TextButton::buttonColourId, Theme::accentMint.darker (0.45f));

    generateButton.onClick = [this] { audioProcessor.newPattern (kindVerse); };
    buildSongButton.onClick = [this] { audioProcessor.newSong(); };
    mutateButton.onClick = [this]
    {
        // The nudge reaches the knobs synchronously from inside the call; regenerating from it would replace the
        // mutated pattern, locked lanes included, a moment after it is shown. The same goes for a regeneration that
        // an earlier knob move left waiting: the mutation reads the knobs as they are now, so it is dropped.
        regeneratePending = false;
        const juce::ScopedValueSetter<bool> nudging (knobsNudgedByMutation, true);
        audioProcessor.mutateCurrentPattern();
    };
    fillButton.onClick = [this] { audioProcessor.newPattern (kindFill); };
    previewButton.onClick = [this]
    {
        if (audioProcessor.isTransportPlaying())
            audioProcessor.stopTransport();
        else
            audioProcessor.startTransport();
    };
    saveButton.onClick = [this]
    {
        releaseStatusMessage();
        exportMidi (playModeBox.getSelectedItemIndex() == playModeFullSong);
    };

    // Drag sources; they have no click action.
    dragPatternButton =
        std::make_unique<MidiDragButton> ("DRAG PATTERN MIDI", [this] { return createDragFile (false); });
    dragSongButton = std::make_unique<MidiDragButton> ("DRAG FULL SONG MIDI", [this] { return createDragFile (true); });

    for (auto* button : {dragPatternButton.get(), dragSongButton.get()})
    {
        button->setColour (juce::TextButton::buttonColourId, Theme::panel);
        button->setColour (juce::TextButton::textColourOffId, Theme::textMain);
        addAndMakeVisible (*button);

        // A press starts a new export, so the last one's outcome need not be held any longer.
        button->onStateChange = [this, button]
        {
            if (button->isDown())
                releaseStatusMessage();
        };
    }

    // Lane locks and probability bars.
    for (size_t lane = 0; lane < lockButtons.size(); ++lane)
    {
        const auto laneIndex = (int)lane;

        lockButtons[lane] = std::make_unique<juce::ToggleButton> (laneRows[lane].lockText);
        auto& toggle = *lockButtons[lane];
        toggle.setToggleState (audioProcessor.isLaneLocked (laneIndex), juce::dontSendNotification);
        toggle.onClick = [this, laneIndex]
        { audioProcessor.setLaneLocked (laneIndex, lockButtons[(size_t)laneIndex]->getToggleState()); };
        addAndMakeVisible (toggle);

        probabilitySliders[lane] = std::make_unique<juce::Slider> (juce::Slider::LinearBar, juce::Slider::TextBoxRight);
        auto& bar = *probabilitySliders[lane];
        bar.setColour (juce::Slider::trackColourId, laneRows[lane].mint ? Theme::accentMint : Theme::accent);
        bar.setTooltip ("Per-instrument generation probability");
        addAndMakeVisible (bar);

        probabilityAttachments[lane] = std::make_unique<SliderAttachment> (tree, laneRows[lane].parameterId, bar);

        bar.setTextValueSuffix ("%");
        bar.setNumDecimalPlacesToDisplay (0);
        bar.textFromValueFunction = percentText<double>;
        bar.valueFromTextFunction = percentValue<double>;
    }

    // Section buttons; the song's names replace the placeholders at the first refresh.
    for (size_t i = 0; i < sectionButtons.size(); ++i)
    {
        const auto index = (int)i;

        sectionButtons[i] = std::make_unique<juce::TextButton> (sectionPlaceholders[i]);
        auto& button = *sectionButtons[i];
        button.setColour (juce::TextButton::buttonColourId, Theme::panel);
        button.setColour (juce::TextButton::textColourOffId, Theme::textMuted);
        button.onClick = [this, index] { audioProcessor.selectSection (index); };
        addAndMakeVisible (button);
    }

    grid = std::make_unique<PatternGrid>();
    addAndMakeVisible (*grid);

    // This framework version tells a child nothing of its parent's look-and-feel when it is added, and sliders and
    // combo boxes build their text boxes from the look-and-feel they knew; without this they keep the default
    // scheme's boxed slider texts.
    sendLookAndFeelChange();

    setResizable (true, true);
    setResizeLimits (900, 720, 1500, 1050);
    setSize (1120, 840);

    refreshFromProcessor();
    startTimer (timerPeriodMs);
}

PulsewrightAudioProcessorEditor::~PulsewrightAudioProcessorEditor()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

//==============================================================================
void PulsewrightAudioProcessorEditor::paint (juce::Graphics& g)
{
    const float width = (float)getWidth();
    const auto layout = EditorLayout::compute (getWidth(), getHeight(), visibleSectionCount);

    g.fillAll (Theme::background);

    // A faint glow in the top right corner, partly outside the window.
    g.setColour (Theme::accent.withAlpha ((juce::uint8)15));
    g.fillEllipse (width - 360.0f, -250.0f, 510.0f, 510.0f);

    g.setColour (Theme::outline);
    g.drawHorizontalLine (layout.header.getBottom(), (float)layout.header.getX(), (float)layout.header.getRight());

    g.setColour (Theme::panelDark);
    g.fillRoundedRectangle (layout.controlPanel.toFloat(), 9.0f);
    g.fillRoundedRectangle (layout.knobPanel.toFloat(), 9.0f);
}

void PulsewrightAudioProcessorEditor::resized()
{
    const auto layout = EditorLayout::compute (getWidth(), getHeight(), visibleSectionCount);

    makerBadge.setBounds (layout.makerBadge);
    titleLabel.setBounds (layout.titleLabel);
    subtitleLabel.setBounds (layout.subtitleLabel);
    statusLabel.setBounds (layout.statusLabel);

    styleLabel.setBounds (layout.styleLabel);
    genreBox.setBounds (layout.genreBox);
    auditionSoundLabel.setBounds (layout.auditionSoundLabel);
    soundKitBox.setBounds (layout.soundKitBox);
    hostPlaybackLabel.setBounds (layout.hostPlaybackLabel);
    playModeBox.setBounds (layout.playModeBox);
    patternLengthLabel.setBounds (layout.patternLengthLabel);
    patternLengthBox.setBounds (layout.patternLengthBox);
    songStructureLabel.setBounds (layout.songStructureLabel);
    songStructureBox.setBounds (layout.songStructureBox);
    songDurationLabel.setBounds (layout.songDurationLabel);
    songDurationBox.setBounds (layout.songDurationBox);
    generateButton.setBounds (layout.generateButton);
    buildSongButton.setBounds (layout.buildSongButton);
    previewButton.setBounds (layout.previewButton);

    for (size_t k = 0; k < knobs.size(); ++k)
    {
        knobLabels[k]->setBounds (layout.knobLabels[k]);
        knobs[k]->setBounds (layout.knobs[k]);
    }

    for (size_t lane = 0; lane < lockButtons.size(); ++lane)
    {
        lockButtons[lane]->setBounds (layout.lockButtons[lane]);
        probabilitySliders[lane]->setBounds (layout.probabilitySliders[lane]);
    }

    mutateButton.setBounds (layout.mutateButton);
    fillButton.setBounds (layout.fillButton);

    // Buttons past the visible count keep their place; the refresh hides them.
    for (size_t i = 0; i < (size_t)layout.sectionCount; ++i)
        sectionButtons[i]->setBounds (layout.sectionButtons[i]);

    saveButton.setBounds (layout.saveButton);
    dragPatternButton->setBounds (layout.dragPatternButton);
    dragSongButton->setBounds (layout.dragSongButton);
    grid->setBounds (layout.grid);
}
