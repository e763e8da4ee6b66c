/*
 * Runs the drum processor one block at a time and checks the MIDI, state and audio each block
 * leaves. blockCases builds one BlockCase per scenario: a host, an internal transport, input MIDI
 * and the expected outcome. PreparedProcessor loads the test's fixed loop, song and sections into
 * a processor and applies that setup. runBlock then plays one pre-soiled buffer through it. The
 * parameterised tests compare the result with the case and check float against double blocks; the
 * tests after them chain blocks on one processor.
 */
#include "PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

// Blocks driven one at a time with a play head of the test's own, at testRate: at 60 bpm one beat is exactly 1024
// samples, so every beat position below is exact in binary and each sample position can be read off by hand.

namespace
{
// Two beats: a kick, a hat written with an out-of-range note and velocity, and a snare whose note-off lies past the
// loop's end.
std::vector<NoteEvent> loopEvents()
{
    // At 1024 samples per beat the kick sounds at 0 and ends at 256, the hat at 512 and ends at
    // 640, and the snare at 1792. The snare's note-off at 2.25 beats wraps into the next
    // repetition at 0.25, sample 256. The expected blocks show the hat as note 42 at velocity 127.
    return {{0.0, 0.25, 36, 100, laneKick}, {0.5, 0.125, 170, 130, laneHats}, {1.75, 0.5, 38, 90, laneSnare}};
}

// One repetition is 2048 samples at 60 bpm.
constexpr double loopLength = 2.0;

// Four beats; the snare's note-off at 4.5 lies past the song's end.
std::vector<NoteEvent> songEvents()
{
    // The kick ends at 256; the snare starts at 3.5 beats and the hat at 3.75, so a block from
    // beat 3.0 sees them at 512 and 768.
    return {{0.0, 0.25, 36, 110, laneKick}, {3.5, 1.0, 38, 95, laneSnare}, {3.75, 0.125, 42, 70, laneHats}};
}

constexpr double songLength = 4.0;

// Selects how PreparedProcessor spoils the loop: no events at all, or the usual events with a
// length of zero.
enum class Contents
{
    regular,
    emptyPattern,
    zeroLengthPattern
};

// The defaults describe a host playing at ppq 0 and 60 bpm, in pattern mode on the Studio kit,
// over a 1024-sample block. That block plays exactly the loop's first beat.
struct BlockCase
{
    std::string name;

    // The host.
    bool hostAnswers = true;
    bool hostPlaying = true;
    // std::nullopt stands for a host that reports no position.
    std::optional<double> ppq = 0.0;
    std::optional<double> hostTempo = 60.0;
    // Stored into processor.hostBpm before the block; a value of 0.0 makes the block fall back to
    // the tempo already in use.
    double hostBpmBefore = 60.0;

    // The internal transport.
    bool transportRunning = false;
    double transportStart = 0.0;

    // With the transport running this is the transport's own flag; otherwise it sets the play mode
    // parameter to Full Song.
    bool fullSong = false;
    int kit = soundKitStudio;
    Contents contents = Contents::regular;
    int numSamples = 1024;
    std::vector<BlockMessage> input;

    std::vector<BlockMessage> expected;
    // -1 means no section is triggered once the block has run.
    int sectionAfter = -1;
    double hostBpmAfter = 60.0;
    int currentBpmAfter = 60;
    bool transportRunningAfter = false;
    // Checked only when the case started the transport.
    double transportBeatsAfter = 0.0;

    // Each setter returns *this so that calls chain, as in the internal-transport cases.
    BlockCase& host (std::optional<double> position, std::optional<double> tempo)
    {
        ppq = position;
        hostTempo = tempo;
        return *this;
    }

    BlockCase& transport (double start, bool song = false)
    {
        transportRunning = true;
        transportStart = start;
        fullSong = song;
        return *this;
    }

