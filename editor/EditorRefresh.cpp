#include "PulsewrightAudioProcessorEditor.h"

#include "DrumChannel.h"
#include "PatternGrid.h"
#include "PulsewrightAudioProcessor.h"

#include <algorithm>

namespace
{
juce::String buildSongText (int bars)
{
    return "BUILD " + juce::String (bars) + "-BAR SONG";
}

juce::String sectionName (const SongSection& section)
{
    return juce::String::fromUTF8 (section.name.data(), (int)section.name.size());
}

/** A note's name with middle C as C4. */
juce::String noteName (int note)
{
    return juce::MidiMessage::getMidiNoteName (note, true, true, 4);
}

juce::String statusText (int bpm)
{
    const auto lastTriggerNote = firstSectionTriggerNote + maxSongSections - 1;

    return juce::String (bpm) + " BPM  |  MIDI OUT CH " + juce::String (drumChannel) + "  |  " +
           noteName (firstSectionTriggerNote) + "-" + noteName (lastTriggerNote) + " TRIGGER SECTIONS";
}
} // namespace

//==============================================================================
// The processor never calls the window: every tick hands a rested knob change to the processor, picks up any
// change of pattern or song through the revision counter, and rewrites the texts that follow tempo, genre,
// duration and the preview transport. Setting an unchanged text repaints nothing, so idle ticks cost little.
void PulsewrightAudioProcessorEditor::timerCallback()
{
    // The clock is read only while a regeneration waits, so a knob being dragged regenerates nothing until it
    // rests. A restore since the knob moved brought its own pattern and song, which the regeneration would replace.
    if (regeneratePending && restoreEchoes.restoredSince (restoresAtKnobChange))
        regeneratePending = false;

    if (regeneratePending && clockMs() - lastKnobChangeMs >= knobDebounceMs)
    {
        regeneratePending = false;
        audioProcessor.refreshFromParameters();
    }

    if (audioProcessor.grooveRevisionOnAnyThread() != lastSeenRevision)
        refreshFromProcessor();

    updateSongLengthInfo();
    buildSongButton.setButtonText (buildSongText (audioProcessor.songBars()));
    previewButton.setButtonText (audioProcessor.isTransportPlaying() ? "STOP PREVIEW" : "PLAY PREVIEW");

    // An export outcome stays until it has been readable for a while; the tempo line then returns.
    if (statusMessageShowing && clockMs() < statusMessageUntilMs)
        return;

    statusMessageShowing = false;
    statusLabel.setText (statusText (audioProcessor.currentBpm()), juce::dontSendNotification);
}

void PulsewrightAudioProcessorEditor::showStatusMessage (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
    statusMessageShowing = true;
    statusMessageUntilMs = clockMs() + statusMessageHoldMs;
}

void PulsewrightAudioProcessorEditor::releaseStatusMessage()
{
    statusMessageShowing = false;
}

void PulsewrightAudioProcessorEditor::refreshFromProcessor()
{
    updateSongLengthInfo();

    // One view, so that the revision counts exactly the change whose pattern, song and locks are shown; a change that
    // lands after it is taken counts as unseen, and the next tick shows it.
    auto view = audioProcessor.grooveViewOnMessageThread();
    const auto& song = view.song;

    grid->pattern = std::move (view.pattern);
    grid->repaint();

    const auto numSections = (int)song.sections.size();
    visibleSectionCount = std::clamp (numSections, 1, numSectionButtons);

    for (int i = 0; i < numSectionButtons; ++i)
    {
        auto& button = *sectionButtons[(size_t)i];
        button.setVisible (i < visibleSectionCount);

        // A hidden button keeps its last text.
        if (i < visibleSectionCount && i < numSections)
            button.setButtonText (sectionName (song.sections[(size_t)i]).toUpperCase());
    }

    // A restore changes the locks and the revision; nothing else changes a lock but its own toggle.
    for (size_t lane = 0; lane < lockButtons.size(); ++lane)
        lockButtons[lane]->setToggleState (view.laneLocks[lane], juce::dontSendNotification);

    buildSongButton.setButtonText (buildSongText (audioProcessor.songBars()));
    resized();

    lastSeenRevision = view.revision;
}

void PulsewrightAudioProcessorEditor::updateSongLengthInfo()
{
    const int seconds = audioProcessor.songSeconds();
    const int bars = audioProcessor.songBars();

    const auto text = "GENRE AVG  " + minutesAndSeconds (seconds) + "  /  " + juce::String (bars) + " BARS";

    // Only the first item's text changes; the selection and the other items stay.
    songDurationBox.changeItemText (1, text);

    // The closed box keeps showing the text it was selected with, and the framework counts an item as selected
    // only while that text matches, so choosing the item again would count as a change and build a song. While the
    // item is the selection, show its new text; the selection itself does not change, so nothing is notified.
    if ((int)songDurationBox.getSelectedIdAsValue().getValue() == 1)
        songDurationBox.setSelectedId (1, juce::dontSendNotification);
}
