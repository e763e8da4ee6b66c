/*
 * These tests check what the processor shows hosts: the parameter list with its ranges, defaults
 * and texts, how percentages are written and read, and how the reader helpers clamp raw values and
 * turn choices into bars. They also check that randomizeParameters moves only the eight shaping
 * controls, repeats for the same seed and reports each move to the host. Each test compares
 * against the expectedParameters table, and the randomize tests walk shapingControls in the same
 * order as that table.
 */
#include "ExpectedParameters.h"
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The order matters: the tests compare entry i with expectedParameters[i + 1] and expect host
// parameter indices 1 to 8, so the table must list these controls in this order right after its
// first entry.
const char* const shapingControls[] = {"density",   "energy",       "syncopation", "swing",
                                       "variation", "experimental", "timing",      "velocity"};

// Turns the stored 0..1 value back into the plain range, so a choice reads as its index (4.0 for
// the fifth genre) and a percent as a fraction. The identifier must be in the tree.
float valueOf (PulsewrightAudioProcessor& processor, const char* identifier)
{
    auto* parameter = processor.parameters.getParameter (identifier);
    return parameter->convertFrom0to1 (parameter->getValue());
}
} // namespace

TEST (ParameterLayout, HostsSeeTheEighteenParametersInOrderWithTheirRangesDefaultsAndTexts)
{
    PulsewrightAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Stops the test on a count mismatch so that the loop below never indexes past either list.
    ASSERT_EQ (parameters.size(), static_cast<int> (expectedParameters.size()));

    for (size_t index = 0; index < expectedParameters.size(); ++index)
    {
        const auto& expected = expectedParameters[index];
        SCOPED_TRACE (expected.identifier);
        // A parameter that is not ranged ends the test here, before the calls below would
        // dereference null.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[static_cast<int> (index)]);
        ASSERT_NE (ranged, nullptr);

        EXPECT_EQ (ranged->getParameterID(), expected.identifier);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getName (100), expected.name);
        // The default is kept normalised; converting it gives an index for a choice and a fraction
        // for a percent, matching how the table stores defaultValue for both kinds.
        EXPECT_FLOAT_EQ (ranged->convertFrom0to1 (ranged->getDefaultValue()), expected.defaultValue);
        EXPECT_EQ (ranged->getCurrentValueAsText(), expected.defaultText);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());

        if (!expected.isChoice())
        {
            auto* percent = dynamic_cast<juce::AudioParameterFloat*> (ranged);
            ASSERT_NE (percent, nullptr);
            EXPECT_EQ (percent->range.start, 0.0f);
            EXPECT_EQ (percent->range.end, 1.0f);
            // A 0.001 interval gives a 1001-point grid, which the randomize tests below rely on.
            EXPECT_EQ (percent->range.interval, 0.001f);
            EXPECT_EQ (percent->range.skew, 1.0f);
            EXPECT_FALSE (percent->range.symmetricSkew);
            EXPECT_EQ (percent->getLabel(), "%");
            EXPECT_FLOAT_EQ (percent->get(), expected.defaultValue);
        }
        else
        {
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged);
            ASSERT_NE (choice, nullptr);
            EXPECT_EQ (choice->choices.size(), static_cast<int> (expected.items.size()));

            for (size_t item = 0; item < expected.items.size(); ++item)
                EXPECT_EQ (choice->choices[static_cast<int> (item)], expected.items[item]);

            EXPECT_EQ (choice->getLabel(), "");
            // The table keeps every default as a float, so the choice index is widened before the
            // compare.
            EXPECT_EQ (static_cast<float> (choice->getIndex()), expected.defaultValue);
        }
    }
}

TEST (ParameterLayout, PercentParametersShowWholePercentagesAndReadTextAsPercent)
{
    PulsewrightAudioProcessor processor;
    auto* density = processor.parameters.getParameter ("density");

    // The range is 0..1, so the normalised value from getValueForText equals the plain one: "25"
    // gives 0.25.
    EXPECT_EQ (density->getCurrentValueAsText(), "48");
    EXPECT_EQ (density->getValueForText ("25"), 0.25f);
    EXPECT_EQ (processor.parameters.getParameter ("genre")->getCurrentValueAsText(), "Boom Bap");
}