    BlockCase& transportAfter (bool running, double beats)
    {
        transportRunningAfter = running;
        transportBeatsAfter = beats;
        return *this;
    }
};

// Lets gtest print a failing case by its name rather than by its bytes.
void PrintTo (const BlockCase& c, std::ostream* os)
{
    *os << c.name;
}

BlockCase named (std::string name, int numSamples = 1024)
{
    BlockCase c;
    c.name = std::move (name);
    c.numSamples = numSamples;
    return c;
}

std::vector<BlockCase> blockCases()
{
    std::vector<BlockCase> cases;

    {
        // The default host plays beat 0 to 1 of the loop.
        auto c = named ("HostLoopsThePatternFromPpqZero");
        // The previous repetition's snare ends inside the block and goes before the kick's note-off at 256.
        c.expected = {noteOn (0, 36, 100), noteOff (256, 38), noteOff (256, 36), noteOn (512, 42, 127),
                      noteOff (640, 42)};
        cases.push_back (c);
    }
    {
        auto c = named ("PreRollBeforePpqZeroPlaysTheRepetitionBeforeIt");
        // The block spans ppq -1 to 0, which is 1.0 to 2.0 of the loop. The snare at 1.75 lands at
        // 768; the kick at 2.0 is the block's end and belongs to the next block.
        c.host (-1.0, 60.0);
        c.expected = {noteOn (768, 38, 90)};
        cases.push_back (c);
    }
    {
        auto c = named ("BlockAcrossTheLoopEndCarriesEachRepetitionOnce");
        // The block spans beats 1.5 to 2.5. The snare is at 1.75 (256) and the next kick at 2.0
        // (512); both note-offs fall at 2.25 (768). The hat at 2.5 lies at the block's end and is
        // left out.
        c.host (1.5, 60.0);
        c.expected = {noteOn (256, 38, 90), noteOn (512, 36, 100), noteOff (768, 38), noteOff (768, 36)};
        cases.push_back (c);
    }
    {
        // 512 samples cover beats 0 to 0.5, so the hat at 0.5 falls on sample 512, the end, and is
        // not sent.
        auto c = named ("HitAtTheBlockStartIsInAndAtTheBlockEndIsOut", 512);
        c.expected = {noteOn (0, 36, 100), noteOff (256, 38), noteOff (256, 36)};
        cases.push_back (c);
    }
    {
        auto c = named ("EmptyBlockEmitsNothing", 0);
        cases.push_back (c);
    }
    {
        // Without a position the input passes through untouched, and hostBpm stays 60 although the
        // host reports 120.
        auto c = named ("HostWithoutPpqOnlyRendersAndKeepsItsTempo");
        c.host (std::nullopt, 120.0);
        c.input = {noteOn (100, 50, 90, 1)};
        c.expected = c.input;
        cases.push_back (c);
    }
    {
        auto c = named ("StoppedHostOnlyRenders");
        c.hostPlaying = false;
        c.host (0.0, 120.0);
        cases.push_back (c);
    }
    {
        // The trigger note 61 is taken out and selects section 1; note 50 passes through.
        auto c = named ("WithoutPlayHeadIncomingNotesSoundAndTriggersAreKept");
        c.hostAnswers = false;
        c.input = {noteOn (50, 61, 100, 1), noteOn (100, 50, 90, 1)};
        c.expected = {noteOn (100, 50, 90, 1)};
        c.sectionAfter = 1;
        cases.push_back (c);
    }
    {
        // The 1024-sample block is a third of a beat here. currentBpm stays at the genre's 90
        // while hostBpm takes the host's 20.
        auto c = named ("HostAt20BpmIsFollowedAndStoredButNotUsedForSongLength");
        c.host (0.0, 20.0);
        // 3072 samples per beat.
        c.expected = {noteOn (0, 36, 100), noteOff (768, 38), noteOff (768, 36)};
        c.hostBpmAfter = 20.0;
        c.currentBpmAfter = 90;
        cases.push_back (c);
    }
    {
        // With 0.0 stored and no host tempo, the genre's 90 bpm is used and then stored.
        auto c = named ("HostWithoutTempoPlaysAndStoresTheCurrentTempo");
        c.host (0.0, std::nullopt);
        c.hostBpmBefore = 0.0;
        // The genre's 90 bpm: 2048 / 3 samples per beat, positions truncated.
        c.expected = {noteOn (0, 36, 100), noteOff (170, 38), noteOff (170, 36), noteOn (341, 42, 127),
                      noteOff (426, 42)};
        c.hostBpmAfter = 90.0;
        c.currentBpmAfter = 90;
        cases.push_back (c);
    }
    {
        auto c = named ("InternalTransportIgnoresThePlayingHost");
        // The host plays at 1.5 and 120 bpm, yet the block plays from the transport's 0 at the
        // stored 60 bpm. It advances the transport by one beat and leaves hostBpm at 60.
        c.host (1.5, 120.0).transport (0.0).transportAfter (true, 1.0);
        c.expected = {noteOn (0, 36, 100), noteOff (256, 38), noteOff (256, 36), noteOn (512, 42, 127),
                      noteOff (640, 42)};
        cases.push_back (c);
    }
    {
        auto c = named ("InternalTransportAcrossTheLoopEndWrapsItsPosition");
        c.hostPlaying = false;
        // 1.5 plus one beat is 2.5, which wraps to 0.5 of the two-beat loop.
        c.transport (1.5).transportAfter (true, 0.5);
        c.expected = {noteOn (256, 38, 90), noteOn (512, 36, 100), noteOff (768, 38), noteOff (768, 36)};
        cases.push_back (c);
    }
    {
        auto c = named ("EmptyBlockOnInternalTransportWrapsItsPosition", 0);
        c.hostPlaying = false;
        // Even a block of zero samples folds a position past the loop's end back: 2.5 becomes 0.5.
        c.transport (2.5).transportAfter (true, 0.5);
        cases.push_back (c);
    }
    {
        auto c = named ("FullSongOnTransportAdvancesBeforeTheEnd");
        c.hostPlaying = false;
        // A transport in song mode plays the song's kick at velocity 110, not the loop's.
        c.transport (0.0, true).transportAfter (true, 1.0);
        c.expected = {noteOn (0, 36, 110), noteOff (256, 36)};
        cases.push_back (c);
    }
    {
        auto c = named ("FullSongOnTransportStopsInTheBlockReachingTheEnd");
        c.hostPlaying = false;
        // The block spans beats 3.0 to 4.0: the snare at 512, the hat at 768 and its note-off at
        // 3.875 (896). Reaching beat 4.0 stops the transport and resets it to 0.
        c.transport (3.0, true).transportAfter (false, 0.0);
        // The snare's note-off at 4.5 lies beyond this block and is never sent.
        c.expected = {noteOn (512, 38, 95), noteOn (768, 42, 70), noteOff (896, 42)};
        cases.push_back (c);
    }
    {
        // 2048 samples span beats 3.0 to 5.0, so the snare's note-off at 4.5 falls inside, at
        // sample 1536.
        auto c = named ("FullSongLastBlockSendsNoteOffsPastTheSongInsideIt", 2048);
        c.hostPlaying = false;
        c.transport (3.0, true).transportAfter (false, 0.0);
        c.expected = {noteOn (512, 38, 95), noteOn (768, 42, 70), noteOff (896, 42), noteOff (1536, 38)};
        cases.push_back (c);
    }
    {
        auto c = named ("FullSongOnHostPlaysNothingPastTheSongEnd");
        // With no transport this sets the play mode to Full Song; ppq 5.0 lies past the four-beat
        // song.
        c.fullSong = true;
        c.host (5.0, 60.0);
        cases.push_back (c);
    }
    {
        // Note 62 on channel 3 comes first and note 60 on channel 1 last, so section 0 wins.
        // Section 0's hit at 0.25 sounds at 256 and ends at 0.5 (512); neither trigger is sent on.
        auto c = named ("TwoTriggersInOneBlockTheLastWinsAndBothAreRemoved");
        c.input = {noteOn (10, 62, 100, 3), noteOn (100, 60, 100, 1)};
        c.expected = {noteOn (256, 45, 80), noteOff (512, 45)};
        c.sectionAfter = 0;
        cases.push_back (c);
    }
    {
        // Note 67 selects section 7, whose hit at 0.5 sounds at 512 and ends at 0.75 (768).
        auto c = named ("HighestTriggerNoteSelectsTheEighthSection");
        c.input = {noteOn (0, 67, 100, 2)};
        c.expected = {noteOn (512, 47, 70), noteOff (768, 47)};
        c.sectionAfter = 7;
        cases.push_back (c);
    }
    {
        // Notes 59 and 68 sit just outside the trigger notes 60 to 67, so they pass through and
        // merge by sample position with the loop's events.
        auto c = named ("NotesJustOutsideTheTriggerRangePassThrough");
        c.input = {noteOn (3, 59, 100, 1), noteOn (4, 68, 100, 1)};
        c.expected = {noteOn (0, 36, 100), noteOn (3, 59, 100, 1), noteOn (4, 68, 100, 1), noteOff (256, 38),
                      noteOff (256, 36),   noteOn (512, 42, 127),  noteOff (640, 42)};
        cases.push_back (c);
    }
    {
        // The block spans beats 0.5 to 1.0: the hat at 0 and its note-off at 128. The silent
        // note-on, the note-off and the controller message (status 0xb0) all pass through in
        // sample order.
        auto c = named ("SilentNoteOnsAndNoteOffsOfTriggerNotesPassThrough", 512);
        c.host (0.5, 60.0);
        c.input = {noteOn (5, 64, 0, 1), noteOff (6, 64, 1), {7, 0xb0, 7, 100}};
        c.expected = {
            noteOn (0, 42, 127), noteOn (5, 64, 0, 1), noteOff (6, 64, 1), {7, 0xb0, 7, 100}, noteOff (128, 42)};
        cases.push_back (c);
    }
    {
        // Sections 1 to 6 are replaced by nullptr in PreparedProcessor. Note 65 is still stored as
        // section 5, but nothing plays and the transport stays at 0.5.
        auto c = named ("TriggerOfAMissingSectionPlaysNothingAndHoldsTheTransport");
        c.hostPlaying = false;
        c.transport (0.5).transportAfter (true, 0.5);
        c.input = {noteOn (0, 65, 100, 1)};
        c.sectionAfter = 5;
        cases.push_back (c);
    }
    {
        // Note 60 at velocity 1 on channel 16 still sets section 0, yet the full-song transport
        // keeps playing the song.
        auto c = named ("FullSongIgnoresTheTriggeredSection");
        c.hostPlaying = false;
        c.transport (0.0, true).transportAfter (true, 1.0);
        c.input = {noteOn (0, 60, 1, 16)};
        c.expected = {noteOn (0, 36, 110), noteOff (256, 36)};
        c.sectionAfter = 0;
        cases.push_back (c);
    }
    {
        // The transport keeps its 0.5 when the pattern has no events.
        auto c = named ("EmptyPatternWritesNothingAndHoldsTheTransport");
        c.hostPlaying = false;
        c.contents = Contents::emptyPattern;
        c.transport (0.5).transportAfter (true, 0.5);
        cases.push_back (c);
    }
    {
        // The same holds for a pattern of length zero.
        auto c = named ("ZeroLengthPatternWritesNothingAndHoldsTheTransport");
        c.hostPlaying = false;
        c.contents = Contents::zeroLengthPattern;
        c.transport (0.5).transportAfter (true, 0.5);
        cases.push_back (c);
    }
    {
        // At the range's top, 61.44 samples per beat: the kick at 0, the two note-offs at 0.25 and the hat at 0.5.
        auto c = named ("HostAtTheHighestTempoIsFollowed", 31);
        // The 31-sample block covers just over half a beat, so the hat at 0.5 lands at sample 30.
        c.host (0.0, PulsewrightAudioProcessor::highestHostTempo);
        c.expected = {noteOn (0, 36, 100), noteOff (15, 38), noteOff (15, 36), noteOn (30, 42, 127)};
        c.hostBpmAfter = PulsewrightAudioProcessor::highestHostTempo;
        c.currentBpmAfter = 90;
        cases.push_back (c);
    }
    {
        auto c = named ("HostAtTheLowestTempoIsFollowed");
        // At this tempo the kick's note-off and every later event lie past the 1024-sample block.
        c.host (0.0, PulsewrightAudioProcessor::lowestHostTempo);
        c.expected = {noteOn (0, 36, 100)};
        c.hostBpmAfter = PulsewrightAudioProcessor::lowestHostTempo;
        c.currentBpmAfter = 90;
        cases.push_back (c);
    }

    // A tempo outside the range counts as none: the block plays at the tempo in use and stores it.
    const std::pair<const char*, double> unusableTempi[] = {
        {"JustAbove", std::nextafter (PulsewrightAudioProcessor::highestHostTempo, 2000.0)},
        {"FortyMillion", 4.0e7},
        {"JustBelow", std::nextafter (PulsewrightAudioProcessor::lowestHostTempo, 0.0)},
        {"Zero", 0.0},
        {"Negative", -120.0},
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
        {"Infinite", std::numeric_limits<double>::infinity()},
    };

    // Each such tempo yields the default 60 bpm block, with hostBpm left at 60.
    for (const auto& [name, tempo] : unusableTempi)
    {
        auto c = named (std::string ("HostTempo") + name + "CountsAsNone");
        c.host (0.0, tempo);
        c.expected = {noteOn (0, 36, 100), noteOff (256, 38), noteOff (256, 36), noteOn (512, 42, 127),
                      noteOff (640, 42)};
        cases.push_back (c);
    }

    {
        // The MIDI is the same as on the Studio kit; the audio check then expects silence.
        auto c = named ("MidiOnlyStillWritesTheMidi");
        c.kit = soundKitMidiOnly;
        c.expected = {noteOn (0, 36, 100), noteOff (256, 38), noteOff (256, 36), noteOn (512, 42, 127),
                      noteOff (640, 42)};
        cases.push_back (c);
    }

    return cases;
}

/** A processor playing the test's own pattern, song and sections, with the case's host and transport. */
struct PreparedProcessor
{
    // Prepares for 2048-sample blocks, the largest any case plays.
    explicit PreparedProcessor (const BlockCase& c)
    {
        processor.prepareToPlay (testRate, 2048);
        processor.setPlayHead (&playHead);

        std::vector<NoteEvent> pattern = loopEvents();
        double patternLength = loopLength;

        // The empty case keeps the loop's length but drops its events; the zero-length case keeps
        // the events.
        if (c.contents == Contents::emptyPattern)
            pattern.clear();
        else if (c.contents == Contents::zeroLengthPattern)
            patternLength = 0.0;

        publish (processor, processor.patternPlayback, pattern, patternLength);
        publish (processor, processor.songPlayback, songEvents(), songLength);
        // Section 0 is one beat long with one hit at 0.25; section 7 has one hit at 0.5.
        publish (processor, processor.sectionPlayback[0], {{0.25, 0.25, 45, 80, lanePerc}}, 1.0);
        publish (processor, processor.sectionPlayback[7], {{0.5, 0.25, 47, 70, lanePerc}}, 1.0);

        // Sections 1 to 6 hold no playback, so their triggers select nothing to play.
        for (size_t i = 1; i < 7; ++i)
            processor.replacePlayback (processor.sectionPlayback[i], nullptr);

        // A running transport carries its own full-song flag, so the parameter is set to Full Song
        // only for host playback.
        setChoiceIfChanged (processor, ParameterIds::playMode,
                            c.fullSong && !c.transportRunning ? playModeFullSong : playModePattern);
        setChoiceIfChanged (processor, ParameterIds::soundKit, c.kit);
        processor.hostBpm.store (c.hostBpmBefore);

        playHead.answers = c.hostAnswers;
        playHead.playing = c.hostPlaying;
        playHead.ppq = c.ppq;
        playHead.bpm = c.hostTempo;

        // The flag is stored last, with release, so a block that reads it with acquire also sees
        // the mode and position stored before it.
        if (c.transportRunning)
        {
            processor.transportFullSong.store (c.fullSong);
            processor.transportBeats.store (c.transportStart);
            processor.transportPlaying.store (true, std::memory_order_release);
        }
    }

