// The saved-state block reader, case by case: what it takes and what it refuses before the framework's XML reader and
// value tree see a block. A block that it takes is also restored, saved and restored again, since its bounds are
// there so that the block saved after a restore is readable in turn.

#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{
/** The reader refuses the block, and reading it throws nothing. */
void expectRefusedByTheReader (const juce::MemoryBlock& block)
{
    juce::ValueTree tree;
    EXPECT_NO_THROW (tree = readStateBlock (block));
    EXPECT_FALSE (tree.isValid()) << "the reader refuses the block";
}

/** The reader takes the block, and the tree it makes holds the seed counter. */
void expectReadWithCounter (const juce::MemoryBlock& block, int seedCounter)
{
    const auto tree = readStateBlock (block);
    ASSERT_TRUE (tree.isValid()) << "the reader takes the block";
    EXPECT_EQ (static_cast<int> (tree.getProperty ("seedCounter")), seedCounter);
}

/** A block that is read, and saved in a block that is read again, or refused. */
struct BlockCase
{
    std::string name;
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
            expectRefusedByTheReader (blockWithBytes (c.text));
    }
}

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
} // namespace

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

TEST (SavedState, BlocksThatAreNotOursAreRefusedByTheReader)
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
        expectRefusedByTheReader (c.block);
    }

    EXPECT_FALSE (parseStateBlob (nullptr, 100, "PulsewrightState").isValid());
    EXPECT_FALSE (parseStateBlob (valid.getData(), -5, "PulsewrightState").isValid());
    EXPECT_FALSE (parseStateBlob (valid.getData(), 0, "PulsewrightState").isValid());
}

TEST (SavedState, ALengthFieldBeyondTheDataIsCutToTheData)
{
    expectReadWithCounter (blockWithText ("<PulsewrightState seedCounter=\"9\"/>", 0x7fffffff), 9);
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
        expectRefusedByTheReader (c.block);
    }

    std::string wide = "<PulsewrightState seedCounter=\"5\">";

    for (int i = 0; i < 1000; ++i)
        wide += "<PARAM id=\"spare" + std::to_string (i) + "\" value=\"1\"/>";

    // A thousand unknown entries are still a readable block.
    const auto wideBlock = blockWithText (juce::String (wide + "</PulsewrightState>"));
    expectReadWithCounter (wideBlock, 5);
    expectReadAndSavedReadably (wideBlock);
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
        expectRefusedByTheReader (c.block);
    }

    // The declaration before the root is read as before.
    expectReadWithCounter (blockWithRoot ("seedCounter=\"5\"/>"), 5);
}

TEST (SavedState, ANumberWithAnOverlongExponentIsIgnoredAndAShortOneIsRead)
{
    auto entry = [] (const std::string& id, const std::string& value) {
        return blockWithRoot ("seedCounter=\"5\"><PARAM id=\"" + id + "\" value=\"" + value +
                              "\"/></PulsewrightState>");
    };

    // The framework's number reader would overflow an int adding up a long exponent; one of a digit more than the
    // reader takes is refused.
    const auto tooLong = std::string ("12345678901234567890").substr (0, maxStateExponentDigits + 1);
    expectRefusedByTheReader (entry ("density", "0.5e" + tooLong));
    expectRefusedByTheReader (entry ("density", "5E-" + tooLong));
    expectRefusedByTheReader (entry ("density", "5e&#49;" + tooLong.substr (1)));
    // An entry of no parameter stays in the tree as it is and would make the next saved block unreadable.
    expectRefusedByTheReader (entry ("spare", "5e&#49;" + tooLong.substr (1)));

    const struct
    {
        std::string value;
        float number;
    } readable[] = {
        {"2.5e-1", 0.25f},
        {"5e-" + std::string (maxStateExponentDigits - 1, '0') + "1", 0.5f},
    };

    for (const auto& c : readable)
    {
        SCOPED_TRACE (c.value);
        const auto block = entry ("density", c.value);
        expectReadWithCounter (block, 5);
        const auto tree = readStateBlock (block);
        EXPECT_FLOAT_EQ (static_cast<float> (tree.getChildWithProperty ("id", "density").getProperty ("value")),
                         c.number);
        expectReadAndSavedReadably (block);
    }
}

