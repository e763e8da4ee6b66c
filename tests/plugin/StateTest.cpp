#include "PlaybackTestSupport.h"
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "PatternGenerator.h"
#include "SongBuilder.h"
#include "StateBlockReader.h"

namespace
{
const char* const allIdentifiers[] = {"genre",
                                      "density",
                                      "energy",
                                      "syncopation",
                                      "swing",
                                      "variation",
                                      "experimental",
                                      "timing",
                                      "velocity",
                                      "play_mode",
                                      "pattern_length",
                                      "song_duration",
                                      "song_structure",
                                      "sound_kit",
                                      "kick_probability",
                                      "snare_probability",
                                      "hats_probability",
                                      "percussion_probability"};

/** A state block around any bytes, which go in as they are, past the framework's text conversions: magic, the length
    field, the bytes and the closing zero byte. */
juce::MemoryBlock blockWithBytes (const std::string& bytes, juce::int64 lengthField = -1)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (lengthField >= 0 ? lengthField : static_cast<juce::int64> (bytes.size())));
    out.write (bytes.data(), bytes.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** A state block around any text. */
juce::MemoryBlock blockWithText (const juce::String& text, juce::int64 lengthField = -1)
{
    return blockWithBytes (text.toStdString(), lengthField);
}

juce::MemoryBlock blockWithRoot (const juce::String& rootAttributesAndChildren)
{
    return blockWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PulsewrightState " + rootAttributesAndChildren);
}

void restore (PulsewrightAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

juce::MemoryBlock savedState (PulsewrightAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

/** The block as the processor saved it before it saved its pattern and song with it. */
juce::MemoryBlock withoutGroove (const juce::MemoryBlock& block)
{
    auto xml = xmlOf (block);
    xml->deleteAllChildElementsWithTagName ("PATTERN");
    xml->deleteAllChildElementsWithTagName ("SONG");
    juce::MemoryBlock stripped;
    juce::AudioProcessor::copyXmlToBinary (*xml, stripped);
    return stripped;
}

/** Everything a restore may change. */
struct Observed
{
    explicit Observed (PulsewrightAudioProcessor& p)
        : seedCounter (p.seedCounter)
        , revision (p.revision.load())
        , pattern (p.currentPattern)
        , song (p.song)
        , patternSnapshot (p.patternPlayback.share())
        , songSnapshot (p.songPlayback.share())
    {
        for (int lane = 0; lane < 4; ++lane)
            locks.push_back (p.isLaneLocked (lane));

        for (auto* identifier : allIdentifiers)
            values.push_back (parameterValue (p.parameters, identifier));
    }

    void expectEqual (const Observed& other) const
    {
        EXPECT_EQ (seedCounter, other.seedCounter);
        EXPECT_EQ (revision, other.revision);
        EXPECT_EQ (locks, other.locks);
        EXPECT_EQ (values, other.values);
        EXPECT_EQ (pattern, other.pattern);
        EXPECT_EQ (song, other.song);
        EXPECT_EQ (patternSnapshot, other.patternSnapshot);
        EXPECT_EQ (songSnapshot, other.songSnapshot);
    }

    uint32_t seedCounter;
    int64_t revision;
    std::vector<bool> locks;
    std::vector<float> values;
    Pattern pattern;
    Song song;
    std::shared_ptr<const PulsewrightAudioProcessor::PlaybackData> patternSnapshot, songSnapshot;
};

/** A processor moved away from every default, so that a restore that touched anything would show. */
void moveAwayFromDefaults (PulsewrightAudioProcessor& processor)
{
    setParameter (processor, "genre", 3.0f);
    setParameter (processor, "swing", 0.61f);
    setParameter (processor, "pattern_length", 4.0f);
    setParameter (processor, "song_structure", 2.0f);
    setParameter (processor, "hats_probability", 0.25f);
    processor.seedCounter = 41;
    processor.setLaneLocked (laneKick, true);
    processor.setLaneLocked (lanePerc, true);
    processor.newSong();
}

/** Restores the block into a processor moved away from its defaults and expects everything kept. */
void expectRestoreChangesNothing (const juce::MemoryBlock& block)
{
    PulsewrightAudioProcessor processor;
    moveAwayFromDefaults (processor);
    const Observed before (processor);
    EXPECT_NO_THROW (restore (processor, block));
    before.expectEqual (Observed (processor));

    juce::MemoryBlock saved;
    EXPECT_NO_THROW (processor.getStateInformation (saved));
}
} // namespace

TEST (SavedState, ANewProcessorSavesTheTreeWithCounterLocksAndAllParameters)
{
    PulsewrightAudioProcessor processor;
    juce::MemoryBlock block;
    block.append ("stale", 5);
    processor.getStateInformation (block);

    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (std::string (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)), block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_FALSE (text.containsChar ('\n'));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PulsewrightState");

    const char* const attributes[][2] = {
        {"seedCounter", "1"}, {"lock0", "0"}, {"lock1", "0"}, {"lock2", "0"}, {"lock3", "0"}};
    ASSERT_EQ (xml->getNumAttributes(), 5);

    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (xml->getAttributeName (i), attributes[i][0]);
        EXPECT_EQ (xml->getAttributeValue (i), attributes[i][1]);
    }

    std::set<juce::String> ids;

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
    const auto* pattern = xml->getChildElement (18);
    const auto* song = xml->getChildElement (19);
    EXPECT_EQ (pattern->getTagName(), "PATTERN");
    EXPECT_EQ (pattern->getNumChildElements(), 0);
    EXPECT_EQ (pattern->getStringAttribute ("name"), juce::String (processor.currentPattern.name));
    EXPECT_EQ (pattern->getStringAttribute ("bars"), "2");
    EXPECT_EQ (pattern->getStringAttribute ("events").upToFirstOccurrenceOf (";", false, false), "0,0.11,36,109,0");
    EXPECT_EQ (song->getTagName(), "SONG");
    EXPECT_EQ (song->getStringAttribute ("bars"), "80");
    EXPECT_EQ (song->getNumChildElements(), 8);

    for (auto* section : song->getChildIterator())
    {
        EXPECT_EQ (section->getTagName(), "SECTION");
        EXPECT_EQ (section->getNumChildElements(), 0);
        EXPECT_LE (section->getNumAttributes(), 8);
    }
}

TEST (SavedState, SavingChangesNothing)
{
    PulsewrightAudioProcessor processor;
    moveAwayFromDefaults (processor);
    const Observed before (processor);
    juce::MemoryBlock first, second;
    processor.getStateInformation (first);
    processor.getStateInformation (second);
    before.expectEqual (Observed (processor));
    EXPECT_EQ (first, second);
}

TEST (SavedState, ABlockWithoutPatternAndSongRestoresParametersCounterAndLocksAndRegeneratesAVerse)
{
    PulsewrightAudioProcessor source;
    moveAwayFromDefaults (source);
    source.seedCounter = 7;
    const auto block = withoutGroove (savedState (source));

    PulsewrightAudioProcessor restored;
    restore (restored, block);

    EXPECT_EQ (restored.seedCounter, 7u);
    EXPECT_EQ (restored.revision.load(), 1);

    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ (restored.isLaneLocked (lane), source.isLaneLocked (lane)) << lane;

    for (auto* identifier : allIdentifiers)
        EXPECT_EQ (parameterValue (restored.parameters, identifier), parameterValue (source.parameters, identifier))
            << identifier;

    auto settings = restored.settings;
    EXPECT_EQ (settings.seed, seedFor (7));
    EXPECT_EQ (settings.genre, 3);
    EXPECT_EQ (restored.currentPattern, generatePattern (settings, kindVerse, 2, 0))
        << "a 2-bar Verse whatever the pattern length says";
    EXPECT_EQ (restored.song, buildSong (settings, songBarsFor (restored.parameters, 124), 2));
    EXPECT_EQ (restored.patternPlayback->events, restored.currentPattern.events);
    EXPECT_EQ (restored.songPlayback->lengthBeats, restored.song.totalBars * 4.0);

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
    restored.newPattern (kindVerse);
    EXPECT_EQ (restored.currentPattern, pattern);
    EXPECT_EQ (restored.seedCounter, 13u);
}

TEST (SavedState, TheCounterKeepsTheLowThirtyTwoBitsOfTheSavedNumber)
{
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
        restore (processor, blockWithRoot (juce::String ("seedCounter=\"") + c.text + "\"/>"));
        EXPECT_EQ (processor.seedCounter, c.counter) << c.text;
        EXPECT_EQ (processor.revision.load(), 1) << c.text;
        EXPECT_EQ (processor.settings.seed, seedFor (c.counter)) << c.text;
    }
}