    // Detaches the play head before either member is destroyed.
    ~PreparedProcessor() { processor.setPlayHead (nullptr); }

    TestPlayHead playHead;
    PulsewrightAudioProcessor processor;
};

template<typename SampleType> struct BlockResult
{
    std::vector<BlockMessage> midi;
    juce::AudioBuffer<SampleType> audio;
};

template<typename SampleType>
BlockResult<SampleType> runBlock (PulsewrightAudioProcessor& processor, const BlockCase& c)
{
    // Three channels filled with a stale value: the block must clear them all, the preview writes only two.
    BlockResult<SampleType> result;
    // Three channels filled with 0.25, so any sample the block fails to overwrite shows up in the
    // checks.
    result.audio.setSize (3, c.numSamples);

    for (int channel = 0; channel < 3; ++channel)
        juce::FloatVectorOperations::fill (result.audio.getWritePointer (channel), SampleType (0.25), c.numSamples);

    result.midi = playBlock (processor, result.audio, c.input);
    return result;
}

// A note-on of velocity 0 counts as a note-off and starts no voice.
bool startsAVoice (const std::vector<BlockMessage>& midi)
{
    for (const auto& m : midi)
        if ((m.status & 0xf0) == 0x90 && m.velocity > 0)
            return true;

    return false;
}

class PlaybackBlock : public testing::TestWithParam<BlockCase>
{
};

TEST_P (PlaybackBlock, EmitsTheExpectedMidiAndState)
{
    const auto& c = GetParam();

    PreparedProcessor prepared (c);
    auto& processor = prepared.processor;
    const auto result = runBlock<float> (processor, c);

    EXPECT_EQ (result.midi, c.expected);
    // The checks cover the section choice, both tempos, the transport flag and the position, in
    // that order.
    EXPECT_EQ (processor.triggeredSection.load(), c.sectionAfter);
    EXPECT_EQ (processor.hostBpm.load(), c.hostBpmAfter);
    EXPECT_EQ (processor.currentBpm(), c.currentBpmAfter);
    EXPECT_EQ (processor.transportPlaying.load(), c.transportRunningAfter);

    if (c.transportRunning)
    {
        EXPECT_EQ (processor.transportBeats.load(), c.transportBeatsAfter);
    }

    // The audio: cleared, then the preview of every note-on now in the MIDI, unless the kit is "MIDI Only".
    const bool audible = c.kit != soundKitMidiOnly && startsAVoice (c.expected);
    float peak = 0.0f;

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < c.numSamples; ++i)
        {
            const float sample = result.audio.getSample (channel, i);
            // ASSERT stops at the first bad sample, so one fault does not flood the log.
            ASSERT_TRUE (std::isfinite (sample));
            ASSERT_LE (std::abs (sample), 1.0f);
            peak = std::max (peak, std::abs (sample));
        }
    }

    // Silence is required exactly when no voice may start, and sound exactly when one may.
    EXPECT_EQ (peak > 0.0f, audible) << "peak " << peak;

    // The third channel must be cleared to exactly zero, since the preview writes only two.
    for (int i = 0; i < c.numSamples; ++i)
        ASSERT_EQ (result.audio.getSample (2, i), 0.0f) << "sample " << i;
}

