// The built Pulsewright.vst3 in a host that reports its position rounded down to 1/1920 beat, as Ardour does, must
// send the same notes as in a host that reports exact positions: every note-on and note-off once, each within one
// sample of where the exact host gets it, over minutes of the pattern loop and of the whole song.

#include "TestPlayHead.h"
#include "Vst3TestHost.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
struct Setting
{
    double bpm;
    double rate;
    int blockSize;
    double seconds;
};

struct RoundedHostCase
{
    std::string name;
    Setting setting;
    bool fullSong;
};

void PrintTo (const RoundedHostCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<RoundedHostCase> roundedHostCases()
{
    // The settings users play at, and a few odd ones: the slowest and fastest tempi, a rate far from 44.1 kHz and a
    // block size that is no power of two.
    const std::pair<const char*, Setting> settings[] = {
        {"At120Bpm44k1Blocks256", {120.0, 44100.0, 256, 120.0}},
        {"At120Bpm48kBlocks256", {120.0, 48000.0, 256, 120.0}},
        {"At120Bpm48kBlocks512", {120.0, 48000.0, 512, 120.0}},
        {"At97Bpm48kBlocks512", {97.0, 48000.0, 512, 120.0}},
        {"At30Bpm22k05Blocks64", {30.0, 22050.0, 64, 60.0}},
        {"At300Bpm44k1Blocks1024", {300.0, 44100.0, 1024, 60.0}},
        {"At133point7Bpm96kBlocks128", {133.7, 96000.0, 128, 60.0}},
        {"At87point5Bpm88k2Blocks333", {87.5, 88200.0, 333, 60.0}},
    };

    std::vector<RoundedHostCase> cases;

    for (const auto& [name, setting] : settings)
        for (const bool fullSong : {false, true})
            cases.push_back ({std::string (fullSong ? "FullSong" : "PatternLoop") + name, setting, fullSong});

    return cases;
}

constexpr double ardourTicksPerBeat = 1920.0;

struct SentNote
{
    int64_t sample; // from the start of playback
    int status;
    int note;
    int velocity;
};

class Vst3RoundedPosition : public Vst3TestHost, public testing::WithParamInterface<RoundedHostCase>
{
protected:
    static void automate (juce::AudioPluginInstance& instance, const juce::String& name, float normalised)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                parameter->setValueNotifyingHost (normalised);
    }

    /** A fresh instance played from PPQ 0 for the case's time, its position exact or rounded down to Ardour's tick. */
    static std::optional<std::vector<SentNote>> perform (const RoundedHostCase& c, bool rounded)
    {
        const auto& s = c.setting;
        auto instance = load (s.rate, s.blockSize);

        if (instance == nullptr)
            return std::nullopt;

        // "MIDI Only" (the last of five kits) spares the preview synthesizer's work; "Full Song" is item 1 of 2.
        automate (*instance, "Sound Kit", 1.0f);
        automate (*instance, "Playback", c.fullSong ? 1.0f : 0.0f);

        TestPlayHead transport;
        transport.bpm = s.bpm;
        transport.timeSignature = juce::AudioPlayHead::TimeSignature{4, 4};
        instance->setPlayHead (&transport);
        instance->prepareToPlay (s.rate, s.blockSize);

        std::vector<SentNote> sent;
        juce::AudioBuffer<float> audio (2, s.blockSize);
        juce::MidiBuffer midi;
        const auto numBlocks = static_cast<int64_t> (s.seconds * s.rate) / s.blockSize;

        for (int64_t block = 0; block < numBlocks; ++block)
        {
            const int64_t first = block * s.blockSize;
            const double exact = static_cast<double> (first) * s.bpm / (60.0 * s.rate);
            transport.ppq = rounded ? std::floor (exact * ardourTicksPerBeat) / ardourTicksPerBeat : exact;
            transport.timeInSamples = first;
            midi.clear();
            instance->processBlock (audio, midi);

            for (const auto event : midi)
                sent.push_back ({first + event.samplePosition, event.data[0], event.data[1], event.data[2]});
        }

        // A hit on the boundary after the last block may land on its last sample, one sample early, or after it.
        const auto lastSample = numBlocks * s.blockSize - 1;
        sent.erase (
            std::remove_if (sent.begin(), sent.end(), [&] (const SentNote& m) { return m.sample >= lastSample; }),
            sent.end());

        instance->releaseResources();
        instance->setPlayHead (nullptr);
        return sent;
    }

    /** The sample positions of each distinct message, in order. */
    static std::map<std::tuple<int, int, int>, std::vector<int64_t>> byMessage (const std::vector<SentNote>& sent)
    {
        std::map<std::tuple<int, int, int>, std::vector<int64_t>> positions;

        for (const auto& m : sent)
            positions[{m.status, m.note, m.velocity}].push_back (m.sample);

        return positions;
    }

    /** Note-ons of the exact run that the rounded run lacks and note-ons that it has in excess, matching each to one
        of the same note and velocity less than a tick away: what a listener hears as lost and doubled hits. */
    static std::string lostAndDoubled (const std::vector<SentNote>& exact, const std::vector<SentNote>& rounded,
                                       const Setting& s)
    {
        const double samplesPerTick = s.rate * 60.0 / (s.bpm * ardourTicksPerBeat);
        auto remaining = byMessage (rounded);
        int lost = 0;
        int matched = 0;

        for (const auto& m : exact)
        {
            if (m.status != 0x99)
                continue;

            auto& candidates = remaining[{m.status, m.note, m.velocity}];
            auto found = std::find_if (candidates.begin(), candidates.end(),
                                       [&] (int64_t sample)
                                       { return std::abs (static_cast<double> (sample - m.sample)) < samplesPerTick; });

            if (found == candidates.end())
            {
                ++lost;
            }
            else
            {
                candidates.erase (found);
                ++matched;
            }
        }

        int doubled = 0;

        for (const auto& [message, samples] : remaining)
            if (std::get<0> (message) == 0x99)
                doubled += static_cast<int> (samples.size());

        std::ostringstream text;
        text << lost << " of " << lost + matched << " note-ons lost, " << doubled << " doubled";
        return text.str();
    }
};

} // namespace

