// The processor's save and restore: the block it writes, what a restore takes from a block and what it leaves, and
// the round trip from a save to a restore in another processor, down to the MIDI that plays.

#include "PlaybackTestSupport.h"
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "PatternGenerator.h"
#include "SongBuilder.h"

namespace
{
/** The block as the processor saved it before it saved its pattern and song with it. */
juce::MemoryBlock withoutGroove (const juce::MemoryBlock& block)
{
    // xmlOf parses the block back into XML, and its result is dereferenced unchecked, so the block
    // must be one the framework reads; both callers pass a processor's own save.
    auto xml = xmlOf (block);
    // Removing both tags leaves the root's attributes and the PARAM entries, the part a restore of
    // such a block must give back byte for byte.
    xml->deleteAllChildElementsWithTagName ("PATTERN");
    xml->deleteAllChildElementsWithTagName ("SONG");
    juce::MemoryBlock stripped;
    // Rewritten through copyXmlToBinary, so the stripped block has the same magic, length field
    // and closing zero as a saved one.
    juce::AudioProcessor::copyXmlToBinary (*xml, stripped);
    return stripped;
}
} // namespace

TEST (SavedState, ANewProcessorSavesTheTreeWithCounterLocksAndAllParameters)
{
    PulsewrightAudioProcessor processor;
    juce::MemoryBlock block;
    // The stale bytes check that a save replaces the block's contents instead of appending: the
    // length field below must match the whole block, so five leftover bytes would break it.
    block.append ("stale", 5);
    processor.getStateInformation (block);

    // Nine bytes frame the text: a four-byte magic, a four-byte little-endian length and a closing
    // zero byte. More than nine means there is some text.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The length field counts the text alone; a 1000-byte block, for example, holds 991 bytes of
    // text.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)), block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PulsewrightState");

    // A new processor writes exactly these five attributes in this order: counter 1 and all four
    // lanes unlocked.
    const char* const attributes[][2] = {
        {"seedCounter", "1"}, {"lock0", "0"}, {"lock1", "0"}, {"lock2", "0"}, {"lock3", "0"}};
    ASSERT_EQ (xml->getNumAttributes(), 5);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (xml->getAttributeName (i), attributes[i][0]);
        EXPECT_EQ (xml->getAttributeValue (i), attributes[i][1]);
    }

    std::set<juce::String> ids;

    // The first 18 children are the parameter entries; gathering their ids in a set checks that
    // none is missing or repeated, whatever their order.
    for (int i = 0; i < 18; ++i)
    {
        const auto* child = xml->getChildElement (i);
        ASSERT_NE (child, nullptr);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (child->hasAttribute ("value"));
        ids.insert (child->getStringAttribute ("id"));
    }

    EXPECT_EQ (ids, std::set<juce::String> (std::begin (allIdentifiers), std::end (allIdentifiers)));

    // The pattern and the song follow the parameters, each hit as text rather than an element of its own.
    ASSERT_EQ (xml->getNumChildElements(), 20);
    // Indices 18 and 19 are the two elements after the 18 parameter entries.
    const auto* pattern = xml->getChildElement (18);
    const auto* song = xml->getChildElement (19);
    EXPECT_EQ (pattern->getTagName(), "PATTERN");
    EXPECT_EQ (pattern->getNumChildElements(), 0);
    EXPECT_EQ (pattern->getStringAttribute ("name"), juce::String (processor.currentPattern.name));
    EXPECT_EQ (pattern->getStringAttribute ("bars"), "2");
    // Only the first hit is compared: hits are separated by ';' and their fields by ','.
    EXPECT_EQ (pattern->getStringAttribute ("events").upToFirstOccurrenceOf (";", false, false), "0,0.11,36,109,0");
    EXPECT_EQ (song->getTagName(), "SONG");
    EXPECT_EQ (song->getStringAttribute ("bars"), "80");
    EXPECT_EQ (song->getNumChildElements(), 8);

    for (auto* section : song->getChildIterator())
    {
        EXPECT_EQ (section->getTagName(), "SECTION");
        EXPECT_EQ (section->getNumChildElements(), 0);
        // A section keeps all its data, hits included, in attributes, never in child elements.
        EXPECT_LE (section->getNumAttributes(), 7);
    }
}

