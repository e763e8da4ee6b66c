#pragma once

#include "EditorTestSupport.h"
#include "GrooveComparison.h"
#include "ParameterSetters.h"
#include "PulsewrightAudioProcessor.h"
#include "PulsewrightAudioProcessorEditor.h"

#include <memory>
#include <vector>

/** Children of `parent` of one type, in the order in which the window added them. */
template<typename ComponentType> std::vector<ComponentType*> childrenOfType (juce::Component& parent)
{
    std::vector<ComponentType*> found;

    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<ComponentType*> (child))
            found.push_back (typed);

    return found;
}

/** A fresh processor and, once opened, its window; the window goes first, as in a host. */
class EditorWindowFixture : public testing::Test
{
protected:
    void TearDown() override { editor.reset(); }

    PulsewrightAudioProcessorEditor& open()
    {
        editor = std::make_unique<PulsewrightAudioProcessorEditor> (processor);
        return *editor;
    }

    float parameterValue (const char* identifier)
    {
        return processor.parameters.getRawParameterValue (identifier)->load();
    }

    juce::Button* button (const juce::String& text)
    {
        for (auto* b : childrenOfType<juce::Button> (*editor))
            if (b->getButtonText() == text)
                return b;

        return nullptr;
    }

    juce::Button* buttonStartingWith (const juce::String& prefix)
    {
        for (auto* b : childrenOfType<juce::Button> (*editor))
            if (b->getButtonText().startsWith (prefix))
                return b;

        return nullptr;
    }

    /** The eight section buttons: the text buttons after the six actions and the two drag buttons. */
    std::vector<juce::TextButton*> sectionButtons()
    {
        auto all = childrenOfType<juce::TextButton> (*editor);
        return all.size() < 8 ? std::vector<juce::TextButton*>()
                              : std::vector<juce::TextButton*> (all.begin() + 8, all.end());
    }

    std::vector<juce::Slider*> sliders (juce::Slider::SliderStyle style)
    {
        std::vector<juce::Slider*> found;

        for (auto* s : childrenOfType<juce::Slider> (*editor))
            if (s->getSliderStyle() == style)
                found.push_back (s);

        return found;
    }

    std::vector<juce::Slider*> knobs() { return sliders (juce::Slider::RotaryVerticalDrag); }
    std::vector<juce::Slider*> probabilityBars() { return sliders (juce::Slider::LinearBar); }

    /** genre, play mode, pattern length, song duration, song structure, sound kit. */
    std::vector<juce::ComboBox*> boxes() { return childrenOfType<juce::ComboBox> (*editor); }

    juce::Label* label (const juce::String& text)
    {
        for (auto* l : childrenOfType<juce::Label> (*editor))
            if (l->getText() == text)
                return l;

        return nullptr;
    }

    PulsewrightAudioProcessor processor;
    std::unique_ptr<PulsewrightAudioProcessorEditor> editor;
};

/** Everything of a processor that a window could change: results of operations, parameters, locks, transport. */
struct ProcessorState
{
    explicit ProcessorState (PulsewrightAudioProcessor& p)
        : revision (p.revision.load())
        , seedCounter (p.seedCounter)
        , pattern (p.getPatternCopy())
        , song (p.getSongCopy())
        , transportPlaying (p.isTransportPlaying())
    {
        for (auto* parameter : p.getParameters())
            parameterValues.push_back (parameter->getValue());

        for (int lane = 0; lane < 4; ++lane)
            locks.push_back (p.isLaneLocked (lane));
    }

    int64_t revision;
    uint32_t seedCounter;
    Pattern pattern;
    Song song;
    bool transportPlaying;
    std::vector<float> parameterValues;
    std::vector<bool> locks;
};

inline void expectSameState (const ProcessorState& actual, const ProcessorState& expected)
{
    EXPECT_EQ (actual.revision, expected.revision);
    EXPECT_EQ (actual.seedCounter, expected.seedCounter);
    EXPECT_TRUE (sameExceptLengthsAndLanes (actual.pattern, expected.pattern));
    EXPECT_EQ (actual.song.seed, expected.song.seed);
    EXPECT_EQ (actual.song.totalBars, expected.song.totalBars);
    ASSERT_EQ (actual.song.sections.size(), expected.song.sections.size());

    for (size_t i = 0; i < actual.song.sections.size(); ++i)
        EXPECT_TRUE (sameExceptLengthsAndLanes (actual.song.sections[i].pattern, expected.song.sections[i].pattern))
            << i;

    EXPECT_EQ (actual.transportPlaying, expected.transportPlaying);
    EXPECT_EQ (actual.parameterValues, expected.parameterValues);
    EXPECT_EQ (actual.locks, expected.locks);
}

/** The text box of a slider, as the user reads and types into it. */
inline juce::Label* sliderTextBox (juce::Slider& slider)
{
    auto labels = childrenOfType<juce::Label> (slider);
    return labels.empty() ? nullptr : labels.front();
}