TEST_P (PlaybackBlock, DoubleBlockMatchesTheFloatBlock)
{
    const auto& c = GetParam();

    // Two processors, because a block changes the transport and voices it leaves behind.
    PreparedProcessor forFloat (c);
    PreparedProcessor forDouble (c);
    const auto single = runBlock<float> (forFloat.processor, c);
    const auto twice = runBlock<double> (forDouble.processor, c);

    EXPECT_EQ (twice.midi, single.midi);
    EXPECT_EQ (forDouble.processor.transportBeats.load(), forFloat.processor.transportBeats.load());

    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < c.numSamples; ++i)
            ASSERT_EQ (twice.audio.getSample (channel, i), static_cast<double> (single.audio.getSample (channel, i)))
                << "channel " << channel << ", sample " << i;
}

// The case names become test names, so each must be a valid identifier.
INSTANTIATE_TEST_SUITE_P (Cases, PlaybackBlock, testing::ValuesIn (blockCases()),
                          [] (const testing::TestParamInfo<BlockCase>& testCase) { return testCase.param.name; });

//==============================================================================
// Several blocks in a row.

TEST (PlaybackBlocks, InternalTransportPlaysEveryHitOnceAcrossUnevenBlocks)
{
    // 21 blocks of 300 samples cover 6300 samples, and 300 never divides the 2048-sample loop
    // evenly.
    auto c = named ("", 300);
    c.hostPlaying = false;
    c.transport (0.0);
    PreparedProcessor prepared (c);

    std::vector<BlockMessage> noteOns;

    for (int block = 0; block < 21; ++block)
    {
        const auto result = runBlock<float> (prepared.processor, c);

        for (auto m : result.midi)
        {
            if ((m.status & 0xf0) == 0x90)
            {
                // Shifts each note-on from block-relative to absolute sample positions.
                m.sample += block * 300;
                noteOns.push_back (m);
            }
        }
    }

    // Three full repetitions of 2048 samples and the first hit of the fourth, within 6300 samples.
    std::vector<BlockMessage> expected;

    // The fourth repetition starts at 6144, within 6300; its hat at 6656 lies past the last block.
    for (int loop = 0; loop < 4; ++loop)
    {
        expected.push_back (noteOn (loop * 2048, 36, 100));

        if (loop < 3)
        {
            expected.push_back (noteOn (loop * 2048 + 512, 42, 127));
            expected.push_back (noteOn (loop * 2048 + 1792, 38, 90));
        }
    }

    EXPECT_EQ (noteOns, expected);
}

