#include "PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

// A stop, a jump or a switch of what plays must not leave a receiver holding a note: the first block that sees the
// change ends every generated note still sounding, at its first sample and before anything else, and the groove's own
// note-off of a note so ended does not come a second time. The processor plays its own generated groove at 120 bpm,
// 48 kHz, 256-sample blocks; the change comes between two blocks while notes sound.

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr double tempo = 120.0;
constexpr double blockBeats = blockSize * tempo / (60.0 * rate);

struct Player
{
    Player()
    {
        processor.prepareToPlay (rate, blockSize);
        processor.setPlayHead (&playHead);
        setChoiceIfChanged (processor, ParameterIds::soundKit, soundKitMidiOnly);
        playHead.bpm = tempo;
        playHead.ppq = 0.0;
    }

    ~Player() { processor.setPlayHead (nullptr); }

    /** One block; the host's position moves on by the block while it plays. */
    std::vector<BlockMessage> play (const std::vector<BlockMessage>& input = {})
    {
        auto midi = playBlock (processor, blockSize, input);

        if (playHead.playing && playHead.ppq.has_value())
            playHead.ppq = *playHead.ppq + blockBeats;

        return midi;
    }

    TestPlayHead playHead;
    PulsewrightAudioProcessor processor;
};

struct NoteEndCase
{
    std::string name;
    bool internalTransport = false; ///< the preview plays rather than the host
    bool fullSong = false;
    std::function<void (Player&)> before; ///< a setup of the case's own, when given
    std::function<void (Player&, std::vector<BlockMessage>& input)> change;
};

void PrintTo (const NoteEndCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<NoteEndCase> noteEndCases()
{
    const auto setPlayMode = [] (Player& p, int mode)
    { setChoiceIfChanged (p.processor, ParameterIds::playMode, mode); };

    return {
        {"HostStops", false, false, {}, [] (Player& p, auto&) { p.playHead.playing = false; }},
        {"HostLoopsBack", false, false, {}, [] (Player& p, auto&) { p.playHead.ppq = 0.0; }},
        {"HostRelocatesForward", false, true, {}, [] (Player& p, auto&) { p.playHead.ppq = *p.playHead.ppq + 37.5; }},
        {"HostLosesItsPosition", false, false, {}, [] (Player& p, auto&) { p.playHead.ppq.reset(); }},
        {"SectionTriggerSwitchesTheLoop",
         false,
         false,
         {},
         [] (Player&, auto& input) { input.push_back (noteOn (100, 61, 100, 1)); }},
        // After BUILD SONG the loop is the first section: the trigger plays the same hits from another snapshot.
        {"SectionTriggerOfTheSameHits", false, false, [] (Player& p) { p.processor.newSong(); },
         [] (Player&, auto& input) { input.push_back (noteOn (0, 60, 100, 1)); }},
        {"PlayModeChangesToTheSong", false, false, {}, [=] (Player& p, auto&) { setPlayMode (p, playModeFullSong); }},
        {"PlayModeChangesToThePattern", false, true, {}, [=] (Player& p, auto&) { setPlayMode (p, playModePattern); }},
        {"GeneratePattern", false, false, {}, [] (Player& p, auto&) { p.processor.newPattern (kindChorus); }},
        // Every lane locked: the mutation keeps every hit, so the new snapshot brings the ended notes' note-offs.
        {"MutateWithEveryLaneLocked", false, false,
         [] (Player& p)
         {
             for (int lane = 0; lane < numDrumLanes; ++lane)
                 p.processor.setLaneLocked (lane, true);
         },
         [] (Player& p, auto&) { p.processor.mutateCurrentPattern(); }},
        {"BuildSongWhileTheSongPlays", false, true, {}, [] (Player& p, auto&) { p.processor.newSong(); }},
        // A restore of the state just saved publishes the same song anew.
        {"RestoreWhileTheSongPlays",
         false,
         true,
         {},
         [] (Player& p, auto&)
         {
             juce::MemoryBlock state;
             p.processor.getStateInformation (state);
             p.processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
         }},
        {"StopPreview", true, false, {}, [] (Player& p, auto&) { p.processor.stopTransport(); }},
        {"PreviewRestarted", true, true, {}, [] (Player& p, auto&) { p.processor.startTransport(); }},
        {"PreviewTakesOverFromTheHost", false, false, {}, [] (Player& p, auto&) { p.processor.startTransport(); }},
    };
}

/** Generated notes by note number that have had a note-on and no note-off yet. */
using Sounding = std::map<int, int>;

/** Follows a block's messages; counts note-offs that end no note. */
int follow (Sounding& sounding, const std::vector<BlockMessage>& midi)
{
    int unmatched = 0;

    for (const auto& m : midi)
    {
        if (m.status == 0x99 && m.velocity > 0)
            ++sounding[m.note];
        else if (m.status == 0x89 && sounding[m.note]-- <= 0)
            ++unmatched, ++sounding[m.note];
    }

    return unmatched;
}

std::vector<BlockMessage> endingNoteOffs (const Sounding& sounding)
{
    std::vector<BlockMessage> offs;

    for (const auto& [note, count] : sounding)
        for (int i = 0; i < count; ++i)
            offs.push_back (noteOff (0, note));

    return offs;
}

int total (const Sounding& sounding)
{
    int n = 0;

    for (const auto& [note, count] : sounding)
        n += count;

    return n;
}

class NotesEnd : public testing::TestWithParam<NoteEndCase>
{
};

TEST_P (NotesEnd, AtTheFirstSampleOfTheBlockThatSeesTheChangeAndEachOnce)
{
    const auto& c = GetParam();
    Player player;
    setChoiceIfChanged (player.processor, ParameterIds::playMode, c.fullSong ? playModeFullSong : playModePattern);

    if (c.before)
        c.before (player);

    if (c.internalTransport)
    {
        player.playHead.playing = false;
        player.processor.startTransport();
    }

    // The first block may end notes that began before the host's start (a host starting mid-note): those are kept.
    Sounding sounding;
    follow (sounding, player.play());
    int unmatched = 0;
    int block = 1;

    // Until well into the groove, and then on to a block that ends with notes sounding.
    for (; block < 40 || total (sounding) == 0; ++block)
    {
        ASSERT_LT (block, 4000) << "no note sounds at a block's end";
        unmatched += follow (sounding, player.play());
    }

    std::vector<BlockMessage> input;
    c.change (player, input);
    const auto ended = endingNoteOffs (sounding);
    const auto changed = player.play (input);

    ASSERT_FALSE (ended.empty());
    ASSERT_GE (changed.size(), ended.size());
    EXPECT_EQ (
        std::vector<BlockMessage> (changed.begin(), changed.begin() + static_cast<std::ptrdiff_t> (ended.size())),
        ended);
    unmatched += follow (sounding, changed);

    // Half a second on, then everything stops: the stop ends whatever still sounds, and then nothing sounds.
    for (int i = 0; i < 100; ++i)
        unmatched += follow (sounding, player.play());

    player.processor.stopTransport();
    player.playHead.playing = false;
    const auto stopped = player.play();
    EXPECT_EQ (stopped, endingNoteOffs (sounding));
    unmatched += follow (sounding, stopped);

    EXPECT_EQ (unmatched, 0) << "note-offs sent twice";
    EXPECT_EQ (total (sounding), 0);
    EXPECT_TRUE (player.play().empty());
}

INSTANTIATE_TEST_SUITE_P (Cases, NotesEnd, testing::ValuesIn (noteEndCases()),
                          [] (const testing::TestParamInfo<NoteEndCase>& testCase) { return testCase.param.name; });
} // namespace
