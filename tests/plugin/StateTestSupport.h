#pragma once

// What the saved-state tests share: blocks made by hand, restore and save, and the reader's limits as the tests meet
// them.

#include "PluginTestSupport.h"
#include "SavedGroove.h"
#include "StateBlockReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

inline const char* const allIdentifiers[] = {"genre",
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

//==============================================================================
// The reader's limits as the tests meet them, worked out from its own. A restore adds an entry for each parameter
// that a block does not mention, and the next save writes those, the root's own attributes and a groove; the reader
// keeps room for all of them.

inline constexpr int numParameters = static_cast<int> (std::size (parameterTable));

inline constexpr int numRootAttributesOfEverySave = static_cast<int> (std::size (rootAttributesOfEverySave));

/** Elements that a readable block may hold besides its root and the parameters' entries: the next save adds a groove
    of up to maxSavedGrooveElements. */
inline int mostSpareElements()
{
    return maxStateElements - 1 - numParameters - maxSavedGrooveElements();
}

/** Attributes that the elements of a readable block that mentions no parameter may hold besides the root's own: each
    entry that the restore adds and each element of the groove that the next save adds is counted with as many as an
    element may hold. */
inline int mostSpareAttributes()
{
    return maxStateAttributes - numRootAttributesOfEverySave -
           maxStateElementAttributes * (numParameters + maxSavedGrooveElements());
}

/** References to a two-byte character, from the start of one value, that a readable block may hold: the framework
    walks the 2 (k - 1) bytes read before the k-th, so n of them cost n (n - 1) in all. */
constexpr int mostTwoByteReferencesInOneValue()
{
    uint64_t n = 1;

    while ((n + 1) * n <= maxStateReferenceWork)
        ++n;

    return static_cast<int> (n);
}

//==============================================================================
/** A state block around any bytes, which go in as they are, past the framework's text conversions: magic, the length
    field, the bytes and the closing zero byte. */
inline juce::MemoryBlock blockWithBytes (const std::string& bytes, juce::int64 lengthField = -1)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (lengthField >= 0 ? lengthField : static_cast<juce::int64> (bytes.size())));
    out.write (bytes.data(), bytes.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** A state block around any text. */
inline juce::MemoryBlock blockWithText (const juce::String& text, juce::int64 lengthField = -1)
{
    return blockWithBytes (text.toStdString(), lengthField);
}

inline juce::MemoryBlock blockWithRoot (const juce::String& rootAttributesAndChildren)
{
    return blockWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PulsewrightState " + rootAttributesAndChildren);
}

/** n attributes named x0, x1, ... */
inline std::string extraAttributes (int count)
{
    std::string text;

    for (int i = 0; i < count; ++i)
        text += " x" + std::to_string (i) + "=\"1\"";

    return text;
}

/** The tree that the block reader makes of a block: invalid when it refuses the block. */
inline juce::ValueTree readStateBlock (const juce::MemoryBlock& block)
{
    return parseStateBlob (block.getData(), static_cast<int> (block.getSize()), "PulsewrightState");
}

inline void restore (PulsewrightAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

inline juce::MemoryBlock savedState (PulsewrightAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

//==============================================================================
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
inline void moveAwayFromDefaults (PulsewrightAudioProcessor& processor)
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
inline void expectRestoreChangesNothing (const juce::MemoryBlock& block)
{
    PulsewrightAudioProcessor processor;
    moveAwayFromDefaults (processor);
    const Observed before (processor);
    EXPECT_NO_THROW (restore (processor, block));
    before.expectEqual (Observed (processor));

    juce::MemoryBlock saved;
    EXPECT_NO_THROW (processor.getStateInformation (saved));
}

/** The reader takes the block; a processor restores it, and a fresh one restores the block that it saves then. */
inline void expectReadAndSavedReadably (const juce::MemoryBlock& block)
{
    ASSERT_TRUE (readStateBlock (block).isValid()) << "the reader takes the block";

    PulsewrightAudioProcessor processor, fresh;
    restore (processor, block);
    ASSERT_EQ (processor.revision.load(), 1) << "the block is read";

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    restore (fresh, saved);
    EXPECT_EQ (fresh.revision.load(), 1) << "the block saved after it is read";
    EXPECT_EQ (fresh.seedCounter, processor.seedCounter);
}
