#include "PulsewrightAudioProcessorEditor.h"

#include "EditorFonts.h"
#include "EditorLayout.h"
#include "MidiDragButton.h"
#include "PatternGrid.h"
#include "PulsewrightAudioProcessor.h"
#include "Theme.h"

namespace
{
constexpr std::array<const char*, PulsewrightAudioProcessorEditor::numSectionButtons> sectionPlaceholders{
    "INTRO", "VERSE A", "PRE", "CHORUS", "VERSE B", "BREAK", "CHORUS +", "OUTRO",
};

/** Neither a click on `component` or on anything inside it, nor a focus handed up from a child, leaves the keyboard
    focus there. The window uses no key: a knob, a bar or a box that kept the focus after a click would turn the
    arrows, Page Up/Down, Home and End into parameter changes, and with them a new song, that no readout shows and
    nothing undoes; Return and space would click a button again, and Tab would walk the controls. Without a focused
    component of the window, every key goes on to the host, or to the standalone program's window. Only the text
    editor that a slider's text box opens for typing takes the focus, and only while it is open: when it closes, the
    focus it gives back finds nothing here that wants it. An open choice list takes its keys as a modal window,
    whoever holds the focus. */
void keepKeyboardFocusOff (juce::Component& component)
{
    component.setWantsKeyboardFocus (false);
    component.setMouseClickGrabsKeyboardFocus (false);

    for (auto* child : component.getChildren())
        keepKeyboardFocusOff (*child);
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
    , restoreEchoes (processorToEdit.restoreEchoes)
{
    setLookAndFeel (theme.get());
    setOpaque (true);

    addHeader();
    addChoiceBoxes();
    addKnobs();
    addActionButtons();
    addDragSources();
    addLaneControls();
    addSectionButtons();

    grid = std::make_unique<PatternGrid>();
    addAndMakeVisible (*grid);

    // This framework version tells a child nothing of its parent's look-and-feel when it is added, and sliders and
    // combo boxes build their text boxes from the look-and-feel they knew; without this they keep the default
    // scheme's boxed slider texts.
    sendLookAndFeelChange();

    setResizable (true, true);
    setResizeLimits (900, 720, 1500, 1050);
    setSize (1120, 840);

    // Once every child is there: after the look-and-feel change, which builds the sliders' text boxes anew, and after
    // the resizer corner.
    keepKeyboardFocusOff (*this);

    refreshFromProcessor();
    startTimer (timerPeriodMs);
}

void PulsewrightAudioProcessorEditor::addHeader()
{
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
}

void PulsewrightAudioProcessorEditor::addChoiceBoxes()
{
    // Captions of the choice boxes.
    for (auto [label, parameterId] : {std::pair<juce::Label*, const char*>{&styleLabel, ParameterIds::genre},
                                      {&auditionSoundLabel, ParameterIds::soundKit},
                                      {&hostPlaybackLabel, ParameterIds::playMode},
                                      {&patternLengthLabel, ParameterIds::patternLength},
                                      {&songDurationLabel, ParameterIds::songDuration},
                                      {&songStructureLabel, ParameterIds::songStructure}})
    {
        setUpCaption (*label, parameterRow (parameterId).caption);
        addAndMakeVisible (*label);
    }

    struct BoundBox
    {
        juce::ComboBox& box;
        std::unique_ptr<ComboBoxAttachment>& attachment;
        const ParameterRow& row;
    };

    // In member order. Item index i of a box stands for choice index i of its parameter.
    const BoundBox boxes[] = {
        {genreBox, genreAttachment, parameterRow (ParameterIds::genre)},
        {playModeBox, playModeAttachment, parameterRow (ParameterIds::playMode)},
        {patternLengthBox, patternLengthAttachment, parameterRow (ParameterIds::patternLength)},
        {songDurationBox, songDurationAttachment, parameterRow (ParameterIds::songDuration)},
        {songStructureBox, songStructureAttachment, parameterRow (ParameterIds::songStructure)},
        {soundKitBox, soundKitAttachment, parameterRow (ParameterIds::soundKit)},
    };

    for (const auto& bound : boxes)
        bound.box.addItemList (bound.row.choices.texts (ChoiceText::box), 1);

    for (const auto& bound : boxes)
        addAndMakeVisible (bound.box);

    // After the items, so that each attachment selects its parameter's current item at once.
    for (const auto& bound : boxes)
        bound.attachment =
            std::make_unique<ComboBoxAttachment> (audioProcessor.parameters, bound.row.identifier, bound.box);

    // Installed after the attachments, whose first selections must not build a song. A restored state brings the
    // song it was saved with.
    genreBox.onChange = [this]
    {
        updateSongLengthInfo();

        if (!changeComesFromRestore (ParameterIds::genre))
            audioProcessor.newSong();
    };

    for (auto [box, parameterId] :
         {std::pair<juce::ComboBox*, const char*>{&songDurationBox, ParameterIds::songDuration},
          {&songStructureBox, ParameterIds::songStructure}})
        box->onChange = [this, parameterId = parameterId]
        {
            if (!changeComesFromRestore (parameterId))
                audioProcessor.newSong();
        };

    updateSongLengthInfo();
}

void PulsewrightAudioProcessorEditor::addKnobs()
{
    auto& tree = audioProcessor.parameters;

    for (size_t k = 0; k < knobs.size(); ++k)
    {
        knobs[k] = std::make_unique<juce::Slider> (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);

        knobLabels[k] = std::make_unique<juce::Label>();
        setUpCaption (*knobLabels[k], shapingControlRow (k).caption);
        knobLabels[k]->setJustificationType (juce::Justification::centred);

        addAndMakeVisible (*knobs[k]);
        addAndMakeVisible (*knobLabels[k]);

        knobAttachments[k] = std::make_unique<SliderAttachment> (tree, shapingControlRow (k).identifier, *knobs[k]);

        auto& knob = *knobs[k];
        knob.setTextValueSuffix ("%");
        knob.setNumDecimalPlacesToDisplay (0);
        knob.textFromValueFunction = percentText<double>;
        knob.valueFromTextFunction = percentValue<double>;

        // After the attachment, so that its initial value marks no regeneration.
        knob.onValueChange = [this, parameterId = shapingControlRow (k).identifier]
        {
            if (knobsNudgedByMutation || changeComesFromRestore (parameterId))
                return;

            lastKnobChangeMs = clockMs();
            restoresAtKnobChange = restoreEchoes.mark();
            regeneratePending = true;
        };
    }
}

void PulsewrightAudioProcessorEditor::addActionButtons()
{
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
}

// Drag sources; they have no click action.
void PulsewrightAudioProcessorEditor::addDragSources()
{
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
}

void PulsewrightAudioProcessorEditor::addLaneControls()
{
    auto& tree = audioProcessor.parameters;
    const juce::Colour barColours[] = {Theme::accent, Theme::accent, Theme::accentMint, Theme::accentMint};
    static_assert (std::size (barColours) == numDrumLanes);

    for (size_t lane = 0; lane < lockButtons.size(); ++lane)
    {
        const auto laneIndex = (int)lane;

        lockButtons[lane] = std::make_unique<juce::ToggleButton> (laneProbabilityRow (lane).caption);
        auto& toggle = *lockButtons[lane];
        toggle.setToggleState (audioProcessor.isLaneLocked (laneIndex), juce::dontSendNotification);
        toggle.onClick = [this, laneIndex]
        { audioProcessor.setLaneLocked (laneIndex, lockButtons[(size_t)laneIndex]->getToggleState()); };
        addAndMakeVisible (toggle);

        probabilitySliders[lane] = std::make_unique<juce::Slider> (juce::Slider::LinearBar, juce::Slider::TextBoxRight);
        auto& bar = *probabilitySliders[lane];
        bar.setColour (juce::Slider::trackColourId, barColours[lane]);
        bar.setTooltip ("Per-instrument generation probability");
        addAndMakeVisible (bar);

        probabilityAttachments[lane] =
            std::make_unique<SliderAttachment> (tree, laneProbabilityRow (lane).identifier, bar);

        bar.setTextValueSuffix ("%");
        bar.setNumDecimalPlacesToDisplay (0);
        bar.textFromValueFunction = percentText<double>;
        bar.valueFromTextFunction = percentValue<double>;
    }
}

// The song's names replace the placeholders at the first refresh.
void PulsewrightAudioProcessorEditor::addSectionButtons()
{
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
}

bool PulsewrightAudioProcessorEditor::changeComesFromRestore (const char* parameterId)
{
    const auto* parameter = audioProcessor.parameters.getParameter (parameterId);
    return restoreEchoes.isEchoOfRestore (static_cast<size_t> (parameter->getParameterIndex()), parameter->getValue());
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