TEST (SavedState, ABareRootResetsCounterAndLocksAndKeepsTheParameters)
{
    PulsewrightAudioProcessor processor;
    moveAwayFromDefaults (processor);
    const Observed before (processor);

    restore (processor, blockWithRoot ("/>"));

    EXPECT_EQ (processor.seedCounter, 1u);

    for (int lane = 0; lane < 4; ++lane)
        EXPECT_FALSE (processor.isLaneLocked (lane)) << lane;

    for (size_t i = 0; i < std::size (allIdentifiers); ++i)
        EXPECT_EQ (parameterValue (processor.parameters, allIdentifiers[i]), before.values[i]) << allIdentifiers[i];

    EXPECT_EQ (processor.revision.load(), before.revision + 1);
    EXPECT_EQ (processor.currentPattern, generatePattern (processor.settings, kindVerse, 2, 0));
    EXPECT_EQ (processor.settings.seed, seedFor (1));
    EXPECT_NE (processor.patternPlayback.share(), before.patternSnapshot);
    EXPECT_NE (processor.songPlayback.share(), before.songSnapshot);
}

TEST (SavedState, AParameterEntryWithoutAValueReturnsToItsDefault)
{
    PulsewrightAudioProcessor processor;
    setParameter (processor, "density", 0.9f);
    setParameter (processor, "energy", 0.9f);
    restore (processor,
             blockWithRoot ("><PARAM id=\"density\"/><PARAM id=\"unknown\" value=\"3\"/></PulsewrightState>"));
    EXPECT_FLOAT_EQ (parameterValue (processor.parameters, "density"), 0.48f);
    EXPECT_FLOAT_EQ (parameterValue (processor.parameters, "energy"), 0.9f);
    EXPECT_EQ (processor.revision.load(), 1);
}

TEST (SavedState, ALengthFieldBeyondTheDataIsCutToTheData)
{
    PulsewrightAudioProcessor processor;
    restore (processor, blockWithText ("<PulsewrightState seedCounter=\"9\"/>", 0x7fffffff));
    EXPECT_EQ (processor.seedCounter, 9u);
    EXPECT_EQ (processor.revision.load(), 1);
}

