#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>

/** A host transport that a test or benchmark sets up by hand: absent, stopped, or playing, each field of the position
    given or left out. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    bool answers = true;
    bool playing = true;
    std::optional<double> ppq;
    std::optional<double> bpm;
    std::optional<TimeSignature> timeSignature;
    std::optional<int64_t> timeInSamples;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!answers)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);

        if (ppq.has_value())
            info.setPpqPosition (*ppq);

        if (bpm.has_value())
            info.setBpm (*bpm);

        if (timeSignature.has_value())
            info.setTimeSignature (*timeSignature);

        if (timeInSamples.has_value())
            info.setTimeInSamples (*timeInSamples);

        return info;
    }
};