TEST (SavedState, SavingChangesNothing)
{
    PulsewrightAudioProcessor processor;
    // Moved away from the defaults, so a save that reset anything would show in the comparison.
    moveAwayFromDefaults (processor);
    const Observed before (processor);
    juce::MemoryBlock first, second;
    processor.getStateInformation (first);
    processor.getStateInformation (second);
    before.expectEqual (Observed (processor));
    // Two saves in a row must be identical byte for byte, so saving neither reads nor writes state
    // that changes between calls.
    EXPECT_EQ (first, second);
}

TEST (SavedState, ABlockWithoutPatternAndSongRestoresParametersCounterAndLocksAndRegeneratesAVerse)
{
    PulsewrightAudioProcessor source;
    moveAwayFromDefaults (source);
    // Set after moveAwayFromDefaults, so the saved counter is 7 whatever that helper left in it.
    source.seedCounter = 7;
    const auto block = withoutGroove (savedState (source));

    PulsewrightAudioProcessor restored;
    restore (restored, block);

    EXPECT_EQ (restored.seedCounter, 7u);
    // A fresh processor's revision goes up by one for each block it takes, so 1 means this block
    // was accepted.
    EXPECT_EQ (restored.revision.load(), 1);

    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ (restored.isLaneLocked (lane), source.isLaneLocked (lane)) << lane;

    for (auto* identifier : allIdentifiers)
        EXPECT_EQ (parameterValue (restored.parameters, identifier), parameterValue (source.parameters, identifier))
            << identifier;

    // A copy of the restored settings, used to build the expected pattern and song outside the
    // processor.
    auto settings = restored.settings;
    EXPECT_EQ (settings.seed, seedFor (7));
    EXPECT_EQ (settings.genre, 3);
    // With no PATTERN element the restore generates a 2-bar Verse from the counter's seed, even
    // though moveAwayFromDefaults changed the pattern length.
    EXPECT_EQ (restored.currentPattern, generatePattern (settings, kindVerse, 2, 0))
        << "a 2-bar Verse whatever the pattern length says";
    // The song is also built again from the settings, not read, so it must equal a fresh build
    // from the same inputs.
    EXPECT_EQ (restored.song, buildSong (settings, songBarsFor (restored.parameters, 124), 2));
    EXPECT_EQ (restored.patternPlayback->events, restored.currentPattern.events);
    // Playback length is 4 beats a bar; an 80-bar song, for example, plays 320 beats.
    EXPECT_EQ (restored.songPlayback->lengthBeats, restored.song.totalBars * 4.0);

    // Stripping the groove from the restored processor's own save must give the input back
    // exactly: counter, locks and parameters survive the round trip.
    EXPECT_EQ (withoutGroove (savedState (restored)), block);
}

TEST (SavedState, TheNextVerseAfterARestoreOfABlockWithoutPatternAndSongRepeatsTheRestoredOne)
{
    PulsewrightAudioProcessor source;
    source.seedCounter = 12;
    const auto block = withoutGroove (savedState (source));

    PulsewrightAudioProcessor restored;
    restore (restored, block);
    const auto pattern = restored.currentPattern;
    // The first newPattern after the restore yields the restored Verse again and leaves the
    // counter at 13. So it draws the seed of counter 12, the one the restore used, and only then
    // advances.
    restored.newPattern (kindVerse);
    EXPECT_EQ (restored.currentPattern, pattern);
    EXPECT_EQ (restored.seedCounter, 13u);
}