TEST (SavedState, ARestoreLeavesTransportTriggerAndHostTempoPlaying)
{
    PulsewrightAudioProcessor processor;
    processor.startTransport();
    processor.transportBeats.store (3.5);
    processor.triggeredSection.store (2);
    processor.hostBpm.store (101.0);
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
    juce::MemoryBlock valid;
    PulsewrightAudioProcessor().getStateInformation (valid);
    const auto validText =
        juce::String::fromUTF8 (static_cast<const char*> (valid.getData()) + 8, static_cast<int> (valid.getSize()) - 9);

    auto withByte = [] (juce::MemoryBlock block, size_t offset, uint8_t value)
    {
        static_cast<uint8_t*> (block.getData())[offset] = value;
        return block;
    };

    auto lengthField = [&] (uint32_t length)
    {
        auto block = valid;
        auto* bytes = static_cast<uint8_t*> (block.getData());

        for (int i = 0; i < 4; ++i)
            bytes[4 + i] = static_cast<uint8_t> (length >> (8 * i));

        return block;
    };

    const auto half = static_cast<int> (validText.getNumBytesAsUTF8() / 2);
    const auto cutText = juce::String::fromUTF8 (validText.toRawUTF8(), half);

    // The attribute value holds bytes that are not UTF-8: a stray continuation byte and a cut sequence.
    juce::MemoryBlock invalidUtf8 = blockWithText ("<PulsewrightState seedCounter=\"5\"/>");
    invalidUtf8 = withByte (invalidUtf8, 8 + 31, 0x80);
    juce::MemoryBlock cutSequence = blockWithText ("<PulsewrightState seedCounter=\"5\"/>");
    cutSequence = withByte (cutSequence, 8 + 31, 0xE2);

    // The framework's XML reader steps past the end of a text that ends inside a hexadecimal character reference.
    const juce::String referenceText ("<PulsewrightState seedCounter=\"5\" lock0=\"&#x3");

    const struct
    {
        const char* name;
        juce::MemoryBlock block;
    } cases[] = {
        {"empty", {}},
        {"8 bytes with the right magic", juce::MemoryBlock (valid.getData(), 8)},
        {"wrong magic", withByte (valid, 0, 'W')},
        {"length 0", lengthField (0)},
        {"length with the top bit set", lengthField (0x80000010u)},
        {"length beyond the data, text cut", blockWithText (cutText, 100000)},
        {"XML cut in the middle of an element", blockWithText (cutText)},
        {"another root tag", blockWithText ("<OtherPluginState seedCounter=\"5\" lock0=\"1\"/>")},
        {"our tag in another case", blockWithText ("<pulsewrightstate seedCounter=\"5\"/>")},
        {"invalid UTF-8", invalidUtf8},
        {"UTF-8 sequence cut", cutSequence},
        {"no XML at all", blockWithText ("seedCounter=5")},
        {"text only the closing zero", blockWithText ({}, 1)},
        {"an attribute of the root named twice",
         blockWithText ("<PulsewrightState seedCounter=\"5\" lock0=\"0\" lock0=\"1\"/>")},
        {"an attribute of a parameter named twice",
         blockWithText ("<PulsewrightState><PARAM id=\"genre\" value=\"1\" value=\"2\"/></PulsewrightState>")},
        {"a zero byte ends the text inside a character reference",
         withByte (blockWithText (referenceText + "1;\"/>"), 8 + referenceText.getNumBytesAsUTF8(), 0)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectRestoreChangesNothing (c.block);
    }

    PulsewrightAudioProcessor processor;
    moveAwayFromDefaults (processor);
    const Observed before (processor);
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (valid.getData(), -5);
    processor.setStateInformation (valid.getData(), 0);
    before.expectEqual (Observed (processor));
}

TEST (SavedState, DocumentsThatWouldExhaustTheXmlReadersStackAreIgnored)
{
    std::string deep = "<PulsewrightState seedCounter=\"5\">";

    for (int i = 0; i < 100000; ++i)
        deep += "<a>";

    for (int i = 0; i < 100000; ++i)
        deep += "</a>";

    deep += "</PulsewrightState>";

    const struct
    {
        const char* name;
        juce::MemoryBlock block;
    } cases[] = {
        {"nested 100000 deep", blockWithText (juce::String (deep))},
        {"self-referencing entity",
         blockWithText ("<!DOCTYPE PulsewrightState [<!ENTITY a \"x&a;\">]><PulsewrightState seedCounter=\"&a;\"/>")},
        {"harmless entity", blockWithText ("<!DOCTYPE PulsewrightState [<!ENTITY a \"5\">]><PulsewrightState "
                                           "seedCounter=\"&a;\"/>")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectRestoreChangesNothing (c.block);
    }

    std::string wide = "<PulsewrightState seedCounter=\"5\">";

    for (int i = 0; i < 1000; ++i)
        wide += "<PARAM id=\"spare" + std::to_string (i) + "\" value=\"1\"/>";

    PulsewrightAudioProcessor processor;
    restore (processor, blockWithText (juce::String (wide + "</PulsewrightState>")));
    EXPECT_EQ (processor.seedCounter, 5u) << "a thousand unknown entries are still a readable block";
}

TEST (SavedState, ProcessingInstructionsInsideTheStateAreIgnoredInsteadOfStallingTheReader)
{
    // Followed by text, the framework's reader would never return; followed by an element it would cope, but such a
    // block is no more this plug-in's.
    const struct
    {
        const char* name;
        juce::MemoryBlock block;
    } cases[] = {
        {"followed by text", blockWithRoot ("seedCounter=\"5\"><?pi?> text</PulsewrightState>")},
        {"inside a child", blockWithRoot ("seedCounter=\"5\"><a>x<?x?> y</a></PulsewrightState>")},
        {"followed by an element", blockWithRoot ("seedCounter=\"5\"><?pi?><a/></PulsewrightState>")},
        {"after the root", blockWithRoot ("seedCounter=\"5\"/><?pi?> text")},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectRestoreChangesNothing (c.block);
    }

    // The declaration before the root is read as before.
    PulsewrightAudioProcessor processor;
    restore (processor, blockWithRoot ("seedCounter=\"5\"/>"));
    EXPECT_EQ (processor.seedCounter, 5u);
}

TEST (SavedState, ANumberWithAnOverlongExponentIsIgnoredAndAShortOneIsRead)
{
    // The framework's number reader would overflow an int adding up the ten-digit exponent.
    expectRestoreChangesNothing (
        blockWithRoot ("seedCounter=\"5\"><PARAM id=\"density\" value=\"0.5e1234567890\"/></PulsewrightState>"));
    expectRestoreChangesNothing (
        blockWithRoot ("seedCounter=\"5\"><PARAM id=\"density\" value=\"5E-1234567890\"/></PulsewrightState>"));
    expectRestoreChangesNothing (
        blockWithRoot ("seedCounter=\"5\"><PARAM id=\"density\" value=\"5e&#49;234567890\"/></PulsewrightState>"));
    // An entry of no parameter stays in the tree as it is and would make the next saved block unreadable.
    expectRestoreChangesNothing (
        blockWithRoot ("seedCounter=\"5\"><PARAM id=\"spare\" value=\"5e&#49;234567890\"/></PulsewrightState>"));

    PulsewrightAudioProcessor processor;
    restore (processor,
             blockWithRoot ("seedCounter=\"5\"><PARAM id=\"density\" value=\"2.5e-1\"/></PulsewrightState>"));
    EXPECT_EQ (processor.seedCounter, 5u);
    EXPECT_FLOAT_EQ (processor.parameters.getRawParameterValue ("density")->load(), 0.25f);
}

TEST (SavedState, OverlongOrSurrogateUtf8IsIgnoredAndValidUtf8IsReadAndSavedAgain)
{
    // In the name of an element, which the tree keeps; the framework would not write it back as it was.
    for (const std::string bytes : {"\xC1\x81", "\xC0\xAF", "\xE0\x81\x81", "\xF0\x80\x81\x81", "\xED\xA0\x80",
                                    "\xF4\x90\x80\x80", "\xF5\x80\x80\x80"})
    {
        SCOPED_TRACE (juce::String::toHexString (bytes.data(), static_cast<int> (bytes.size())));
        expectRestoreChangesNothing (
            blockWithBytes ("<PulsewrightState seedCounter=\"5\"><PAR" + bytes + "/></PulsewrightState>"));
    }

    // In the id of an entry of no parameter, which the tree keeps and every save writes again.
    for (const std::string bytes : {"\xC3\x81", "\xE2\x82\xAC", "\xED\x9F\xBF", "\xF0\x9F\x8E\xB5", "\xF4\x8F\xBF\xBF"})
    {
        SCOPED_TRACE (juce::String::toHexString (bytes.data(), static_cast<int> (bytes.size())));
        PulsewrightAudioProcessor processor, another;
        restore (processor, blockWithBytes ("<PulsewrightState seedCounter=\"5\"><PARAM id=\"x" + bytes +
                                            "\" value=\"1\"/></PulsewrightState>"));
        EXPECT_EQ (processor.seedCounter, 5u);

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        restore (another, saved);
        EXPECT_EQ (another.seedCounter, 5u);
    }
}

TEST (SavedState, TheBlockReaderWantsTheExpectedTypeExactly)
{
    juce::MemoryBlock valid;
    PulsewrightAudioProcessor().getStateInformation (valid);
    const auto size = static_cast<int> (valid.getSize());

    const auto tree = parseStateBlob (valid.getData(), size, "PulsewrightState");
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (tree.getNumChildren(), 18 + 2);
    EXPECT_EQ (static_cast<int> (tree.getProperty ("seedCounter")), 1);

    EXPECT_FALSE (parseStateBlob (valid.getData(), size, "Pulsewright").isValid());
    EXPECT_FALSE (parseStateBlob (valid.getData(), size, "PULSEWRIGHTSTATE").isValid());
    EXPECT_FALSE (parseStateBlob (valid.getData(), 8, "PulsewrightState").isValid());
}

TEST (SavedState, AtTheElementLimitEveryAcceptedBlockSavesOneThatAFreshProcessorAccepts)
{
    // The reader takes 4096 elements at most, the root included, and a restore adds an entry for each of the 18
    // parameters that the block does not mention; the block saved afterwards holds those too, and a pattern and a
    // song of up to 10 elements (the song's 8 sections at most), whether the block had them or not.
    auto spares = [] (int count)
    {
        std::string text;

        for (int i = 0; i < count; ++i)
            text += "<a/>";

        return text;
    };

    std::string allParameters;

    for (auto* identifier : allIdentifiers)
        allParameters += std::string ("<PARAM id=\"") + identifier + "\" value=\"1\"/>";

    // The pattern and the eight-section song of a new processor: 10 elements.
    std::string groove;
    {
        PulsewrightAudioProcessor processor;
        const auto xml = xmlOf (savedState (processor));
        const auto format = juce::XmlElement::TextFormat().withoutHeader().singleLine();

        for (auto* tag : {"PATTERN", "SONG"})
            groove += xml->getChildByName (tag)->toString (format).toStdString();
    }

    const struct
    {
        const char* name;
        std::string children;
        bool accepted;
    } cases[] = {
        {"root, 4067 spares, 18 added entries and a groove to save: 4096", spares (4067), true},
        {"root, 4068 spares, 18 added entries and a groove to save: 4097", spares (4068), false},
        {"root, 4094 spares: 4095 before the added entries", spares (4094), false},
        {"root, a group of 4066 spares, 18 added entries and a groove to save: 4096", "<g>" + spares (4066) + "</g>",
         true},
        {"root, a group of 4067 spares, 18 added entries and a groove to save: 4097", "<g>" + spares (4067) + "</g>",
         false},
        {"root, 18 parameters, 4067 spares and a groove to save: 4096", allParameters + spares (4067), true},
        {"root, 18 parameters, 4068 spares and a groove to save: 4097", allParameters + spares (4068), false},
        {"root, 18 parameters, 4067 spares and a saved groove: 4096", allParameters + spares (4067) + groove, true},
        {"root, 18 parameters, 4068 spares and a saved groove: 4097, refused by the reader",
         allParameters + spares (4068) + groove, false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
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
        restore (fresh, saved);
        EXPECT_EQ (fresh.seedCounter, 5u);
        EXPECT_TRUE (fresh.isLaneLocked (2));
        EXPECT_EQ (fresh.revision.load(), 1);
    }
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
    constexpr double beatsPerBlock = blockSize * tempo / (rate * 60.0);

    setChoice (processor, ParameterIds::playMode, playMode);
    setChoice (processor, ParameterIds::soundKit, soundKitMidiOnly);
    processor.triggeredSection.store (-1);

    TestPlayHead host;
    host.bpm = tempo;
    processor.setPlayHead (&host);
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> audio (2, blockSize);
    std::vector<BlockMessage> sent;

    for (int block = 0; block * beatsPerBlock < beats; ++block)
    {
        host.ppq = block * beatsPerBlock;
        juce::MidiBuffer midi;

        if (block == 0 && section >= 0)
            midi = toMidiBuffer ({noteOn (0, 60 + section, 100, 1)});

        processor.processBlock (audio, midi);

        for (auto message : fromMidiBuffer (midi))
        {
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
            const auto before = playedMidi (source, performance.playMode, performance.section, performance.beats);
            ASSERT_GT (before.size(), 20u);
            EXPECT_EQ (playedMidi (restored, performance.playMode, performance.section, performance.beats), before);
        }

        // The next generation takes the seed the counter holds, as it would have without the save.
        restored.newPattern (kindVerse);
        source.newPattern (kindVerse);
        EXPECT_EQ (restored.currentPattern, source.currentPattern);
        EXPECT_EQ (restored.seedCounter, source.seedCounter);
    }
}

TEST (SavedState, ASaveWritesTheGrooveOfNowNeverTheOneRestoredEarlier)
{
    PulsewrightAudioProcessor source, processor, reopened;
    source.newSong();
    restore (processor, savedState (source));
    EXPECT_FALSE (processor.parameters.state.getChildWithName ("PATTERN").isValid());
    EXPECT_FALSE (processor.parameters.state.getChildWithName ("SONG").isValid());

    processor.newFill();
    const auto block = savedState (processor);
    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 18 + 2);

    restore (reopened, block);
    EXPECT_EQ (reopened.currentPattern, processor.currentPattern);
    EXPECT_EQ (reopened.currentPattern.kind, kindFill);
    EXPECT_EQ (reopened.song, processor.song);
}

namespace
{
const std::string handMadePattern =
    "<PATTERN name=\"Hand Made\" kind=\"1\" bars=\"1\" seed=\"77\" "
    "events=\"0,0.11,36,100,0;0.5,0.07,42,80,2;0.5,0.07,46,81,2;3.999,0.11,38,127,1\"/>";

const std::string handMadeSections =
    "<SECTION name=\"Intro\" startBar=\"0\" kind=\"0\" bars=\"4\" seed=\"1\" patternName=\"Intro\" "
    "events=\"0,0.11,36,90,0\"/>"
    "<SECTION name=\"Main\" startBar=\"4\" kind=\"3\" bars=\"12\" seed=\"2\" patternName=\"Main Pattern\" "
    "events=\"\"/>";

const std::string handMadeSong =
    "<SONG name=\"Hand Song\" bars=\"16\" seed=\"4294967295\">" + handMadeSections + "</SONG>";

juce::MemoryBlock blockWithGroove (const std::string& groove)
{
    return blockWithRoot ("seedCounter=\"5\" lock1=\"1\"><PARAM id=\"genre\" value=\"3\"/>" + juce::String (groove) +
                          "</PulsewrightState>");
}

std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    EXPECT_NE (at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace (at, from.size(), to);
}
} // namespace

TEST (SavedState, AHandMadeGrooveSuchAsTheEngineMakesIsRestoredAsItIs)
{
    PulsewrightAudioProcessor processor;
    restore (processor, blockWithGroove (handMadePattern + handMadeSong));

    const Pattern pattern{"Hand Made",
                          kindVerse,
                          1,
                          77,
                          {{0.0, 0.11, 36, 100, laneKick},
                           {0.5, 0.07, 42, 80, laneHats},
                           {0.5, 0.07, 46, 81, laneHats},
                           {3.999, 0.11, 38, 127, laneSnare}}};
    Song song{"Hand Song", 16, 4294967295u, {}};
    song.sections.push_back ({"Intro", 0, {"Intro", kindIntro, 4, 1, {{0.0, 0.11, 36, 90, laneKick}}}});
    song.sections.push_back ({"Main", 4, {"Main Pattern", kindChorus, 12, 2, {}}});

    EXPECT_EQ (processor.seedCounter, 5u);
    EXPECT_TRUE (processor.isLaneLocked (laneSnare));
    EXPECT_EQ (genreIndex (processor.parameters), genreHouse);
    EXPECT_EQ (processor.currentPattern, pattern);
    EXPECT_EQ (processor.song, song);
    EXPECT_EQ (processor.patternPlayback->events, pattern.events);
    EXPECT_EQ (processor.songPlayback->events, flattenSong (song));
    EXPECT_EQ (processor.songPlayback->lengthBeats, 64.0);
    EXPECT_EQ (processor.sectionPlayback[1]->lengthBeats, 48.0);
    EXPECT_EQ (processor.sectionPlayback[2], nullptr);
    EXPECT_EQ (processor.settings.seed, seedFor (5));
}

TEST (SavedState, AGrooveThatIsNotOneTheEngineMakesRefusesTheWholeBlock)
{
    const auto groove = handMadePattern + handMadeSong;
    const auto withPattern = [&] (const std::string& from, const std::string& to)
    { return replaced (handMadePattern, from, to) + handMadeSong; };
    const auto withSong = [&] (const std::string& from, const std::string& to)
    { return handMadePattern + replaced (handMadeSong, from, to); };

    std::string nineSections;

    for (int i = 0; i < 9; ++i)
        nineSections += "<SECTION name=\"S\" startBar=\"" + std::to_string (i == 0 ? 0 : 7 + i) +
                        "\" kind=\"1\" bars=\"" + (i == 0 ? "8" : "1") +
                        "\" seed=\"1\" patternName=\"S\" events=\"\"/>";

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
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectRestoreChangesNothing (blockWithGroove (c.groove));
    }
}

TEST (SavedState, TheLargestBlockThisProcessorWritesStaysWithinTheReadersByteBound)
{
    // The longest song lasts 5:00 at the fastest tempo a host can set, 376 bars. Every percentage at its top makes
    // the most hits, with times and velocities humanized into their longest texts; the
    // current pattern is the song's longest section.
    size_t largest = 0;

    for (int genre = 0; genre < numGenres; ++genre)
    {
        for (int structure = 0; structure < numSongStructures; ++structure)
        {
            PulsewrightAudioProcessor processor;

            for (auto* identifier : allIdentifiers)
                if (dynamic_cast<juce::AudioParameterFloat*> (processor.parameters.getParameter (identifier)) !=
                    nullptr)
                    setParameter (processor, identifier, 1.0f);

            setChoice (processor, ParameterIds::genre, genre);
            setChoice (processor, ParameterIds::songDuration, 6);
            setChoice (processor, ParameterIds::songStructure, structure);
            processor.hostBpm.store (300.0);
            processor.newSong();
            ASSERT_EQ (processor.song.totalBars, 376);

            const auto& sections = processor.song.sections;
            const auto longest = std::max_element (sections.begin(), sections.end(),
                                                   [] (const SongSection& a, const SongSection& b)
                                                   { return a.pattern.events.size() < b.pattern.events.size(); });
            processor.selectSection (static_cast<int> (longest - sections.begin()));

            largest = std::max (largest, savedState (processor).getSize());
        }
    }

    // The whole block, pattern and song included, fits the room that the reader keeps for a pattern and a song.
    EXPECT_LE (largest, static_cast<size_t> (savedGrooveReserveBytes));
}

//==============================================================================
// Blocks crafted against the framework's XML reader and value tree: the block reader refuses them before the
// framework reads them, and whatever it reads, the processor saves in a block that it reads again.

namespace
{
/** The text of a block that a new processor saved. */
std::string savedBlockText()
{
    juce::MemoryBlock block;
    PulsewrightAudioProcessor().getStateInformation (block);
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

/** The text of a block that a new processor saved, with attributes added after the root's own ones. */
std::string savedBlockTextWithRootAttributes (const std::string& attributes)
{
    auto text = savedBlockText();
    text.insert (text.find (" lock3=\"0\"") + 10, attributes);
    return text;
}

/** Restores the block into a processor, saves that processor's state and restores it into a fresh one: both blocks
    must be read. */
void expectReadAndSavedReadably (const juce::MemoryBlock& block)
{
    PulsewrightAudioProcessor processor, fresh;
    restore (processor, block);
    ASSERT_EQ (processor.revision.load(), 1) << "the block is read";

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    restore (fresh, saved);
    EXPECT_EQ (fresh.revision.load(), 1) << "the block saved after it is read";
    EXPECT_EQ (fresh.seedCounter, processor.seedCounter);
}

/** A block that is read, and saved in a block that is read again, or ignored. */
struct BlockCase
{
    const char* name;
    std::string text;
    bool read;
};

void expectEachReadOrIgnored (const std::vector<BlockCase>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        if (c.read)
            expectReadAndSavedReadably (blockWithBytes (c.text));
        else
            expectRestoreChangesNothing (blockWithBytes (c.text));
    }
}

/** Runs the work on a thread with a 1 MiB stack, as some hosts give the threads they restore on, and waits for it. */
void onAHostThread (std::function<void()> work)
{
    struct HostThread final : juce::Thread
    {
        explicit HostThread (std::function<void()> w)
            : juce::Thread ("host restore", 1024 * 1024)
            , work (std::move (w))
        {
        }

        void run() override { work(); }

        std::function<void()> work;
    } thread (std::move (work));

    ASSERT_TRUE (thread.startThread());
    thread.waitForThreadToExit (-1);
}

/** n attributes named x0, x1, ... */
std::string extraAttributes (int count)
{
    std::string text;

    for (int i = 0; i < count; ++i)
        text += " x" + std::to_string (i) + "=\"1\"";

    return text;
}
} // namespace

TEST (SavedState, BlocksCraftedAgainstTheFrameworksReaderChangeNothingAndThrowNothing)
{
    const struct
    {
        const char* name;
        const char* root;
    } cases[] = {
        // The framework decodes a binary property into a block of the size its text claims, or throws.
        {"binary property of a negative size", "base64:x=\"-1.\"/>"},
        {"binary property of 64 MiB", "base64:x=\"67108864.\"/>"},
        // Its size reader skips spaces, past the exponent check; the next save would write "9.e0123456789A".
        {"binary property whose exponent hides behind spaces", "base64:x=\"9.e 0 1 2 3 4 5 6 7 8 9 A\"/>"},
        {"binary property of 3 bytes", "seedCounter=\"5\" base64:x=\"3.QUJD\"/>"},
        // A binary property and a text one of the same name become one property: the restore reads one and the save
        // writes the other.
        {"binary counter beside a text one", "base64:seedCounter=\"1.A\" seedCounter=\"5\"/>"},
        {"binary lock beside a text one", "base64:lock0=\"1.A\" lock0=\"1\"/>"},
        {"binary parameter value beside a text one",
         "><PARAM id=\"density\" base64:value=\"1.A\" value=\"0.9\"/></PulsewrightState>"},
        // The framework reads an unknown entity's name as text, and as XML of its own when it begins with '<', in a
        // string of its own whose end a cut reference makes it read past (the fuzz seeds show that to the sanitizer).
        {"unknown entity naming XML cut inside a reference", "seedCounter=\"5\">&<ab b=\"&#x4;</PulsewrightState>"},
        {"unknown entity naming XML", "seedCounter=\"5\">&<ab b=\"1\"/>;</PulsewrightState>"},
        {"unknown entity in a lock", "lock0=\"&yes;\"/>"},
        // A parameter would hold a value that is no number, or too large for it: the host is shown it and the next
        // save writes it.
        {"parameter value nan", "><PARAM id=\"density\" value=\"nan\"/></PulsewrightState>"},
        {"parameter value -NaN after a space", "><PARAM id=\"density\" value=\" -NaN\"/></PulsewrightState>"},
        {"parameter value inf", "><PARAM id=\"swing\" value=\"inf\"/></PulsewrightState>"},
        {"parameter value -inf", "><PARAM id=\"genre\" value=\"-inf\"/></PulsewrightState>"},
        {"parameter value beyond a double", "><PARAM id=\"density\" value=\"1e400\"/></PulsewrightState>"},
        {"parameter value beyond a float", "><PARAM id=\"density\" value=\"3.5e38\"/></PulsewrightState>"},
        {"parameter value below a float", "><PARAM id=\"density\" value=\"-3.5e38\"/></PulsewrightState>"},
        {"nan for an entry of no parameter", "><PARAM id=\"spare\" value=\"nan\"/></PulsewrightState>"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectRestoreChangesNothing (blockWithRoot (c.root));
    }

    // The largest a float holds is still a value.
    PulsewrightAudioProcessor processor;
    restore (processor, blockWithRoot ("><PARAM id=\"density\" value=\"3.4e38\"/></PulsewrightState>"));
    EXPECT_EQ (processor.revision.load(), 1);
    EXPECT_EQ (parameterValue (processor.parameters, "density"), 1.0f);
}

TEST (SavedState, OnlyXmlsOwnReferencesAreReadAndTheNextSaveWritesWhatTheyNamed)
{
    // Every form XML allows, in an entry that the tree keeps and every save writes again.
    const std::string references = "x&amp;&lt;&gt;&quot;&apos;&#65;&#x42;&#x0000004A;&#000000000075;&#9;&#10;&#13;"
                                   "&#xC1;&#x10FFFF;";
    const auto named = juce::String::fromUTF8 ("x&<>\"'ABJK\t\n\r\xC3\x81\xF4\x8F\xBF\xBF");
    const auto block =
        blockWithRoot ("seedCounter=\"5\"><PARAM id=\"" + references + "\" value=\"1\"/></PulsewrightState>");

    PulsewrightAudioProcessor processor, fresh;
    restore (processor, block);
    EXPECT_TRUE (processor.parameters.state.getChildWithProperty ("id", named).isValid());
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    restore (fresh, saved);
    EXPECT_EQ (fresh.revision.load(), 1);
    EXPECT_TRUE (fresh.parameters.state.getChildWithProperty ("id", named).isValid());

    // In a value and in text content alike. The framework reads the first four as their lower-case forms, and some
    // of the rest as a character or two after the end of the reference.
    const char* const refused[] = {"&AMP;",        "&Amp;",  "&amp",   "& ",       "&nbsp;",        "&#;",
                                   "&#x;",         "&#X41;", "&#x4G;", "&#-65;",   "&#x000000041;", "&#0000000000065;",
                                   "&#0;",         "&#1;",   "&#x1F;", "&#xD800;", "&#xFFFE;",      "&#x110000;",
                                   "&#4294967361;"};

    for (const std::string reference : refused)
    {
        SCOPED_TRACE (reference);
        expectRestoreChangesNothing (blockWithRoot ("seedCounter=\"5\" extra=\"" + reference + "\"/>"));
        expectRestoreChangesNothing (blockWithRoot ("seedCounter=\"5\">" + reference + "</PulsewrightState>"));
    }

    // The characters XML leaves out are refused raw as well, since the next save writes them as references.
    for (const std::string raw : {"\x01", "\x08", "\x0B", "\x1F", "\xEF\xBF\xBE", "\xEF\xBF\xBF"})
    {
        SCOPED_TRACE (juce::String::toHexString (raw.data(), static_cast<int> (raw.size())));
        expectRestoreChangesNothing (blockWithBytes ("<PulsewrightState seedCounter=\"5\" extra=\"" + raw + "\"/>"));
    }
}

TEST (SavedState, PlainXmlIsReadWhateverItsLayoutAndTextThatIsNotIsIgnored)
{
    const char* const readable[] = {
        "<PulsewrightState seedCounter=\"5\"/>",
        "\n<?xml version=\"1.0\"?>\n<!-- by hand -->\n<?editor keep?>\n<PulsewrightState\n  seedCounter = '5'\n"
        "  lock1=\"1\">\n  <!-- a comment -->\n  <PARAM id=\"swing\" value=\"0.25\"/>\n  text <![CDATA[<a>]]> &amp; "
        "more\n"
        "</PulsewrightState >\n<!-- after -->\n",
        "<PulsewrightState seedCounter=\"5\" note=\"a > b, 'quoted'\" other='\"'/>",
    };

    for (const std::string text : readable)
    {
        SCOPED_TRACE (text);
        PulsewrightAudioProcessor processor;
        restore (processor, blockWithBytes (text));
        EXPECT_EQ (processor.seedCounter, 5u);
    }

    const char* const notXml[] = {
        "<PulsewrightState seedCounter=\"5\"></Other>",
        "<PulsewrightState seedCounter=\"5\"lock0=\"1\"/>",
        "< PulsewrightState seedCounter=\"5\"/>",
        "<PulsewrightState seedCounter=\"5\" note=\"a < b\"/>",
        "<PulsewrightState seedCounter=\"5\"/> text",
        "<PulsewrightState seedCounter=\"5\"/><PulsewrightState/>",
        "<PulsewrightState seedCounter=5/>",
        "<PulsewrightState seedCounter=\"5\" lock\xC3\xA9=\"1\"/>",
        "<PulsewrightState seedCounter=\"5\"><!ELEMENT a ANY></PulsewrightState>",
        "<PulsewrightState seedCounter=\"5\"/ >",
        "<PulsewrightState seedCounter=\"5\"><1a/></PulsewrightState>",
        "<PulsewrightState seedCounter=\"5\"><!-- open </PulsewrightState>",
    };

    for (const std::string text : notXml)
    {
        SCOPED_TRACE (text);
        expectRestoreChangesNothing (blockWithBytes (text));
    }
}

TEST (SavedState, ASongsSectionsAreTheDeepestElementsReadEvenOnAHostThreadWithASmallStack)
{
    // Shaped like the processor's largest blocks: parameters, a pattern, and a song of eight sections, with hits in
    // long texts. One level more is refused.
    std::string events;

    while (events.size() < 40000)
        events += "12.375 0.25 36 112 0;";

    std::string song = "<PATTERN name=\"Verse\" kind=\"1\" bars=\"4\" seed=\"7\" events=\"" + events +
                       "\"/><SONG name=\"Song\" bars=\"64\" seed=\"7\">";

    for (int i = 0; i < 8; ++i)
        song += "<SECTION name=\"Verse A\" startBar=\"0\" kind=\"1\" bars=\"8\" seed=\"7\" patternName=\"Verse A\" "
                "events=\"" +
                events + "\"/>";

    const auto songBlock = blockWithRoot ("seedCounter=\"5\">" + song + "</SONG></PulsewrightState>");
    const auto deeperBlock =
        blockWithRoot ("seedCounter=\"5\">" + song + "<SECTION><HIT/></SECTION></SONG></PulsewrightState>");

    // The framework's reader recurses once per level: 4077 levels overflow a 1 MiB stack.
    const std::string nested = std::string ("seedCounter=\"5\">") +
                               juce::String::repeatedString ("<a>", 4077).toStdString() +
                               juce::String::repeatedString ("</a>", 4077).toStdString() + "</PulsewrightState>";

    // What the pattern and the song hold is for the restore to judge; the reader takes the shape, and the same tree
    // written again.
    bool read = false, readAgain = false;
    onAHostThread (
        [&]
        {
            const auto tree =
                parseStateBlob (songBlock.getData(), static_cast<int> (songBlock.getSize()), "PulsewrightState");
            read = tree.isValid();
            juce::MemoryBlock rewritten;
            juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), rewritten);
            readAgain = parseStateBlob (rewritten.getData(), static_cast<int> (rewritten.getSize()), "PulsewrightState")
                            .isEquivalentTo (tree);
        });
    EXPECT_TRUE (read);
    EXPECT_TRUE (readAgain);

    for (const auto& block : {deeperBlock, blockWithRoot (nested)})
    {
        PulsewrightAudioProcessor another;
        moveAwayFromDefaults (another);
        const Observed before (another);
        onAHostThread ([&] { restore (another, block); });
        before.expectEqual (Observed (another));
    }
}