TEST (PlaybackBlocks, HitAtTheBlockEndOpensTheNextTransportBlock)
{
    // The first block spans beats 0 to 0.5, so the hat at 0.5 belongs to the second.
    auto c = named ("", 512);
    c.hostPlaying = false;
    c.transport (0.0);
    PreparedProcessor prepared (c);

    const auto first = runBlock<float> (prepared.processor, c);
    const auto second = runBlock<float> (prepared.processor, c);

    EXPECT_EQ (first.midi, (std::vector<BlockMessage>{noteOn (0, 36, 100), noteOff (256, 38), noteOff (256, 36)}));
    EXPECT_EQ (second.midi, (std::vector<BlockMessage>{noteOn (0, 42, 127), noteOff (128, 42)}));
}

TEST (PlaybackBlocks, FullSongPreviewStaysStoppedAfterItsEnd)
{
    auto c = named ("");
    c.hostPlaying = false;
    c.transport (0.0, true);
    PreparedProcessor prepared (c);

    int blocksPlayed = 0;

    // The limit of 10 ends the loop even if the transport never stops.
    while (prepared.processor.isTransportPlaying() && blocksPlayed < 10)
    {
        runBlock<float> (prepared.processor, c);
        ++blocksPlayed;
    }

    // Four 1024-sample blocks make the song's four beats; the last one stops the transport and
    // resets it.
    EXPECT_EQ (blocksPlayed, 4);
    EXPECT_EQ (prepared.processor.transportBeats.load(), 0.0);

    // The snare's note-off at 4.5 lay past the last block: the first block after the end sends it, and no more.
    EXPECT_EQ (runBlock<float> (prepared.processor, c).midi, (std::vector<BlockMessage>{noteOff (0, 38)}));
    EXPECT_TRUE (runBlock<float> (prepared.processor, c).midi.empty());
}

