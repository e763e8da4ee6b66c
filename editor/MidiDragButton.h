#pragma once

#include "PulsewrightAudioProcessorEditor.h"

#include <functional>

//==============================================================================
/**
    A text button to drag a MIDI file out of the window. Once the mouse has moved more than 5 pixels with the
    button held, it asks its provider for a file once per press and hands an existing file to the system's file
    drag and drop. It has no click action of its own.
*/
class PulsewrightAudioProcessorEditor::MidiDragButton : public juce::TextButton
{
public:
    /** `createFile` writes the file to drag and returns it, or an empty File when nothing could be written. */
    MidiDragButton (const juce::String& buttonText, std::function<juce::File()> createFile);
    ~MidiDragButton() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

    /** Hands the files to the system's file drag and drop; the system's own call unless replaced (tests put a
        recorder here, since the system's drag cannot be watched from inside the program). */
    std::function<void (const juce::StringArray& files, bool canMoveFiles)> startExternalDrag = systemDrag;

private:
    static void systemDrag (const juce::StringArray& files, bool canMoveFiles);

    std::function<juce::File()> createFile;
    bool dragStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiDragButton)
};