// Both 0.125 and 0.375 are exact in binary, so they are true ties: 12.5 goes down to the even 12
// and 37.5 goes up to 38. Values of 0.4 and 0.6 percent go to 0 and 1.
TEST (PercentText, RoundsToWholeNumbersWithHalvesToTheEvenNeighbour)
{
    const struct
    {
        float value;
        const char* text;
    } cases[] = {{0.48f, "48"},  {1.0f, "100"},   {0.0f, "0"},   {0.125f, "12"},
                 {0.375f, "38"}, {0.999f, "100"}, {0.004f, "0"}, {0.006f, "1"}};

    for (const auto& c : cases)
    {
        EXPECT_EQ (percentToText (c.value, 2), c.text) << c.value;
        EXPECT_EQ (percentToText (c.value, 0), c.text) << "the length limit is ignored";
    }
}

TEST (PercentText, ReadsTheTextAsAPercentage)
{
    EXPECT_EQ (percentFromText ("48"), 0.48f);
    // The number is divided by 100, so "0.5" is half a percent. A trailing " %" is ignored, and
    // text with no number reads as 0.
    EXPECT_EQ (percentFromText ("0.5"), 0.005f);
    EXPECT_EQ (percentFromText ("100"), 1.0f);
    EXPECT_EQ (percentFromText ("48 %"), 0.48f);
    EXPECT_EQ (percentFromText ("abc"), 0.0f);
}

// Raw values are truncated toward zero (2.9 to 2, -0.5 to 0) and clamped: genre, duration and
// pattern length to 0..6, structure to 0..3. NaN, 1e30 and negative infinity land at an end.
TEST (ParameterReaders, ChoiceIndicesTruncateAndClampRawValues)
{
    PulsewrightAudioProcessor processor;

    const struct
    {
        float raw;
        int genre;
        int structure;
    } cases[] = {{2.9f, 2, 2},    {9.0f, 6, 3},
                 {-1.0f, 0, 0},   {-0.5f, 0, 0},
                 {6.999f, 6, 3},  {std::numeric_limits<float>::quiet_NaN(), 0, 0},
                 {1.0e30f, 6, 3}, {-std::numeric_limits<float>::infinity(), 0, 0}};

    for (const auto& c : cases)
    {
        setRawValue (processor, "genre", c.raw);
        setRawValue (processor, "song_structure", c.raw);
        setRawValue (processor, "song_duration", c.raw);
        setRawValue (processor, "pattern_length", c.raw);
        EXPECT_EQ (genreIndex (processor.parameters), c.genre) << c.raw;
        EXPECT_EQ (songStructureIndex (processor.parameters), c.structure) << c.raw;
        EXPECT_EQ (songDurationIndex (processor.parameters), c.genre) << c.raw;
        EXPECT_EQ (patternLengthIndex (processor.parameters), c.genre) << c.raw;
    }
}

// A missing identifier gives 0 from both readers instead of failing; a present one such as density
// reads its plain value.
TEST (ParameterReaders, AnIdentifierTheTreeDoesNotHoldReadsAsZero)
{
    PulsewrightAudioProcessor processor;
    EXPECT_EQ (parameterValue (processor.parameters, "tempo"), 0.0f);
    EXPECT_EQ (choiceIndex (processor.parameters, "tempo", 6), 0);
    EXPECT_FLOAT_EQ (parameterValue (processor.parameters, "density"), 0.48f);
}

TEST (ParameterReaders, PatternLengthItemsMapToBarsWithoutASixBarItem)
{
    const int expectedBars[] = {1, 2, 3, 4, 5, 7, 8};

    // Item 5 gives 7 bars, so an index cannot simply be turned into bars by adding one.
    for (int index = 0; index < 7; ++index)
        EXPECT_EQ (patternBarsForIndex (index), expectedBars[index]);
}