TEST (SavedState, AnElementHoldsAtMost16AttributesCountingThoseTheNextSaveAdds)
{
    const std::string own = " seedCounter=\"5\" lock0=\"0\" lock1=\"1\" lock2=\"0\" lock3=\"0\"";
    auto root = [] (const std::string& attributes) { return "<PulsewrightState" + attributes + "/>"; };
    auto entry = [] (const std::string& attributes)
    { return "<PulsewrightState seedCounter=\"5\"><PARAM" + attributes + "/></PulsewrightState>"; };
    auto thirdLevel = [] (const std::string& attributes)
    { return "<PulsewrightState seedCounter=\"5\"><g><e" + attributes + "/></g></PulsewrightState>"; };
    expectEachReadOrIgnored ({
        {"root: its own 5 and 11 more", root (own + extraAttributes (11)), true},
        {"root: its own 5 and 12 more", root (own + extraAttributes (12)), false},
        {"root: 11, and the 5 that the save adds", root (extraAttributes (11)), true},
        {"root: 12, and the 5 that the save adds", root (extraAttributes (12)), false},
        {"root: 20000", root (extraAttributes (20000)), false},
        {"parameter entry: id, value and 14 more", entry (" id=\"density\" value=\"0.5\"" + extraAttributes (14)),
         true},
        {"parameter entry: id, value and 15 more", entry (" id=\"density\" value=\"0.5\"" + extraAttributes (15)),
         false},
        {"parameter entry: id, 14 more and the value that the save adds",
         entry (" id=\"density\"" + extraAttributes (14)), true},
        {"parameter entry: id, 15 more and the value that the save adds",
         entry (" id=\"density\"" + extraAttributes (15)), false},
        {"third level: 16", thirdLevel (extraAttributes (16)), true},
        {"third level: 17", thirdLevel (extraAttributes (17)), false},
    });
}

