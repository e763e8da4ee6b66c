// The groove a saved state holds: the pattern and the song as the processor writes them, restored as they were, and
// refused whole when they are not such as the engine makes.

#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "SongBuilder.h"

TEST (SavedState, ASaveWritesTheGrooveOfNowNeverTheOneRestoredEarlier)
{
    PulsewrightAudioProcessor source, processor, reopened;
    source.newSong();
    restore (processor, savedState (source));
    // After restoring a block that holds a groove, the parameter tree itself keeps neither
    // element.
    EXPECT_FALSE (processor.parameters.state.getChildWithName ("PATTERN").isValid());
    EXPECT_FALSE (processor.parameters.state.getChildWithName ("SONG").isValid());

    // Changing the groove after the restore checks that the next save writes this fill, not the
    // groove read earlier.
    processor.newFill();
    const auto block = savedState (processor);
    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    // Two more children than the 18 others: the groove's PATTERN and SONG.
    EXPECT_EQ (xml->getNumChildElements(), 18 + 2);

    restore (reopened, block);
    EXPECT_EQ (reopened.currentPattern, processor.currentPattern);
    // The kind must survive the save too, so the fill is told apart from the restored pattern.
    EXPECT_EQ (reopened.currentPattern.kind, kindFill);
    EXPECT_EQ (reopened.song, processor.song);
}

namespace
{
// Each hit is start, length, note, velocity and lane, split by commas, with hits split by
// semicolons. One bar makes 4 beats, so 3.999 is a valid last start. The two hats at 0.5 are
// ordered by note, 42 then 46.
const std::string handMadePattern =
    "<PATTERN name=\"Hand Made\" kind=\"1\" bars=\"1\" seed=\"77\" "
    "events=\"0,0.11,36,100,0;0.5,0.07,42,80,2;0.5,0.07,46,81,2;3.999,0.11,38,127,1\"/>";

// Intro covers bars 0 to 4 and Main bars 4 to 16, ending on the song's 16 bars; Main has no hits.
const std::string handMadeSections =
    "<SECTION name=\"Intro\" startBar=\"0\" kind=\"0\" bars=\"4\" seed=\"1\" patternName=\"Intro\" "
    "events=\"0,0.11,36,90,0\"/>"
    "<SECTION name=\"Main\" startBar=\"4\" kind=\"3\" bars=\"12\" seed=\"2\" patternName=\"Main Pattern\" "
    "events=\"\"/>";

const std::string handMadeSong =
    "<SONG name=\"Hand Song\" bars=\"16\" seed=\"4294967295\">" + handMadeSections + "</SONG>";

juce::MemoryBlock blockWithGroove (const std::string& groove)
{
    // The root carries seedCounter 5, lock1 and genre 3, which the restore test reads back as
    // seedCounter 5, the snare lane locked and genreHouse.
    return blockWithRoot ("seedCounter=\"5\" lock1=\"1\"><PARAM id=\"genre\" value=\"3\"/>" + juce::String (groove) +
                          "</PulsewrightState>");
}

std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    // Only the first occurrence is replaced. When from is absent, a failure is recorded and the
    // text returned as is, so a mistyped case fails instead of testing the untouched groove.
    const auto at = text.find (from);
    EXPECT_NE (at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace (at, from.size(), to);
}
} // namespace

