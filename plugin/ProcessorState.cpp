#include "PulsewrightAudioProcessor.h"

#include "PatternGenerator.h"
#include "SongBuilder.h"

#include <string_view>

// The saved state is the parameter tree with the seed counter and the lane locks added, in the framework's binary
// XML block: "VC2!", a 32-bit little-endian text length, the UTF-8 text and a zero byte. Pattern and song are not
// saved; a restore regenerates them.

namespace
{
constexpr uint32_t stateBlockMagic = 0x21324356; // "VC2!" read as little-endian
const juce::Identifier seedCounterProperty ("seedCounter");

juce::Identifier lockProperty (int lane)
{
    return juce::Identifier ("lock" + juce::String (lane));
}

/** The framework's XML reader recurses once per nesting level and once per entity reference of a document type
    declaration, so a deeply nested or self-referencing document exhausts the stack. No block of this plug-in
    declares a document type or comes near the element limit; a text that does is not taken for one. Every element
    opens with '<' and a name, so counting those bounds the nesting whatever else the text holds.
    The same reader never returns from a processing instruction inside an element that text follows: it skips the
    instruction, then steps back before it to read the text and finds none. This plug-in's blocks hold one only
    before the root element (the XML declaration). */
bool isSafeForTheXmlReader (const char* text, int numBytes)
{
    constexpr int maxElements = 4096;
    const std::string_view view (text, static_cast<size_t> (numBytes));

    if (view.find ("<!DOCTYPE") != std::string_view::npos)
        return false;

    int elements = 0;

    for (size_t i = 0; i + 1 < view.size(); ++i)
    {
        if (view[i] != '<')
            continue;

        if (view[i + 1] == '?' && elements > 0)
            return false;

        if (view[i + 1] != '/' && view[i + 1] != '?' && view[i + 1] != '!' && ++elements > maxElements)
            return false;
    }

    return true;
}

/** The framework's number reader adds up the digits of an exponent in an int with no bound, so a long exponent in a
    parameter's value overflows it. The numbers in this plug-in's blocks have exponents of a few digits at most. */
bool hasOverlongExponent (std::string_view text)
{
    constexpr size_t maxExponentDigits = 9;

    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != 'e' && text[i] != 'E')
            continue;

        auto end = i + 1;

        if (end < text.size() && (text[end] == '+' || text[end] == '-'))
            ++end;

        const auto firstDigit = end;

        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;

        if (end - firstDigit > maxExponentDigits)
            return true;
    }

    return false;
}

/** A parameter that a restored block does not mention keeps its current value. This framework version would reset
    it to its default when the parameter tree adds the missing entry, so the entry is added here first, holding the
    current value. */
void keepUnmentionedParameters (juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree)
{
    static const juce::Identifier idProperty ("id"), valueProperty ("value"), parameterType ("PARAM");

    for (auto* parameter : parameters.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || tree.getChildWithProperty (idProperty, ranged->paramID).isValid())
            continue;

        juce::ValueTree entry (parameterType);
        entry.setProperty (idProperty, ranged->paramID, nullptr);
        entry.setProperty (valueProperty, parameters.getRawParameterValue (ranged->paramID)->load(), nullptr);
        tree.appendChild (entry, nullptr);
    }
}
} // namespace

juce::ValueTree parseStateBlob (const void* data, int sizeInBytes, juce::Identifier expectedType)
{
    if (data == nullptr || sizeInBytes <= 8)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != stateBlockMagic)
        return {};

    const auto textLength = static_cast<int32_t> (juce::ByteOrder::littleEndianInt (bytes + 4));

    if (textLength <= 0)
        return {};

    // A length field beyond the data is cut to the data.
    const int numTextBytes = juce::jmin (sizeInBytes - 8, static_cast<int> (textLength));

    // Malformed UTF-8 cannot be a well-formed document, and the framework's decoder must not be handed any.
    if (!juce::CharPointer_UTF8::isValidString (bytes + 8, numTextBytes))
        return {};

    if (!isSafeForTheXmlReader (bytes + 8, numTextBytes) ||
        hasOverlongExponent (std::string_view (bytes + 8, static_cast<size_t> (numTextBytes))))
        return {};

    const auto element = juce::parseXML (juce::String::fromUTF8 (bytes + 8, numTextBytes));

    if (element == nullptr)
        return {};

    auto tree = juce::ValueTree::fromXml (*element);

    if (!tree.isValid() || tree.getType() != expectedType)
        return {};

    return tree;
}

void PulsewrightAudioProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    auto state = parameters.copyState();
    state.setProperty (seedCounterProperty, static_cast<juce::int64> (seedCounter), nullptr);

    for (int lane = 0; lane < numDrumLanes; ++lane)
        state.setProperty (lockProperty (lane), laneLocks[static_cast<size_t> (lane)].load(), nullptr);

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destination);
}

void PulsewrightAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto tree = parseStateBlob (data, sizeInBytes, parameters.state.getType());

    if (!tree.isValid())
        return;

    // The framework's text-to-integer conversion, then the low 32 bits of it.
    const auto counter = static_cast<juce::int64> (tree.getProperty (seedCounterProperty, 1));
    seedCounter = static_cast<uint32_t> (static_cast<uint64_t> (counter));

    for (int lane = 0; lane < numDrumLanes; ++lane)
        laneLocks[static_cast<size_t> (lane)].store (static_cast<bool> (tree.getProperty (lockProperty (lane), false)));

    keepUnmentionedParameters (parameters, tree);
    parameters.replaceState (tree);

    const juce::ScopedLock lock (stateLock);
    readParameters();
    settings.seed = seedFor (seedCounter);
    currentPattern = generatePattern (settings, kindVerse, 2, 0);
    song = buildSong (settings, songBarsFor (parameters, currentBpm()), songStructureIndex (parameters));
    publishPatternPlayback();
    publishSongPlayback();
    ++revision;
}