TEST (ParameterReaders, PlayModeIsFullSongFromHalfUp)
{
    EXPECT_FALSE (isFullSongMode (0.0f));
    EXPECT_FALSE (isFullSongMode (0.49f));
    // The threshold itself, 0.5, already counts as full song.
    EXPECT_TRUE (isFullSongMode (0.5f));
    EXPECT_TRUE (isFullSongMode (1.0f));
}

// 180 s at 140 bpm is 420 beats, or 105 bars; the 26 whole four-bar groups give 104 bars.
TEST (ParameterReaders, SongBarsFollowGenreDurationAndTempo)
{
    PulsewrightAudioProcessor processor;
    setParameter (processor, "genre", 1.0f);
    setParameter (processor, "song_duration", 3.0f);
    // 180 s at 140 bpm is 26.25 four-bar groups.
    EXPECT_EQ (songBarsFor (processor.parameters, 140), 104);
    // Trap's average of 165 s at 100 bpm is 17.1875 four-bar groups.
    setParameter (processor, "song_duration", 0.0f);
    // 165 s at 100 bpm is 275 beats, or 68.75 bars; 17 whole groups give 68.
    EXPECT_EQ (songBarsFor (processor.parameters, 100), 68);
}

//==============================================================================
class RandomizeParameters : public testing::Test
{
protected:
    // The loop at 211 reuses one processor, so every case first resets all eight controls to its
    // own start value.
    void setAllControls (float value)
    {
        for (auto* identifier : shapingControls)
            setParameter (processor, identifier, value);
    }

    PulsewrightAudioProcessor processor;
};

// A control steps by its drawn amount unless that would leave 0..1, in which case it goes the
// other way by the same amount. For seed 7 from 0.98, the fifth step of +0.1903 turns back to
// 0.7897, which the grid makes 0.790.
TEST_F (RandomizeParameters, EachControlMovesByItsDrawnStepAndTurnsBackAtTheEnds)
{
    // The values the framework's generator gives for each seed: per control a magnitude 0.05 + 0.15 r, then a sign,
    // the result on the 0.001 grid. The steps are listed with each case.
    const struct
    {
        const char* name;
        uint32_t seed;
        float start;
        float expected[8];
    } cases[] = {
        // Steps -0.0501 -0.1782 -0.1059 -0.1425 +0.1903 -0.1284 -0.1823 -0.1806: the upward one turns back.
        {"from the top every control goes down",
         7,
         0.98f,
         {0.930f, 0.802f, 0.874f, 0.838f, 0.790f, 0.852f, 0.798f, 0.799f}},
        // Steps +0.0659 -0.0524 +0.0564 -0.1768 +0.0915 +0.0946 -0.0735 +0.1680: the downward ones turn back.
        {"from zero every control goes up",
         12345,
         0.0f,
         {0.066f, 0.052f, 0.056f, 0.177f, 0.091f, 0.095f, 0.073f, 0.168f}},
        // Steps +0.0501 +0.0537 -0.1914 -0.1098 +0.0958 +0.0794 +0.1191 -0.1739.
        {"from the middle the drawn sign decides",
         6,
         0.5f,
         {0.550f, 0.554f, 0.309f, 0.390f, 0.596f, 0.579f, 0.619f, 0.326f}},
        // Seeds from 2^31 up are widened with zero high bits, not sign-extended.
        // Steps -0.1175 +0.1139 +0.0860 +0.0811 -0.1592 -0.1431 -0.0898 -0.1869.
        {"seed 2^31", 0x80000000u, 0.5f, {0.382f, 0.614f, 0.586f, 0.581f, 0.341f, 0.357f, 0.410f, 0.313f}},
        // Steps +0.1850 +0.1969 +0.1529 -0.0658 +0.0949 -0.1521 +0.0767 -0.0837.
        {"seed 2^32 - 1", 0xFFFFFFFFu, 0.5f, {0.685f, 0.697f, 0.653f, 0.434f, 0.595f, 0.348f, 0.577f, 0.416f}},
    };

    for (const auto& c : cases)
    {
        setAllControls (c.start);
        randomizeParameters (processor.parameters, c.seed);

        // The results lie on the 0.001 grid but are floats, so a tiny tolerance is used in place
        // of exact equality.
        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR (valueOf (processor, shapingControls[i]), c.expected[i], 1.0e-6f)
                << c.name << ": " << shapingControls[i];
    }
}

