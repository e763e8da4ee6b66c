#pragma once

#include "GrooveTypes.h"
#include "PulsewrightAudioProcessorEditor.h"

//==============================================================================
/**
    Read-only picture of a pattern: a rounded panel with a header (name, bar and note counts), four lane bands
    under a sixteenth-note grid, and one rounded square per hit, larger and more opaque the louder the hit.

    It has no layout and takes no mouse input; the editor assigns `pattern` and calls repaint. Everything is
    computed in paint, nothing is cached.
*/
class PulsewrightAudioProcessorEditor::PatternGrid : public juce::Component
{
public:
    PatternGrid();
    ~PatternGrid() override;

    void paint (juce::Graphics& g) override;

    Pattern pattern;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatternGrid)
};