TEST (SavedState, TheCounterKeepsTheLowThirtyTwoBitsOfTheSavedNumber)
{
    // Only the low 32 bits of the parsed number are kept. 4294967296 is 2^32 and gives 0, 2^32 + 5
    // gives 5, -1 gives all ones, and text that is not a number parses as 0.
    const struct
    {
        const char* text;
        uint32_t counter;
    } cases[] = {{"4294967295", 4294967295u},
                 {"4294967296", 0u},
                 {"4294967301", 5u},
                 {"-1", 4294967295u},
                 {"17", 17u},
                 {"abc", 0u},
                 // Beyond 64 bits the framework's text conversion stops at the largest or smallest 64-bit
                 // integer, 2^63 - 1 or -2^63.
                 {"99999999999999999999999999999999", 4294967295u},
                 {"-99999999999999999999999999999999", 0u}};

    for (const auto& c : cases)
    {
        PulsewrightAudioProcessor processor;
        // blockWithRoot opens the root tag, and each case closes it as an empty element after its
        // one attribute.
        restore (processor, blockWithRoot (juce::String ("seedCounter=\"") + c.text + "\"/>"));
        EXPECT_EQ (processor.seedCounter, c.counter) << c.text;
        EXPECT_EQ (processor.revision.load(), 1) << c.text;
        // The generator's seed follows the restored counter, even one that wrapped past 32 bits.
        EXPECT_EQ (processor.settings.seed, seedFor (c.counter)) << c.text;
    }
}

TEST (SavedState, ABareRootResetsCounterAndLocksAndKeepsTheParameters)
{
    PulsewrightAudioProcessor processor;
    moveAwayFromDefaults (processor);
    const Observed before (processor);

    // A root with no attributes and no children sets the counter back to 1 and unlocks every lane.
    // Parameters, which the block does not mention, keep their values.
    restore (processor, blockWithRoot ("/>"));

    EXPECT_EQ (processor.seedCounter, 1u);

    for (int lane = 0; lane < 4; ++lane)
        EXPECT_FALSE (processor.isLaneLocked (lane)) << lane;

    for (size_t i = 0; i < std::size (allIdentifiers); ++i)
        EXPECT_EQ (parameterValue (processor.parameters, allIdentifiers[i]), before.values[i]) << allIdentifiers[i];

    // The bare root still counts as a taken block: the revision rises by one.
    EXPECT_EQ (processor.revision.load(), before.revision + 1);
    EXPECT_EQ (processor.currentPattern, generatePattern (processor.settings, kindVerse, 2, 0));
    EXPECT_EQ (processor.settings.seed, seedFor (1));
    // The pointers differ, so new snapshot objects replaced the old ones even when the regenerated
    // groove might match.
    EXPECT_NE (processor.patternPlayback.share(), before.patternSnapshot);
    EXPECT_NE (processor.songPlayback.share(), before.songSnapshot);
}

TEST (SavedState, AParameterEntryWithoutAValueReturnsToItsDefault)
{
    PulsewrightAudioProcessor processor;
    setParameter (processor, "density", 0.9f);
    setParameter (processor, "energy", 0.9f);
    // One entry names density but carries no value; the other names no parameter at all.
    restore (processor,
             blockWithRoot ("><PARAM id=\"density\"/><PARAM id=\"unknown\" value=\"3\"/></PulsewrightState>"));
    // Density falls back to its default of 0.48, and energy, absent from the block, keeps 0.9. The
    // unknown id does not make the block refused, as the revision of 1 shows.
    EXPECT_FLOAT_EQ (parameterValue (processor.parameters, "density"), 0.48f);
    EXPECT_FLOAT_EQ (parameterValue (processor.parameters, "energy"), 0.9f);
    EXPECT_EQ (processor.revision.load(), 1);
}

TEST (SavedState, ARestoreLeavesTransportTriggerAndHostTempoPlaying)
{
    PulsewrightAudioProcessor processor;
    processor.startTransport();
    processor.transportBeats.store (3.5);
    processor.triggeredSection.store (2);
    processor.hostBpm.store (101.0);
    // Section 2's snapshot is kept so the test can show the restore replaced it while the trigger
    // stayed on 2.
    const auto oldSection = processor.sectionPlayback[2].share();

    juce::MemoryBlock block;
    PulsewrightAudioProcessor().getStateInformation (block);
    restore (processor, block);

    EXPECT_TRUE (processor.isTransportPlaying());
    EXPECT_EQ (processor.transportBeats.load(), 3.5);
    EXPECT_EQ (processor.triggeredSection.load(), 2);
    EXPECT_EQ (processor.hostBpm.load(), 101.0);
    ASSERT_NE (processor.sectionPlayback[2], nullptr);
    EXPECT_NE (processor.sectionPlayback[2].share(), oldSection) << "the next block plays the new snapshots";
}