TEST_P (Vst3RoundedPosition, SendsTheNotesOfAnExactHostWithinOneSample)
{
    const auto& c = GetParam();
    const auto exact = perform (c, false);
    const auto rounded = perform (c, true);
    ASSERT_TRUE (exact.has_value() && rounded.has_value()) << PULSEWRIGHT_VST3_PATH;
    ASSERT_GT (exact->size(), 100u);

    // Each distinct message (note-on with its velocity, or note-off of a note) the same number of times, the n-th at
    // most one sample from the exact host's n-th.
    const auto expected = byMessage (*exact);
    const auto played = byMessage (*rounded);
    const auto summary = lostAndDoubled (*exact, *rounded, c.setting);
    ASSERT_EQ (played.size(), expected.size()) << summary;
    int furthest = 0;

    for (const auto& [message, samples] : expected)
    {
        const auto found = played.find (message);
        ASSERT_TRUE (found != played.end()) << summary;
        ASSERT_EQ (found->second.size(), samples.size())
            << "status " << std::get<0> (message) << ", note " << std::get<1> (message) << ": " << summary;

        for (size_t i = 0; i < samples.size(); ++i)
            furthest = std::max (furthest, static_cast<int> (std::abs (found->second[i] - samples[i])));
    }

    EXPECT_LE (furthest, 1) << summary;
}

INSTANTIATE_TEST_SUITE_P (Cases, Vst3RoundedPosition, testing::ValuesIn (roundedHostCases()),
                          [] (const testing::TestParamInfo<RoundedHostCase>& testCase) { return testCase.param.name; });
