#include "PluginTestSupport.h"

#include <gtest/gtest.h>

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

/** A state block around any text: magic, the length field, the text and the closing zero byte. */
juce::MemoryBlock blockWithText (const juce::String& text, juce::int64 lengthField = -1)
{
    const auto utf8 = text.toStdString();
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (lengthField >= 0 ? lengthField : static_cast<juce::int64> (utf8.size())));
    out.write (utf8.data(), utf8.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock blockWithRoot (const juce::String& rootAttributesAndChildren)
{
    return blockWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PulsewrightState " + rootAttributesAndChildren);
}

void restore (PulsewrightAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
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
    restore (processor, block);
    before.expectEqual (Observed (processor));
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

    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_TRUE (child->hasAttribute ("value"));
        ids.insert (child->getStringAttribute ("id"));
    }

    EXPECT_EQ (xml->getNumChildElements(), 18);
    EXPECT_EQ (ids, std::set<juce::String> (std::begin (allIdentifiers), std::end (allIdentifiers)));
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

TEST (SavedState, ARoundTripRestoresParametersCounterAndLocksAndRegeneratesAVerse)
{
    PulsewrightAudioProcessor source;
    moveAwayFromDefaults (source);
    source.seedCounter = 7;
    juce::MemoryBlock block;
    source.getStateInformation (block);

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

    juce::MemoryBlock again;
    restored.getStateInformation (again);
    EXPECT_EQ (again, block);
}

TEST (SavedState, TheNextVerseAfterARestoreRepeatsTheRestoredOne)
{
    PulsewrightAudioProcessor source;
    source.seedCounter = 12;
    juce::MemoryBlock block;
    source.getStateInformation (block);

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
         withByte (blockWithText (referenceText + "1;\"/>"), 8 + referenceText.length(), 0)},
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
    // The bytes go into the block as they are, past the framework's text conversions.
    auto blockWithBytes = [] (const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (text.size()));
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    };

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
    EXPECT_EQ (tree.getNumChildren(), 18);
    EXPECT_EQ (static_cast<int> (tree.getProperty ("seedCounter")), 1);

    EXPECT_FALSE (parseStateBlob (valid.getData(), size, "Pulsewright").isValid());
    EXPECT_FALSE (parseStateBlob (valid.getData(), size, "PULSEWRIGHTSTATE").isValid());
    EXPECT_FALSE (parseStateBlob (valid.getData(), 8, "PulsewrightState").isValid());
}

TEST (SavedState, AtTheElementLimitEveryAcceptedBlockSavesOneThatAFreshProcessorAccepts)
{
    // The reader takes 4096 elements at most, the root included, and a restore adds an entry for each of the 18
    // parameters that the block does not mention; the block saved afterwards holds those too.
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

    const struct
    {
        const char* name;
        std::string children;
        bool accepted;
    } cases[] = {
        {"root, 4077 spares and 18 added entries: 4096", spares (4077), true},
        {"root, 4078 spares and 18 added entries: 4097", spares (4078), false},
        {"root, 4094 spares: 4095 before the added entries", spares (4094), false},
        {"root, a group of 4076 spares and 18 added entries: 4096", "<g>" + spares (4076) + "</g>", true},
        {"root, a group of 4077 spares and 18 added entries: 4097", "<g>" + spares (4077) + "</g>", false},
        {"root, 18 parameters and 4077 spares: 4096", allParameters + spares (4077), true},
        {"root, 18 parameters and 4078 spares: 4097, refused by the reader", allParameters + spares (4078), false},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto block = blockWithRoot ("seedCounter=\"5\" lock2=\"1\">" + juce::String (c.children)
                                          + "</PulsewrightState>");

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