TEST (SavedState, AHandMadeGrooveSuchAsTheEngineMakesIsRestoredAsItIs)
{
    // One block of each version of the groove ever written, each as such a block was saved; each restores with the
    // rules of its own version. The first version's blocks were saved without naming it.
    const struct
    {
        const char* name;
        std::string groove;
    } versions[] = {
        {"saved before the groove had a version", handMadePattern + handMadeSong},
        {"version 1", "<PATTERN version=\"1\" name=\"Hand Made\" kind=\"1\" bars=\"1\" seed=\"77\" "
                      "events=\"0,0.11,36,100,0;0.5,0.07,42,80,2;0.5,0.07,46,81,2;3.999,0.11,38,127,1\"/>"
                      "<SONG version=\"1\" name=\"Hand Song\" bars=\"16\" seed=\"4294967295\">" +
                          handMadeSections + "</SONG>"},
    };

    // The pattern the restore must yield; kind 1 in the text is kindVerse here.
    const Pattern pattern{"Hand Made",
                          kindVerse,
                          1,
                          77,
                          {{0.0, 0.11, 36, 100, laneKick},
                           {0.5, 0.07, 42, 80, laneHats},
                           {0.5, 0.07, 46, 81, laneHats},
                           {3.999, 0.11, 38, 127, laneSnare}}};
    // Song seed 4294967295 must come back unchanged as uint32_t.
    Song song{"Hand Song", 16, 4294967295u, {}};
    song.sections.push_back ({"Intro", 0, {"Intro", kindIntro, 4, 1, {{0.0, 0.11, 36, 90, laneKick}}}});
    song.sections.push_back ({"Main", 4, {"Main Pattern", kindChorus, 12, 2, {}}});

    for (const auto& v : versions)
    {
        SCOPED_TRACE (v.name);
        PulsewrightAudioProcessor processor;
        // The same expectations hold for both versions, so each version's block restores to an
        // identical groove.
        restore (processor, blockWithGroove (v.groove));

        EXPECT_EQ (processor.seedCounter, 5u);
        EXPECT_TRUE (processor.isLaneLocked (laneSnare));
        EXPECT_EQ (genreIndex (processor.parameters), genreHouse);
        EXPECT_EQ (processor.currentPattern, pattern);
        EXPECT_EQ (processor.song, song);
        // Restoring also rebuilds the playback snapshots from the restored groove, not only the
        // pattern and song.
        EXPECT_EQ (processor.patternPlayback->events, pattern.events);
        EXPECT_EQ (processor.songPlayback->events, flattenSong (song));
        // 16 bars of 4 beats give 64; Main's 12 bars give 48 below.
        EXPECT_EQ (processor.songPlayback->lengthBeats, 64.0);
        EXPECT_EQ (processor.sectionPlayback[1]->lengthBeats, 48.0);
        // The song has two sections, so index 2 holds no snapshot.
        EXPECT_EQ (processor.sectionPlayback[2], nullptr);
        // The generator seed follows the restored seedCounter of 5.
        EXPECT_EQ (processor.settings.seed, seedFor (5));

        // What is saved now is of the newest version, whichever version was restored.
        const auto xml = xmlOf (savedState (processor));
        ASSERT_NE (xml, nullptr);

        // Whichever version was read, the save writes version 1 on both elements.
        for (auto* tag : {"PATTERN", "SONG"})
            EXPECT_EQ (xml->getChildByName (tag)->getStringAttribute ("version"), "1") << tag;
    }
}