//==============================================================================
TEST (SavedState, BlocksThatAreNotOursChangeNothing)
{
    // The reader's own tests go through what it refuses; a refused block leaves the processor as it was.
    juce::MemoryBlock valid;
    PulsewrightAudioProcessor().getStateInformation (valid);
    // The text lies between the 8-byte header and the closing zero. Cutting it in half ends the
    // XML inside an element.
    const std::string validText (static_cast<const char*> (valid.getData()) + 8, valid.getSize() - 9);

    // Correct framing but a root tag of another type.
    expectRestoreChangesNothing (blockWithText ("<OtherPluginState seedCounter=\"5\" lock0=\"1\"/>"));
    expectRestoreChangesNothing (blockWithBytes (validText.substr (0, validText.size() / 2)));

    PulsewrightAudioProcessor processor;
    moveAwayFromDefaults (processor);
    const Observed before (processor);
    // A null pointer, a negative size and a zero size must each be ignored without touching the
    // processor.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (valid.getData(), -5);
    processor.setStateInformation (valid.getData(), 0);
    before.expectEqual (Observed (processor));
}

TEST (SavedState, AtTheElementLimitEveryAcceptedBlockSavesOneThatAFreshProcessorAccepts)
{
    // The reader takes maxStateElements at most, the root included, and a restore adds an entry for each parameter
    // that the block does not mention; the block saved afterwards holds those too, and a pattern and a song of up to
    // maxSavedGrooveElements (the song's sections at most), whether the block had them or not.
    auto spares = [] (int count)
    {
        std::string text;

        for (int i = 0; i < count; ++i)
            text += "<a/>";

        return text;
    };

    // Every parameter is named, so a restore of these blocks adds no entries of its own.
    std::string allParameters;

    for (auto* identifier : allIdentifiers)
        allParameters += std::string ("<PARAM id=\"") + identifier + "\" value=\"1\"/>";

    // The pattern and the song of a new processor, of as many sections as a song may have.
    std::string groove;
    {
        PulsewrightAudioProcessor processor;
        // The groove saved here is one PATTERN and one SONG plus one element per section, the most
        // a save adds.
        ASSERT_EQ (2 + static_cast<int> (processor.song.sections.size()), maxSavedGrooveElements());
        const auto xml = xmlOf (savedState (processor));
        const auto format = juce::XmlElement::TextFormat().withoutHeader().singleLine();

        // Written without a header and on one line, so the text can be spliced among the root's
        // children.
        for (auto* tag : {"PATTERN", "SONG"})
            groove += xml->getChildByName (tag)->toString (format).toStdString();
    }

    // The largest spare count the first case accepts; each pair of cases tries that count and one
    // more.
    const auto most = mostSpareElements();

    const struct
    {
        const char* name;
        std::string children;
        bool accepted;
    } cases[] = {
        {"root, the most spares, the added entries and a groove to save", spares (most), true},
        {"root, a spare more, the added entries and a groove to save", spares (most + 1), false},
        {"root and spares within the reader's limit before the added entries", spares (maxStateElements - 2), false},
        {"root, a group of the most spares less one, the added entries and a groove to save",
         "<g>" + spares (most - 1) + "</g>", true},
        {"root, a group of the most spares, the added entries and a groove to save", "<g>" + spares (most) + "</g>",
         false},
        {"root, the parameters, the most spares and a groove to save", allParameters + spares (most), true},
        {"root, the parameters, a spare more and a groove to save", allParameters + spares (most + 1), false},
        {"root, the parameters, the most spares and a saved groove", allParameters + spares (most) + groove, true},
        {"root, the parameters, a spare more and a saved groove, refused by the reader",
         allParameters + spares (most + 1) + groove, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The counter of 5 and the lock on lane 2 let the fresh processor below show that the
        // block's own values came through two restores.
        const auto block =
            blockWithRoot ("seedCounter=\"5\" lock2=\"1\">" + juce::String (c.children) + "</PulsewrightState>");

        if (!c.accepted)
        {
            expectRestoreChangesNothing (block);
            continue;
        }

        PulsewrightAudioProcessor processor, fresh;
        restore (processor, block);
        ASSERT_EQ (processor.seedCounter, 5u);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        // The processor's save of a block at the limit now holds the added entries and a groove,
        // and must still be accepted.
        restore (fresh, saved);
        EXPECT_EQ (fresh.seedCounter, 5u);
        EXPECT_TRUE (fresh.isLaneLocked (2));
        EXPECT_EQ (fresh.revision.load(), 1);
    }
}

TEST (SavedState, TheMostAttributesABlockMayHoldLeaveRoomForWhatTheRestoreAndTheNextSaveAdd)
{
    // The root's own attributes and the given number more, as many to an element as it may hold. The restore adds the
    // parameters' entries and the next save may add more; the block with the most that is still read must save one
    // that is read again.
    auto elementsWith = [] (int attributes)
    {
        std::string text;

        // Attributes are spread over as many elements as needed: with a per-element limit of m, 2m
        // + 3 attributes become elements of m, m and 3.
        for (int left = attributes; left > 0; left -= maxStateElementAttributes)
            text += "<e" + extraAttributes (std::min (left, maxStateElementAttributes)) + "/>";

        return text;
    };

    auto blockWith = [&] (int attributes)
    {
        // The root carries all five of its own attributes, so the next save adds none to it.
        return blockWithBytes ("<PulsewrightState seedCounter=\"5\" lock0=\"0\" lock1=\"1\" lock2=\"0\" lock3=\"0\">" +
                               elementsWith (attributes) + "</PulsewrightState>");
    };

    const auto most = mostSpareAttributes();
    EXPECT_GT (most, 3000) << "room for far more than the hundred this processor writes";
    // The largest count that is read must also save a block that is read again; one more must
    // leave the processor as it was.
    expectReadAndSavedReadably (blockWith (most));
    expectRestoreChangesNothing (blockWith (most + 1));

    // The elements that the restore and the next save add may hold as many as an element may each, besides the
    // root's own ones that the block lacks.
    auto treeWith = [&] (int attributes)
    {
        // No root attributes here, so the next save would still have to add them.
        const auto block = blockWithBytes ("<PulsewrightState>" + elementsWith (attributes) + "</PulsewrightState>");
        return readStateBlock (block);
    };

    // The total budget, less the root attributes every save writes and one full element.
    const auto mostBesideOneAddedElement =
        maxStateAttributes - numRootAttributesOfEverySave - maxStateElementAttributes;
    // At that count the tree fits with room for one more element; a single attribute more does
    // not.
    EXPECT_TRUE (fitsStateElementLimit (treeWith (mostBesideOneAddedElement), 1));
    EXPECT_FALSE (fitsStateElementLimit (treeWith (mostBesideOneAddedElement + 1), 1));

    // Too many in the text itself: the reader refuses it before the framework reads the names.
    EXPECT_FALSE (readStateBlock (blockWith (maxStateAttributes - numRootAttributesOfEverySave + 1)).isValid());
}

//==============================================================================
namespace
{
/** The MIDI that a processor sends to a host playing at 120 bpm from ppq 0, in 1024-sample blocks, for `beats`
    beats; the first block carries the note that triggers `section`, when it is not -1. */
std::vector<BlockMessage> playedMidi (PulsewrightAudioProcessor& processor, int playMode, int section, double beats)
{
    constexpr double rate = 48000.0, tempo = 120.0;
    constexpr int blockSize = 1024;
    // 1024 × 120 / (48000 × 60) is about 0.0427 beats a block, so 8 beats take 188 blocks.
    constexpr double beatsPerBlock = blockSize * tempo / (rate * 60.0);

    setChoice (processor, ParameterIds::playMode, playMode);
    setChoice (processor, ParameterIds::soundKit, soundKitMidiOnly);
    // Clearing any trigger makes runs on the source and on the restored processor start from the
    // same state.
    processor.triggeredSection.store (-1);

    TestPlayHead host;
    host.bpm = tempo;
    // The play head is local, so it is detached before returning.
    processor.setPlayHead (&host);
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> audio (2, blockSize);
    std::vector<BlockMessage> sent;

    for (int block = 0; block * beatsPerBlock < beats; ++block)
    {
        // The host's position advances by exactly the beats each block covers, so playback is
        // continuous.
        host.ppq = block * beatsPerBlock;
        juce::MidiBuffer midi;

        if (block == 0 && section >= 0)
            midi = toMidiBuffer ({noteOn (0, 60 + section, 100, 1)});

        processor.processBlock (audio, midi);

        for (auto message : fromMidiBuffer (midi))
        {
            // Offsets are made absolute across the run so two runs compare message by message;
            // offset 10 in block 3 becomes 3082.
            message.sample += block * blockSize;
            sent.push_back (message);
        }
    }

    processor.setPlayHead (nullptr);
    return sent;
}
} // namespace

TEST (SavedState, ARestoreGivesBackThePatternAndTheSongThatPlayedAndTheirMidi)
{
    const struct
    {
        const char* name;
        std::function<void (PulsewrightAudioProcessor&)> makeGroove;
    } cases[] = {
        {"a fresh instance", [] (PulsewrightAudioProcessor&) {}},
        {"GENERATE with a 4-bar length",
         [] (PulsewrightAudioProcessor& p)
         {
             setChoice (p, ParameterIds::patternLength, 3);
             p.newPattern (kindVerse);
         }},
        {"MUTATE with locked lanes",
         [] (PulsewrightAudioProcessor& p)
         {
             p.newPattern (kindVerse);
             p.setLaneLocked (laneKick, true);
             p.setLaneLocked (laneHats, true);
             p.mutateCurrentPattern();
         }},
        {"NEW FILL", [] (PulsewrightAudioProcessor& p) { p.newFill(); }},
        {"a song of another length and structure, built at the host's tempo, and a section of it",
         [] (PulsewrightAudioProcessor& p)
         {
             setChoice (p, ParameterIds::genre, genreDrumAndBass);
             setChoice (p, ParameterIds::songDuration, 1);
             setChoice (p, ParameterIds::songStructure, structureClub);
             setParameter (p, ParameterIds::timing, 0.9f);
             // The host tempo is set only while the song is built and then cleared, so the
             // restored processor, which has no host tempo, must take the song from the block.
             p.hostBpm.store (133.0);
             p.newSong();
             p.selectSection (3);
             p.hostBpm.store (0.0);
         }},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PulsewrightAudioProcessor source;
        c.makeGroove (source);
        const auto block = savedState (source);

        PulsewrightAudioProcessor restored;
        restore (restored, block);
        EXPECT_EQ (restored.currentPattern, source.currentPattern);
        EXPECT_EQ (restored.song, source.song);
        EXPECT_EQ (restored.seedCounter, source.seedCounter);
        // Each restored processor is fresh, so a revision of 1 means the saved block was taken.
        EXPECT_EQ (restored.revision.load(), 1);

        for (int lane = 0; lane < numDrumLanes; ++lane)
            EXPECT_EQ (restored.isLaneLocked (lane), source.isLaneLocked (lane)) << lane;

        // Every snapshot comes from the restored groove, so the host hears what it heard before the save.
        const auto patternBeats = source.currentPattern.bars * 4.0;
        const auto songBeats = source.song.totalBars * 4.0;
        const auto sectionBeats = source.song.sections[2].pattern.bars * 4.0;

        const struct
        {
            const char* what;
            int playMode;
            int section;
            double beats;
        } performances[] = {
            {"three loops of the pattern", playModePattern, -1, 3 * patternBeats},
            {"the whole song", playModeFullSong, -1, songBeats + 4.0},
            {"two loops of the third section, triggered", playModePattern, 2, 2 * sectionBeats},
        };

        for (const auto& performance : performances)
        {
            SCOPED_TRACE (performance.what);
            // playedMidi sets the play mode and kit on each processor in turn, so the source and
            // the restored processor play under the same settings.
            const auto before = playedMidi (source, performance.playMode, performance.section, performance.beats);
            // More than 20 messages guards against two empty runs that would compare equal.
            ASSERT_GT (before.size(), 20u);
            EXPECT_EQ (playedMidi (restored, performance.playMode, performance.section, performance.beats), before);
        }

        // The next generation takes the seed the counter holds, as it would have without the save.
        restored.newPattern (kindVerse);
        source.newPattern (kindVerse);
        // Both processors start this generation from the same counter, so they must produce the
        // same pattern and the same next counter.
        EXPECT_EQ (restored.currentPattern, source.currentPattern);
        EXPECT_EQ (restored.seedCounter, source.seedCounter);
    }
}