TEST (SavedState, TheMostAttributesABlockMayHoldLeaveRoomForWhatTheRestoreAndTheNextSaveAdd)
{
    // The root's own 5 and the given number more, 16 to an element. The restore adds the parameters' entries and the
    // next save may add more; the block with the most that is still read must save one that is read again.
    auto blockWith = [] (int attributes)
    {
        std::string text = "<PulsewrightState seedCounter=\"5\" lock0=\"0\" lock1=\"1\" lock2=\"0\" lock3=\"0\">";

        for (int left = attributes; left > 0; left -= 16)
            text += "<e" + extraAttributes (std::min (left, 16)) + "/>";

        return blockWithBytes (text + "</PulsewrightState>");
    };

    auto isRead = [&] (int attributes)
    {
        PulsewrightAudioProcessor processor;
        restore (processor, blockWith (attributes));
        return processor.revision.load() == 1;
    };

    int most = 0, tooMany = 4096;
    ASSERT_TRUE (isRead (most));
    ASSERT_FALSE (isRead (tooMany));

    while (tooMany - most > 1)
        (isRead ((most + tooMany) / 2) ? most : tooMany) = (most + tooMany) / 2;

    EXPECT_GT (most, 3000) << "room for far more than the hundred this processor writes";
    expectReadAndSavedReadably (blockWith (most));

    // The elements the restore says it and the next save add may hold 16 each, besides the root's own ones that the
    // block lacks.
    auto treeWith = [] (int attributes)
    {
        std::string text = "<PulsewrightState>";

        for (int left = attributes; left > 0; left -= 16)
            text += "<e" + extraAttributes (std::min (left, 16)) + "/>";

        const auto block = blockWithBytes (text + "</PulsewrightState>");
        return parseStateBlob (block.getData(), static_cast<int> (block.getSize()), "PulsewrightState");
    };

    EXPECT_TRUE (fitsStateElementLimit (treeWith (4096 - 5 - 16), 1));
    EXPECT_FALSE (fitsStateElementLimit (treeWith (4096 - 5 - 16 + 1), 1));

    // Too many in the text itself: the reader refuses it before the framework reads the names.
    const auto overTheBound = blockWith (4092);
    EXPECT_FALSE (parseStateBlob (overTheBound.getData(), static_cast<int> (overTheBound.getSize()), "PulsewrightState")
                      .isValid());
}