TEST (SavedState, AGrooveThatIsNotOneTheEngineMakesRefusesTheWholeBlock)
{
    const auto groove = handMadePattern + handMadeSong;
    const auto withPattern = [&] (const std::string& from, const std::string& to)
    { return replaced (handMadePattern, from, to) + handMadeSong; };
    const auto withSong = [&] (const std::string& from, const std::string& to)
    { return handMadePattern + replaced (handMadeSong, from, to); };

    // The first section spans bars 0 to 8 and the rest one bar each from 8 (i = 1) to 15 (i = 8),
    // ending at 16 to match the song. Only the count of nine is off.
    std::string nineSections;

    for (int i = 0; i < 9; ++i)
        nineSections += "<SECTION name=\"S\" startBar=\"" + std::to_string (i == 0 ? 0 : 7 + i) +
                        "\" kind=\"1\" bars=\"" + (i == 0 ? "8" : "1") +
                        "\" seed=\"1\" patternName=\"S\" events=\"\"/>";

    // Worked edges: start 4 equals the 4-beat pattern's end and length 4.5 exceeds it. Start 16
    // equals Intro's 4 bars of 4 beats. In the 388-bar song Main grows to 192 bars ending at 196,
    // and "More" covers 196 to 388, so the sections stack correctly; only the song's length is
    // over. A pattern of 193 bars is likewise refused.
    const struct
    {
        const char* name;
        std::string groove;
    } cases[] = {
        {"a start that is not a number", withPattern ("0.5,0.07,42", "nan,0.07,42")},
        {"an infinite start", withPattern ("3.999,", "inf,")},
        {"an infinite length", withPattern (",0.11,38", ",inf,38")},
        {"a length that is not a number", withPattern (",0.11,38", ",nan,38")},
        {"a start before the pattern", withPattern ("0,0.11,36,100,0", "-0.5,0.11,36,100,0")},
        {"a start at the pattern's end", withPattern ("3.999,", "4,")},
        {"a length of nothing", withPattern (",0.11,38", ",0,38")},
        {"a length beyond the pattern", withPattern (",0.11,38", ",4.5,38")},
        {"a lane above 3", withPattern ("38,127,1", "38,127,4")},
        {"a negative lane", withPattern ("38,127,1", "38,127,-1")},
        {"a note above 127", withPattern ("46,81", "128,81")},
        {"a negative note", withPattern ("0,0.11,36", "0,0.11,-36")},
        {"a velocity above 127", withPattern ("38,127,1", "38,128,1")},
        {"a negative velocity", withPattern ("42,80", "42,-1")},
        {"hits out of order", withPattern ("0.5,0.07,42,80,2;0.5,0.07,46,81,2", "0.5,0.07,46,81,2;0.5,0.07,42,80,2")},
        {"a hit of four fields", withPattern ("0,0.11,36,100,0;", "0,0.11,36,100;")},
        {"a hit of six fields", withPattern ("0,0.11,36,100,0;", "0,0.11,36,100,0,0;")},
        {"an empty hit", withPattern ("0,0.11,36,100,0;", "0,0.11,36,100,0;;")},
        {"a separator after the last hit", withPattern ("38,127,1\"", "38,127,1;\"")},
        {"a number with a space before it", withPattern ("bars=\"1\"", "bars=\" 1\"")},
        {"a number with a plus sign", withPattern ("seed=\"77\"", "seed=\"+77\"")},
        {"a number with text after it", withPattern ("0.07,42", "0.07x,42")},
        {"a hexadecimal number", withPattern ("seed=\"77\"", "seed=\"0x4D\"")},
        {"a negative seed", withPattern ("seed=\"77\"", "seed=\"-77\"")},
        {"a seed beyond 32 bits", withSong ("seed=\"4294967295\"", "seed=\"4294967296\"")},
        {"an empty number", withPattern ("kind=\"1\"", "kind=\"\"")},
        {"a pattern of 0 bars", withPattern ("bars=\"1\"", "bars=\"0\"")},
        {"a pattern of 193 bars", withPattern ("bars=\"1\"", "bars=\"193\"")},
        {"a kind the engine does not have", withPattern ("kind=\"1\"", "kind=\"9\"")},
        {"an attribute more", withPattern ("seed=\"77\"", "seed=\"77\" extra=\"1\"")},
        {"an attribute less", withPattern (" seed=\"77\"", "")},
        {"a pattern with a child", withPattern ("\"/>", "\"><a/></PATTERN>")},
        {"a song of 15 bars", withSong ("bars=\"16\"", "bars=\"15\"")},
        {"a song of 388 bars",
         handMadePattern +
             replaced (replaced (replaced (handMadeSong, "bars=\"16\"", "bars=\"388\""), "bars=\"12\"", "bars=\"192\""),
                       "</SONG>",
                       "<SECTION name=\"More\" startBar=\"196\" kind=\"3\" bars=\"192\" seed=\"2\" "
                       "patternName=\"More\" events=\"\"/></SONG>")},
        {"sections with a gap between them", withSong ("startBar=\"4\"", "startBar=\"5\"")},
        {"sections that overlap", withSong ("startBar=\"4\"", "startBar=\"3\"")},
        {"sections that fall short of the song", withSong ("kind=\"3\" bars=\"12\"", "kind=\"3\" bars=\"11\"")},
        {"sections that run past the song", withSong ("kind=\"3\" bars=\"12\"", "kind=\"3\" bars=\"13\"")},
        {"a first section after bar 0", withSong ("startBar=\"0\"", "startBar=\"1\"")},
        {"a song without sections", withSong (handMadeSections, "")},
        {"nine sections", withSong (handMadeSections, nineSections)},
        {"a section with an attribute less", withSong (" patternName=\"Intro\"", "")},
        {"a section with a child", withSong ("\"0,0.11,36,90,0\"/>", "\"0,0.11,36,90,0\"><a/></SECTION>")},
        {"a section with a hit past its bars", withSong ("\"0,0.11,36,90,0\"", "\"16,0.11,36,90,0\"")},
        {"another element among the sections", withSong ("</SONG>", "<PATTERN/></SONG>")},
        {"a pattern without a song", handMadePattern},
        {"a song without a pattern", handMadeSong},
        {"two patterns", handMadePattern + groove},
        {"two songs", groove + handMadeSong},
        {"a groove of a version newer than any this processor knows",
         replaced (handMadePattern, "<PATTERN ", "<PATTERN version=\"2\" ") +
             replaced (handMadeSong, "<SONG ", "<SONG version=\"2\" ")},
        {"a song of a newer version than its pattern", withSong ("<SONG ", "<SONG version=\"2\" ")},
        {"a version that is not a number", withPattern ("<PATTERN ", "<PATTERN version=\"one\" ")},
        {"a section that names a version", withSong ("<SECTION ", "<SECTION version=\"1\" ")},
    };

    // Each case is built from the same groove with one change, so the refusal is caused by that
    // change alone.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The whole block, parameters and root attributes included, must leave the processor as it
        // was.
        expectRestoreChangesNothing (blockWithGroove (c.groove));
    }
}

