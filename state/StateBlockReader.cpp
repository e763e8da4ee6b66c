#include "StateBlockReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

// A saved-state block is the framework's binary XML block: "VC2!", a 32-bit little-endian text length, the UTF-8
// text and a zero byte. Hosts hand back whatever they stored, so the text passes the checks below before the
// framework's XML reader sees it.
//
// The framework's XML reader and tree accept far more than well-formed XML and misbehave on some of it: they recurse
// once per nesting level, read past the end of their input, decode binary properties of any claimed size, take an
// unknown entity's name for more XML, and slow down with the square of the text on some shapes. So the text must be
// plain XML of the shape this processor writes, within bounds a little over what its largest block needs, checked in
// one pass that is linear in the text's length; only then does the framework read it.

namespace
{
constexpr uint32_t stateBlockMagic = 0x21324356; // "VC2!" read as little-endian

/** Attributes that the next save adds to an element at the given depth, the root's being 1, whose attributes are those
    for which holds (name) is true: the root's own ones that it lacks, and a value for an entry of the root that names
    a parameter by its id. */
template<typename Holds> int attributesTheNextSaveAdds (int depth, Holds&& holds)
{
    if (depth == 1)
        return static_cast<int> (std::count_if (std::begin (rootAttributesOfEverySave),
                                                std::end (rootAttributesOfEverySave),
                                                [&] (std::string_view name) { return !holds (name); }));

    return depth == 2 && holds ("id") && !holds ("value") ? 1 : 0;
}

/** What the framework writes before the root: "<?xml version="1.0" encoding="UTF-8"?> ". */
constexpr size_t writtenDeclarationBytes = 39;

/** A character that XML allows in a document, raw or as a reference. The framework writes every character of a value
    outside plain ASCII as a numeric reference, so the raw and the referenced forms must be accepted alike. */
bool isXmlCharacter (uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

/** Reads the UTF-8 character at text[at], as the standard defines the encoding (no overlong forms, surrogates or code
    points past U+10FFFF), and moves past it. False when the bytes there are not one. */
bool readUtf8Character (std::string_view text, size_t& at, uint32_t& character)
{
    const auto lead = static_cast<unsigned char> (text[at++]);

    if (lead < 0x80)
    {
        character = lead;
        return true;
    }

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

    if (text.size() - at < continuationBytes)
        return false;

    character = lead & (0x3Fu >> continuationBytes);

    for (size_t k = 0; k < continuationBytes; ++k)
    {
        const auto byte = static_cast<unsigned char> (text[at++]);

        if (byte < (k == 0 ? low : 0x80) || byte > (k == 0 ? high : 0xBF))
            return false;

        character = (character << 6) | (byte & 0x3Fu);
    }

    return true;
}

/** Well-formed UTF-8 of characters that XML allows. The framework's own UTF-8 check lets overlong forms through, and
    its XML reader and writer do not carry them over unchanged, so a block saved after one would not read back. */
bool isXmlCharacterText (std::string_view text)
{
    for (size_t at = 0; at < text.size();)
    {
        uint32_t character = 0;

        if (!readUtf8Character (text, at, character) || !isXmlCharacter (character))
            return false;
    }

    return true;
}

size_t utf8Length (uint32_t character)
{
    return character < 0x80 ? 1 : character < 0x800 ? 2 : character < 0x10000 ? 3 : 4;
}

/** Bytes the framework's writer needs for one character of an attribute value: itself for the plain printable ASCII
    characters it leaves alone, otherwise a reference. */
size_t writtenLength (uint32_t character)
{
    constexpr std::string_view plainPunctuation = " .,;:-()_+=?!$#@[]/|*%~{}'\\";

    if ((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
        (character >= '0' && character <= '9') ||
        (character < 0x80 && plainPunctuation.find (static_cast<char> (character)) != std::string_view::npos))
        return 1;

    if (character == '&')
        return std::string_view ("&amp;").size();

    if (character == '"')
        return std::string_view ("&quot;").size();

    if (character == '<' || character == '>')
        return std::string_view ("&lt;").size();

    size_t digits = 1;

    for (auto rest = character / 10; rest > 0; rest /= 10)
        ++digits;

    return digits + 3; // &#...;
}

bool isNameStart (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isNameCharacter (char c)
{
    return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

/** Follows the characters of one attribute value and says whether an exponent in it has more digits than the
    framework's number reader can add up. The value is followed as the XML reader returns it, references replaced. */
class ExponentWatch
{
public:
    bool accepts (uint32_t c)
    {
        const bool digit = c >= '0' && c <= '9';

        if (afterExponentMark && (digit || ((c == '+' || c == '-') && digits < 0)))
        {
            digits = digit ? std::max (digits, 0) + 1 : 0;
            return digits <= maxStateExponentDigits;
        }

        afterExponentMark = c == 'e' || c == 'E';
        digits = -1;
        return true;
    }

private:
    bool afterExponentMark = false;
    int digits = -1; // -1 right after the mark, where a sign may still come
};

/** One pass over a block's text: plain XML of the shape and within the bounds described above. The text holds only
    well-formed UTF-8 of XML characters and ends where the framework's string ends. Names are ASCII; there is no
    document type, no processing instruction inside or after the root, no raw '<' or unknown reference in a value.
    On the way it adds up what the framework's writer would produce for the same tree, which elements without element
    children write as empty elements and which holds no text content. */
class TextCheck
{
public:
    explicit TextCheck (std::string_view textToCheck)
        : text (textToCheck)
    {
    }

    bool passes()
    {
        return skipMarkupOutsideElements (true) && at ('<') && readElement() && skipMarkupOutsideElements (false) &&
               position == text.size() &&
               writtenBytes <= static_cast<uint64_t> (maxStateTextBytes - savedGrooveReserveBytes) &&
               referenceWork <= maxStateReferenceWork && writtenReferenceWork <= maxStateReferenceWork;
    }

private:
    bool at (char c) const { return position < text.size() && text[position] == c; }

    bool startsWith (std::string_view prefix) const { return text.substr (position, prefix.size()) == prefix; }

    bool consume (std::string_view prefix)
    {
        if (!startsWith (prefix))
            return false;

        position += prefix.size();
        return true;
    }

    bool skipSpace()
    {
        const auto start = position;

        while (position < text.size() && isSpace (text[position]))
            ++position;

        return position != start;
    }

    std::string_view readName()
    {
        const auto start = position;

        if (position < text.size() && isNameStart (text[position]))
            for (++position; position < text.size() && isNameCharacter (text[position]);)
                ++position;

        return text.substr (start, position - start);
    }

    /** Skips past the end marker of a comment, instruction or character data section; false when there is none. */
    bool skipPast (std::string_view endMarker)
    {
        const auto end = text.find (endMarker, position);

        if (end == std::string_view::npos)
            return false;

        position = end + endMarker.size();
        return true;
    }

    /** White space and comments, and before the root also processing instructions such as the XML declaration. A
        document type declaration is not taken: the framework's reader expands its entities recursively. */
    bool skipMarkupOutsideElements (bool beforeRoot)
    {
        for (;;)
        {
            skipSpace();

            if (consume ("<!--"))
            {
                if (!skipPast ("-->"))
                    return false;
            }
            else if (beforeRoot && consume ("<?"))
            {
                if (!skipPast ("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    /** Reads a character reference, XML's five named ones or a numeric one, with no more digits than the framework's
        reader takes (it steps past the end of a longer one), naming a character that XML allows. */
    bool readReference (uint32_t& character)
    {
        static constexpr std::pair<std::string_view, char> named[] = {
            {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};

        for (const auto& [reference, replacement] : named)
        {
            if (consume (reference))
            {
                character = static_cast<uint32_t> (replacement);
                return true;
            }
        }

        if (!consume ("&#"))
            return false;

        const bool hexadecimal = consume ("x");
        const int maxDigits = hexadecimal ? maxStateHexReferenceDigits : maxStateDecimalReferenceDigits;
        uint64_t value = 0;
        int digits = 0;

        for (; position < text.size() && digits <= maxDigits; ++position, ++digits)
        {
            const auto c = text[position];
            int digit = -1;

            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hexadecimal && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hexadecimal && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                break;

            value = value * (hexadecimal ? 16 : 10) + static_cast<uint64_t> (digit);
        }

        if (digits == 0 || digits > maxDigits || !consume (";") || value > 0x10FFFF ||
            !isXmlCharacter (static_cast<uint32_t> (value)))
            return false;

        character = static_cast<uint32_t> (value);
        return true;
    }

    bool readAttributeValue()
    {
        const auto quote = text[position++];
        uint64_t valueBytes = 0; // the value read so far, as the framework's string holds it
        ExponentWatch exponent;

        for (;;)
        {
            if (position == text.size() || text[position] == '<')
                return false;

            if (text[position] == quote)
            {
                ++position;
                return true;
            }

            uint32_t character = 0;

            if (text[position] == '&')
            {
                referenceWork += valueBytes;

                if (!readReference (character))
                    return false;
            }
            else
            {
                readUtf8Character (text, position, character); // checked before, so it is one
            }

            const auto written = writtenLength (character);
            writtenBytes += written;

            if (written > 1)
                writtenReferenceWork += valueBytes;

            valueBytes += utf8Length (character);

            if (!exponent.accepts (character))
                return false;
        }
    }

    /** An element, from its '<' to the end of its end tag. */
    bool readElement()
    {
        ++position;
        const auto name = readName();

        if (name.empty() || depth == maxStateDepth || ++elements > maxStateElements)
            return false;

        ++depth;
        writtenBytes += 1 + name.size();

        std::array<std::string_view, maxStateElementAttributes> names;
        int numNames = 0;

        for (;;)
        {
            const bool spaced = skipSpace();

            if (at ('/') || at ('>'))
                break;

            const auto attribute = readName();

            if (!spaced || attribute.empty() || attribute.substr (0, 7) == "base64:" ||
                numNames == maxStateElementAttributes ||
                std::find (names.begin(), names.begin() + numNames, attribute) != names.begin() + numNames)
                return false;

            names[static_cast<size_t> (numNames++)] = attribute;
            skipSpace();

            if (!consume ("="))
                return false;

            skipSpace();

            if (!at ('"') && !at ('\''))
                return false;

            if (!readAttributeValue())
                return false;

            writtenBytes += attribute.size() + 4; // a space, the name, '=' and two quotes around the value
        }

        const auto held = names.begin() + numNames;
        const auto afterSave =
            numNames + attributesTheNextSaveAdds (depth, [&] (auto attributeName)
                                                  { return std::find (names.begin(), held, attributeName) != held; });
        attributes += afterSave;

        if (afterSave > maxStateElementAttributes || attributes > maxStateAttributes)
            return false;

        if (consume ("/>"))
            writtenBytes += 2;
        else if (!consume (">") || !readContent (name))
            return false;

        --depth;
        return true;
    }

    /** The content of an element and its end tag. Text content is left out of the tree. */
    bool readContent (std::string_view name)
    {
        bool hasChildElements = false;

        for (;;)
        {
            if (position == text.size())
                return false;

            if (at ('&'))
            {
                uint32_t character = 0;

                if (!readReference (character))
                    return false;

                continue;
            }

            if (!at ('<'))
            {
                ++position;
                continue;
            }

            if (consume ("</"))
            {
                if (readName() != name)
                    return false;

                skipSpace();
                writtenBytes += hasChildElements ? name.size() + 4 : 2; // ">" and "</name>", or "/>"
                return consume (">");
            }

            if (consume ("<!--"))
            {
                if (!skipPast ("-->"))
                    return false;
            }
            else if (consume ("<![CDATA["))
            {
                if (!skipPast ("]]>"))
                    return false;
            }
            else
            {
                hasChildElements = true;

                if (!readElement())
                    return false;
            }
        }
    }

    std::string_view text;
    size_t position = 0;
    int elements = 0, depth = 0, attributes = 0;
    uint64_t writtenBytes = writtenDeclarationBytes;
    uint64_t referenceWork = 0, writtenReferenceWork = 0;
};

/** The parameter tree hands the value of an entry of the root that names a parameter to the parameter as a float,
    through the framework's text-to-number conversion. A value that is not finite there, or too large for a float, is
    no parameter's value: the host would be shown it and the next save would write it. */
bool parameterValuesAreFinite (const juce::ValueTree& root)
{
    static const juce::Identifier idProperty ("id"), valueProperty ("value");

    for (const auto& child : root)
    {
        if (!child.hasProperty (idProperty))
            continue;

        if (const auto* value = child.getPropertyPointer (valueProperty))
        {
            const auto number = static_cast<double> (*value);

            if (!std::isfinite (number) || std::abs (number) > std::numeric_limits<float>::max())
                return false;
        }
    }

    return true;
}

int countElements (const juce::ValueTree& tree)
{
    int count = 1;

    for (const auto& child : tree)
        count += countElements (child);

    return count;
}

/** The attributes of the tree's elements, with those that the next save adds to them. */
int countAttributes (const juce::ValueTree& tree, int depth = 1)
{
    auto holds = [&] (std::string_view name)
    { return tree.hasProperty (juce::Identifier (juce::String (name.data(), name.size()))); };
    int count = tree.getNumProperties() + attributesTheNextSaveAdds (depth, holds);

    for (const auto& child : tree)
        count += countAttributes (child, depth + 1);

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

    if (numTextBytes > maxStateTextBytes)
        return {};

    // The framework's strings end at the first zero byte, and so does the text its XML reader sees.
    const std::string_view given (bytes + 8, static_cast<size_t> (numTextBytes));
    const auto text = given.substr (0, given.find ('\0'));

    if (!isXmlCharacterText (text) || !TextCheck (text).passes())
        return {};

    const auto element = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));

    if (element == nullptr)
        return {};

    auto tree = juce::ValueTree::fromXml (*element);

    if (!tree.isValid() || tree.getType() != expectedType || !parameterValuesAreFinite (tree))
        return {};

    return tree;
}

bool fitsStateElementLimit (const juce::ValueTree& tree, int entriesToAdd)
{
    return countElements (tree) + entriesToAdd <= maxStateElements &&
           countAttributes (tree) + maxStateElementAttributes * entriesToAdd <= maxStateAttributes;
}