TEST_F (RandomizeParameters, TheSameSeedFromTheSameValuesGivesTheSameValues)
{
    randomizeParameters (processor.parameters, 99);
    std::vector<float> first;

    for (auto* identifier : shapingControls)
        first.push_back (valueOf (processor, identifier));

    // A fresh processor starts from the same defaults as the fixture's, so seed 99 must reproduce
    // the first values exactly.
    PulsewrightAudioProcessor other;
    randomizeParameters (other.parameters, 99);

    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ (valueOf (other, shapingControls[i]), first[i]);
        // Step sizes run from 0.05 to 0.20, and the 0.0005 of slack on each bound allows for
        // snapping to the grid.
        EXPECT_GE (std::abs (first[i] - expectedParameters[i + 1].defaultValue), 0.0495f) << "every control moves";
        EXPECT_LE (std::abs (first[i] - expectedParameters[i + 1].defaultValue), 0.2005f);
    }
}

TEST_F (RandomizeParameters, LeavesGenreChoicesAndLaneProbabilitiesAlone)
{
    setParameter (processor, "genre", 4.0f);
    setParameter (processor, "sound_kit", 2.0f);
    setParameter (processor, "hats_probability", 0.3f);

    // Twenty seeds in a row give every chance to touch a non-shaping parameter; all of them must
    // keep their set or default values.
    for (uint32_t seed = 1; seed <= 20; ++seed)
        randomizeParameters (processor.parameters, seed);

    EXPECT_EQ (valueOf (processor, "genre"), 4.0f);
    EXPECT_EQ (valueOf (processor, "play_mode"), 0.0f);
    EXPECT_EQ (valueOf (processor, "pattern_length"), 1.0f);
    EXPECT_EQ (valueOf (processor, "song_duration"), 0.0f);
    EXPECT_EQ (valueOf (processor, "song_structure"), 0.0f);
    EXPECT_EQ (valueOf (processor, "sound_kit"), 2.0f);
    EXPECT_EQ (valueOf (processor, "kick_probability"), 1.0f);
    EXPECT_EQ (valueOf (processor, "snare_probability"), 1.0f);
    // 0.3 is not exactly on the 0.001 grid as a float, so only this value is checked with a
    // tolerance.
    EXPECT_NEAR (valueOf (processor, "hats_probability"), 0.3f, 1.0e-6f);
    EXPECT_EQ (valueOf (processor, "percussion_probability"), 1.0f);
}

TEST_F (RandomizeParameters, NotifiesTheHostWithinAGesturePerControl)
{
    struct Recorder : juce::AudioProcessorListener
    {
        // Only parameter events are recorded; general change notices are ignored by the empty
        // override.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            events.push_back ("change " + std::to_string (index));
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
        {
            events.push_back ("begin " + std::to_string (index));
        }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
        {
            events.push_back ("end " + std::to_string (index));
        }
        std::vector<std::string> events;
    } recorder;

    processor.addListener (&recorder);
    randomizeParameters (processor.parameters, 3);
    processor.removeListener (&recorder);

    std::vector<std::string> expected;

    // Each control must move (steps are at least 0.05), so each gets exactly one begin, change and
    // end. The gestures do not overlap, and index 0 is never touched.
    for (int index = 1; index <= 8; ++index)
        for (auto* what : {"begin ", "change ", "end "})
            expected.push_back (what + std::to_string (index));

    EXPECT_EQ (recorder.events, expected);
}