TEST (SavedState, OverlongOrSurrogateUtf8IsIgnoredAndValidUtf8IsReadAndSavedAgain)
{
    // In the name of an element, which the tree keeps; the framework would not write it back as it was.
    for (const std::string bytes : {"\xC1\x81", "\xC0\xAF", "\xE0\x81\x81", "\xF0\x80\x81\x81", "\xED\xA0\x80",
                                    "\xF4\x90\x80\x80", "\xF5\x80\x80\x80"})
    {
        SCOPED_TRACE (juce::String::toHexString (bytes.data(), static_cast<int> (bytes.size())));
        expectRefusedByTheReader (
            blockWithBytes ("<PulsewrightState seedCounter=\"5\"><PAR" + bytes + "/></PulsewrightState>"));
    }

    // In the id of an entry of no parameter, which the tree keeps and every save writes again.
    for (const std::string bytes : {"\xC3\x81", "\xE2\x82\xAC", "\xED\x9F\xBF", "\xF0\x9F\x8E\xB5", "\xF4\x8F\xBF\xBF"})
    {
        SCOPED_TRACE (juce::String::toHexString (bytes.data(), static_cast<int> (bytes.size())));
        const auto block = blockWithBytes ("<PulsewrightState seedCounter=\"5\"><PARAM id=\"x" + bytes +
                                           "\" value=\"1\"/></PulsewrightState>");
        expectReadWithCounter (block, 5);
        expectReadAndSavedReadably (block);
    }
}

//==============================================================================
// Blocks crafted against the framework's XML reader and value tree: the block reader refuses them before the
// framework reads them, and whatever it reads, the processor saves in a block that it reads again.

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
        expectRefusedByTheReader (blockWithRoot (c.root));
    }

    // The largest a float holds is still a value.
    const auto largest = blockWithRoot ("><PARAM id=\"density\" value=\"3.4e38\"/></PulsewrightState>");
    EXPECT_TRUE (readStateBlock (largest).isValid());
    PulsewrightAudioProcessor processor;
    restore (processor, largest);
    EXPECT_EQ (processor.revision.load(), 1);
    EXPECT_EQ (parameterValue (processor.parameters, "density"), 1.0f);
}

TEST (SavedState, OnlyXmlsOwnReferencesAreReadAndTheNextSaveWritesWhatTheyNamed)
{
    // A numeric reference of the given digits, padded with leading zeros to the count given.
    auto padded = [] (const std::string& prefix, int count, const std::string& digits)
    { return prefix + std::string (static_cast<size_t> (count) - digits.size(), '0') + digits + ";"; };

    // Every form XML allows, in an entry that the tree keeps and every save writes again; the numeric ones with as
    // many digits as the reader takes.
    const std::string references =
        "x&amp;&lt;&gt;&quot;&apos;&#65;&#x42;" + padded ("&#x", maxStateHexReferenceDigits, "4A") +
        padded ("&#", maxStateDecimalReferenceDigits, "75") + "&#9;&#10;&#13;&#xC1;&#x10FFFF;";
    const auto named = juce::String::fromUTF8 ("x&<>\"'ABJK\t\n\r\xC3\x81\xF4\x8F\xBF\xBF");
    const auto block =
        blockWithRoot ("seedCounter=\"5\"><PARAM id=\"" + references + "\" value=\"1\"/></PulsewrightState>");

    EXPECT_TRUE (readStateBlock (block).getChildWithProperty ("id", named).isValid());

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
    const std::string refused[] = {"&AMP;",
                                   "&Amp;",
                                   "&amp",
                                   "& ",
                                   "&nbsp;",
                                   "&#;",
                                   "&#x;",
                                   "&#X41;",
                                   "&#x4G;",
                                   "&#-65;",
                                   padded ("&#x", maxStateHexReferenceDigits + 1, "41"),
                                   padded ("&#", maxStateDecimalReferenceDigits + 1, "65"),
                                   "&#0;",
                                   "&#1;",
                                   "&#x1F;",
                                   "&#xD800;",
                                   "&#xFFFE;",
                                   "&#x110000;",
                                   "&#4294967361;"};

    for (const auto& reference : refused)
    {
        SCOPED_TRACE (reference);
        expectRefusedByTheReader (blockWithRoot ("seedCounter=\"5\" extra=\"" + reference + "\"/>"));
        expectRefusedByTheReader (blockWithRoot ("seedCounter=\"5\">" + reference + "</PulsewrightState>"));
    }

    // The characters XML leaves out are refused raw as well, since the next save writes them as references.
    for (const std::string raw : {"\x01", "\x08", "\x0B", "\x1F", "\xEF\xBF\xBE", "\xEF\xBF\xBF"})
    {
        SCOPED_TRACE (juce::String::toHexString (raw.data(), static_cast<int> (raw.size())));
        expectRefusedByTheReader (blockWithBytes ("<PulsewrightState seedCounter=\"5\" extra=\"" + raw + "\"/>"));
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
        expectReadWithCounter (blockWithBytes (text), 5);
        expectReadAndSavedReadably (blockWithBytes (text));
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
        expectRefusedByTheReader (blockWithBytes (text));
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
            const auto tree = readStateBlock (songBlock);
            read = tree.isValid();
            juce::MemoryBlock rewritten;
            juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), rewritten);
            readAgain = readStateBlock (rewritten).isEquivalentTo (tree);
        });
    EXPECT_TRUE (read);
    EXPECT_TRUE (readAgain);

    for (const auto& block : {deeperBlock, blockWithRoot (nested)})
        onAHostThread ([&] { expectRefusedByTheReader (block); });
}