TEST (SavedState, ABlockHoldsAtMostFourMebibytesAsGivenAndAsTheNextSaveWritesIt)
{
    // A block the processor saved, with elements added whose values hold the given number of '"' characters, and a
    // root attribute that grows it to the given size. A '"' takes one byte in the block and six in the next save,
    // which writes it as "&quot;"; 150 to a value, so that the references they become stay cheap to read.
    auto grown = [] (size_t quotes, size_t bytes)
    {
        std::string elements;

        for (size_t left = quotes; left > 0;)
        {
            elements += "<e";

            for (int a = 0; a < 16 && left > 0; ++a)
            {
                const auto count = std::min<size_t> (150, left);
                elements += " a" + std::to_string (a) + "='" + std::string (count, '"') + "'";
                left -= count;
            }

            elements += "/>";
        }

        auto text = savedBlockTextWithRootAttributes (" pad=\"\"");
        text.insert (text.rfind ("</PulsewrightState>"), elements);
        text.insert (text.find (" pad=\"") + 6, std::string (bytes - text.size(), 'x'));
        return text;
    };

    // A save after the restore adds a pattern and a song, so the bound on what it writes keeps room for them.
    const auto bound = static_cast<size_t> (maxStateTextBytes - savedGrooveReserveBytes);
    constexpr size_t quotes = 300000;

    expectEachReadOrIgnored ({
        {"the bound", grown (0, bound), true},
        {"a byte more", grown (0, bound + 1), false},
        {"the bound in the next save", grown (quotes, bound - 5 * quotes), true},
        {"a byte more in the next save", grown (quotes, bound - 5 * quotes + 1), false},
    });
}

TEST (SavedState, AValueFullOfReferencesIsReadUpToOneBoundAsGivenAndAsTheNextSaveWritesIt)
{
    // The framework's reader walks the value read so far at every reference in it: at the n-th of n references to
    // a two-byte character at the start of a value it has 2 (n - 1) bytes to walk, n (n - 1) in all. That stays within
    // the 32 MiB allowed for 5793 references and not for 5794. The next save writes the same characters, given raw,
    // as references.
    for (const auto& [count, read] : {std::pair (5793, true), std::pair (5794, false)})
    {
        const auto referenced = juce::String::repeatedString ("&#233;", count).toStdString();
        const auto raw = juce::String::repeatedString (juce::String::fromUTF8 ("\xC3\xA9"), count).toStdString();

        for (const auto& value : {referenced, raw})
        {
            SCOPED_TRACE (std::to_string (count) + (value == raw ? " raw" : " references"));
            expectEachReadOrIgnored ({{"", savedBlockTextWithRootAttributes (" pad=\"" + value + "\""), read}});
        }
    }
}