TEST (SavedState, TheLargestBlockThisProcessorWritesStaysWithinTheReadersByteBound)
{
    // The longest song lasts 5:00 at the fastest tempo a host can set, 376 bars. Every percentage at its top makes
    // the most hits, with times and velocities humanized into their longest texts; the
    // current pattern is the song's longest section.
    size_t largest = 0;

    // Every genre and structure pair is built, and the largest saved block is kept.
    for (int genre = 0; genre < numGenres; ++genre)
    {
        for (int structure = 0; structure < numSongStructures; ++structure)
        {
            PulsewrightAudioProcessor processor;

            // Only float parameters are raised to their top; choice parameters are set one by one
            // below.
            for (auto* identifier : allIdentifiers)
                if (dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter (identifier)) !=
                    nullptr)
                    setParameter (processor, identifier, 1.0f);

            setChoice (processor, ParameterIds::genre, genre);
            // Duration index 6 at a host tempo of 300 must yield 376 bars, which the assert below
            // holds.
            setChoice (processor, ParameterIds::songDuration, 6);
            setChoice (processor, ParameterIds::songStructure, structure);
            processor.hostBpm.store (300.0);
            processor.newSong();
            ASSERT_EQ (processor.song.totalBars, 376);

            const auto& sections = processor.song.sections;
            // Picks the section with the most events; on ties max_element keeps the first.
            const auto longest = std::max_element (sections.begin(), sections.end(),
                                                   [] (const SongSection& a, const SongSection& b)
                                                   { return a.pattern.events.size() < b.pattern.events.size(); });
            // Making that section current means the saved pattern is also the largest one the song
            // holds.
            processor.selectSection (static_cast<int> (longest - sections.begin()));

            // Compared over every pair, so the bound holds for the worst combination.
            largest = std::max (largest, savedState (processor).getSize());
        }
    }

    // The whole block, pattern and song included, fits the room that the reader keeps for a pattern and a song.
    EXPECT_LE (largest, static_cast<size_t> (savedGrooveReserveBytes));
}
