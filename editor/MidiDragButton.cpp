/*
 * Turns a press-and-drag on a text button into a system file drag. mouseDown clears the per-press
 * flag, and the first mouseDrag past 5 pixels calls the file provider once and passes an existing
 * file to startExternalDrag.
 */
#include "MidiDragButton.h"

PulsewrightAudioProcessorEditor::MidiDragButton::MidiDragButton (const juce::String& buttonText,
                                                                 std::function<juce::File()> fileProvider)
    : juce::TextButton (buttonText)
    , createFile (std::move (fileProvider))
{
    setTooltip ("Drag this button into the DAW arrangement");
}

PulsewrightAudioProcessorEditor::MidiDragButton::~MidiDragButton() = default;

void PulsewrightAudioProcessorEditor::MidiDragButton::mouseDown (const juce::MouseEvent& event)
{
    // Cleared on each press, so every new press may start one drag.
    dragStarted = false;
    juce::TextButton::mouseDown (event);
}

void PulsewrightAudioProcessorEditor::MidiDragButton::mouseDrag (const juce::MouseEvent& event)
{
    if (!dragStarted && event.getDistanceFromDragStart() > 5)
    {
        // Set first, so that one press writes at most one file whatever the provider or the drag does.
        dragStarted = true;

        // With no provider, the empty File fails existsAsFile and nothing is dragged.
        const auto file = createFile != nullptr ? createFile() : juce::File();

        if (file.existsAsFile() && startExternalDrag != nullptr)
            startExternalDrag (juce::StringArray (file.getFullPathName()), false);
    }

    juce::TextButton::mouseDrag (event);
}

void PulsewrightAudioProcessorEditor::MidiDragButton::systemDrag (const juce::StringArray& files, bool canMoveFiles)
{
    // No source component and no completion callback are given.
    juce::DragAndDropContainer::performExternalDragDropOfFiles (files, canMoveFiles, nullptr, nullptr);
}