TEST (PlaybackBlocks, TriggeredSectionStaysInForceUntilAGenerationClearsIt)
{
    auto c = named ("");
    // Trigger note 60 selects section 0, whose block sounds its hit at 256.
    c.input = {noteOn (0, 60, 100, 1)};
    PreparedProcessor prepared (c);
    auto& processor = prepared.processor;
    const std::vector<BlockMessage> firstSection{noteOn (256, 45, 80), noteOff (512, 45)};
    EXPECT_EQ (runBlock<float> (processor, c).midi, firstSection);

    c.input.clear();
    // With no input the stored section still plays.
    EXPECT_EQ (runBlock<float> (processor, c).midi, firstSection);

    // Generating a new pattern resets the triggered section to -1.
    processor.newPattern (kindVerse);
    EXPECT_EQ (processor.triggeredSection.load(), -1);

    // The test's own loop in place of the generated pattern, so the block can be read off by hand.
    publish (processor, processor.patternPlayback, loopEvents(), loopLength);
    EXPECT_EQ (runBlock<float> (processor, c).midi,
               (std::vector<BlockMessage>{noteOn (0, 36, 100), noteOff (256, 38), noteOff (256, 36),
                                          noteOn (512, 42, 127), noteOff (640, 42)}));
}

TEST (PlaybackBlocks, FreshProcessorPlaysItsFirstPatternOnTheHost)
{
    TestPlayHead playHead;
    PulsewrightAudioProcessor processor;
    // Prepared for 512 samples, yet handed a single 44100-sample block.
    processor.prepareToPlay (44100.0, 512);
    processor.setPlayHead (&playHead);
    playHead.ppq = 0.0;
    playHead.bpm = 90.0;

    juce::AudioBuffer<float> audio (2, 44100);
    juce::MidiBuffer midi;
    processor.processBlock (audio, midi);
    processor.setPlayHead (nullptr);

    // One second at 90 bpm covers the first one and a half beats of the generated Verse.
    const auto pattern = processor.getPatternCopy();
    size_t expectedNoteOns = 0;

    // At 90 bpm one second is 1.5 beats, so the count covers the events that start before then.
    for (const auto& e : pattern.events)
        expectedNoteOns += e.startBeat < 1.5 ? 1 : 0;

    size_t noteOns = 0;

    for (const auto& m : fromMidiBuffer (midi))
        noteOns += m.status == 0x99 ? 1 : 0;

    EXPECT_GT (expectedNoteOns, 0u);
    EXPECT_EQ (noteOns, expectedNoteOns);
    EXPECT_GT (audio.getMagnitude (0, 0, audio.getNumSamples()), 0.0f);
}
} // namespace
