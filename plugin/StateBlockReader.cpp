#include "StateBlockReader.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

// A saved-state block is the framework's binary XML block: "VC2!", a 32-bit little-endian text length, the UTF-8
// text and a zero byte. Hosts hand back whatever they stored, so the text passes the checks below before the
// framework's XML reader sees it.

namespace
{
constexpr uint32_t stateBlockMagic = 0x21324356; // "VC2!" read as little-endian

/** Elements a readable block may hold, the root included. A restore adds an entry for each parameter that the block
    does not mention, and the block saved afterwards holds those too, so it accepts a block only when the sum stays
    within this: every block this processor saves is then readable again. */
constexpr int maxStateElements = 4096;

/** UTF-8 up to the first zero byte, where the framework's strings end, as the standard defines it: no overlong
    forms, surrogates or code points past U+10FFFF. The framework's own check lets overlong forms through, and its
    XML reader and writer do not carry them over unchanged, so a block saved after one would not read back. */
bool isWellFormedUtf8 (std::string_view text)
{
    size_t i = 0;

    while (i < text.size() && text[i] != 0)
    {
        const auto lead = static_cast<unsigned char> (text[i++]);

        if (lead < 0x80)
            continue;

        size_t continuationBytes = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the byte after the lead

        if (lead >= 0xC2 && lead <= 0xDF)
            continuationBytes = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
            continuationBytes = 2;
        else if (lead >= 0xF0 && lead <= 0xF4)
            continuationBytes = 3;
        else
            return false;

        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
        else if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;

        if (text.size() - i < continuationBytes)
            return false;

        for (size_t k = 0; k < continuationBytes; ++k)
        {
            const auto byte = static_cast<unsigned char> (text[i++]);

            if (byte < (k == 0 ? low : 0x80) || byte > (k == 0 ? high : 0xBF))
                return false;
        }
    }

    return true;
}

/** The framework's XML reader recurses once per nesting level and once per entity reference of a document type
    declaration, so a deeply nested or self-referencing document exhausts the stack. No block of this plug-in
    declares a document type or holds more than maxStateElements elements; a text that does is not taken for
    one. Every element opens with '<' and a name, so counting those bounds the nesting whatever else the text
    holds.
    The same reader never returns from a processing instruction inside an element that text follows: it skips the
    instruction, then steps back before it to read the text and finds none. This plug-in's blocks hold one only
    before the root element (the XML declaration).
    It also steps past the end of its input when the text ends inside a hexadecimal character reference ("&#x4"
    and nothing after it), reading beyond the string. The text it reads ends at the first zero byte. */
bool isSafeForTheXmlReader (const char* text, int numBytes)
{
    const std::string_view view (text, static_cast<size_t> (numBytes));

    if (view.find ("<!DOCTYPE") != std::string_view::npos)
        return false;

    const auto readable = view.substr (0, view.find ('\0'));

    for (auto at = readable.find ("&#"); at != std::string_view::npos; at = readable.find ("&#", at + 2))
    {
        auto end = at + 2;

        if (end == readable.size() || (readable[end] != 'x' && readable[end] != 'X'))
            continue;

        ++end;

        while (end < readable.size() && std::isxdigit (static_cast<unsigned char> (readable[end])) != 0)
            ++end;

        if (end == readable.size())
            return false;
    }

    int elements = 0;

    for (size_t i = 0; i + 1 < view.size(); ++i)
    {
        if (view[i] != '<')
            continue;

        if (view[i + 1] == '?' && elements > 0)
            return false;

        if (view[i + 1] != '/' && view[i + 1] != '?' && view[i + 1] != '!' && ++elements > maxStateElements)
            return false;
    }

    return true;
}

/** The framework's number reader adds up the digits of an exponent in an int with no bound, so a long exponent in a
    parameter's value overflows it. The numbers in this plug-in's blocks have exponents of a few digits at most. The
    values are checked as the XML reader returns them, character references already replaced. */
bool hasOverlongExponent (const juce::String& value)
{
    constexpr int maxExponentDigits = 9;
    auto p = value.getCharPointer();

    while (!p.isEmpty())
    {
        const auto c = p.getAndAdvance();

        if (c != 'e' && c != 'E')
            continue;

        if (*p == '+' || *p == '-')
            ++p;

        int digits = 0;

        while (p.isDigit())
        {
            ++p;

            if (++digits > maxExponentDigits)
                return true;
        }
    }

    return false;
}

bool hasOverlongExponent (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (hasOverlongExponent (element.getAttributeValue (i)))
            return true;

    for (const auto* child : element.getChildIterator())
        if (hasOverlongExponent (*child))
            return true;

    return false;
}

/** Well-formed XML names an attribute once per element, and the framework's reader keeps every copy of a repeated
    one: a restore would read the first copy while the next save writes the last, so the processor would save other
    locks or values than it restored. */
bool hasRepeatedAttribute (const juce::XmlElement& element)
{
    std::vector<juce::String> names;
    names.reserve (static_cast<size_t> (element.getNumAttributes()));

    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.push_back (element.getAttributeName (i));

    std::sort (names.begin(), names.end());

    if (std::adjacent_find (names.begin(), names.end()) != names.end())
        return true;

    for (const auto* child : element.getChildIterator())
        if (hasRepeatedAttribute (*child))
            return true;

    return false;
}

int countElements (const juce::ValueTree& tree)
{
    int count = 1;

    for (const auto& child : tree)
        count += countElements (child);

    return count;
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
    if (!isWellFormedUtf8 (std::string_view (bytes + 8, static_cast<size_t> (numTextBytes))))
        return {};

    if (!isSafeForTheXmlReader (bytes + 8, numTextBytes))
        return {};

    const auto element = juce::parseXML (juce::String::fromUTF8 (bytes + 8, numTextBytes));

    if (element == nullptr || hasOverlongExponent (*element) || hasRepeatedAttribute (*element))
        return {};

    auto tree = juce::ValueTree::fromXml (*element);

    if (!tree.isValid() || tree.getType() != expectedType)
        return {};

    return tree;
}

bool fitsStateElementLimit (const juce::ValueTree& tree, int entriesToAdd)
{
    return countElements (tree) + entriesToAdd <= maxStateElements;
}