TEST (SavedState, AnElementHoldsAtMost16AttributesCountingThoseTheNextSaveAdds)
{
    const std::string own = " seedCounter=\"5\" lock0=\"0\" lock1=\"1\" lock2=\"0\" lock3=\"0\"";
    auto root = [] (const std::string& attributes) { return "<PulsewrightState" + attributes + "/>"; };
    auto entry = [] (const std::string& attributes)
    { return "<PulsewrightState seedCounter=\"5\"><PARAM" + attributes + "/></PulsewrightState>"; };
    auto thirdLevel = [] (const std::string& attributes)
    { return "<PulsewrightState seedCounter=\"5\"><g><e" + attributes + "/></g></PulsewrightState>"; };

    // Room beside the root's own attributes, and beside a parameter entry's id and value.
    const auto rootRoom = maxStateElementAttributes - numRootAttributesOfEverySave;
    const auto entryRoom = maxStateElementAttributes - 2;

    expectEachReadOrIgnored ({
        {"root: its own and as many more as fit", root (own + extraAttributes (rootRoom)), true},
        {"root: its own and one more than fit", root (own + extraAttributes (rootRoom + 1)), false},
        {"root: as many as fit with the ones the save adds", root (extraAttributes (rootRoom)), true},
        {"root: one more than fit with the ones the save adds", root (extraAttributes (rootRoom + 1)), false},
        {"root: 20000", root (extraAttributes (20000)), false},
        {"parameter entry: id, value and as many more as fit",
         entry (" id=\"density\" value=\"0.5\"" + extraAttributes (entryRoom)), true},
        {"parameter entry: id, value and one more than fit",
         entry (" id=\"density\" value=\"0.5\"" + extraAttributes (entryRoom + 1)), false},
        {"parameter entry: id and as many more as fit with the value that the save adds",
         entry (" id=\"density\"" + extraAttributes (entryRoom)), true},
        {"parameter entry: id and one more than fit with the value that the save adds",
         entry (" id=\"density\"" + extraAttributes (entryRoom + 1)), false},
        {"third level: the limit", thirdLevel (extraAttributes (maxStateElementAttributes)), true},
        {"third level: one more", thirdLevel (extraAttributes (maxStateElementAttributes + 1)), false},
    });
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

            for (int a = 0; a < maxStateElementAttributes && left > 0; ++a)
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
    const auto grownInTheSave = quotes * (std::string_view ("&quot;").size() - 1);

    expectEachReadOrIgnored ({
        {"the bound", grown (0, bound), true},
        {"a byte more", grown (0, bound + 1), false},
        {"the bound in the next save", grown (quotes, bound - grownInTheSave), true},
        {"a byte more in the next save", grown (quotes, bound - grownInTheSave + 1), false},
    });
}

TEST (SavedState, AValueFullOfReferencesIsReadUpToOneBoundAsGivenAndAsTheNextSaveWritesIt)
{
    // The framework's reader walks the value read so far at every reference in it; the next save writes the same
    // characters, given raw, as references.
    const auto most = mostTwoByteReferencesInOneValue();

    for (const auto& [count, read] : {std::pair (most, true), std::pair (most + 1, false)})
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
