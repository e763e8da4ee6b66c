// Cost of restoring a saved-state block of about 1 MiB, as a host hands one over: one of each hostile shape the block
// reader refuses, the largest shapes it still reads, and a block shaped like the processor's own longest song. The
// counter "restored" says whether the processor took the block; every restore should cost well under 50 ms.
#include "PulsewrightAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <string>

namespace
{
constexpr size_t targetBytes = 1 << 20;

const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
const std::string root = "<PulsewrightState";

juce::MemoryBlock blockWithText (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** The piece repeated until the text about to be closed with the tail holds about targetBytes. */
std::string filledWith (std::string text, const std::string& piece, const std::string& tail)
{
    while (text.size() + piece.size() + tail.size() <= targetBytes)
        text += piece;

    return text + tail;
}

/** A root whose first attribute fills the block, then the given ending: the reader must walk the whole text. */
std::string paddedRootThen (const std::string& ending)
{
    const auto head = declaration + root + " pad=\"";
    return head + std::string (targetBytes - head.size() - ending.size() - 1, 'x') + "\"" + ending;
}

/** About as many distinct attribute names as a restored block may hold, sixteen to an element, and element names as
    distinct. */
std::string distinctAttributeNames (const std::string& prefix)
{
    std::string text = declaration + root + " seedCounter=\"5\" lock0=\"0\" lock1=\"0\" lock2=\"0\" lock3=\"0\">";
    int name = 0;

    for (int element = 0; element < 237; ++element)
    {
        text += "<" + prefix + std::to_string (element);

        for (int k = 0; k < 16; ++k)
            text += " " + prefix + std::to_string (name++) + "=\"\"";

        text += "/>";
    }

    return filledWith (text, " ", "</PulsewrightState>");
}

/** As many elements as a block may hold, each of another name. */
std::string distinctElementNames (const std::string& prefix)
{
    std::string text = declaration + root + " seedCounter=\"5\">";

    for (int element = 0; element < 4077; ++element)
        text += "<" + prefix + std::to_string (element) + "/>";

    return filledWith (text, " ", "</PulsewrightState>");
}

/** Parameter entries, each with a long attribute of its own, up to the given last one. */
std::string entriesEndingWith (const std::string& lastEntry)
{
    std::string text = declaration + root + " seedCounter=\"5\">";
    const std::string pad (780, 'x');

    for (int i = 0; text.size() < targetBytes - 1000; ++i)
        text += "<PARAM id=\"spare" + std::to_string (i) + "\" value=\"1\" pad=\"" + pad + "\"/>";

    return text + lastEntry + "</PulsewrightState>";
}

/** A value as long as the block, then as many references as the reader lets the framework append to it. */
std::string referencesAfterALongValue()
{
    const auto head = declaration + root + " pad=\"";
    const std::string references = "&#65;&#65;&#65;&#65;&#65;&#65;&#65;&#65;&#65;&#65;&#65;&#65;&#65;&#65;&#65;&#65;"
                                   "&#65;&#65;&#65;&#65;&#65;&#65;&#65;&#65;&#65;&#65;&#65;&#65;&#65;&#65;&#65;";
    return head + std::string (targetBytes - head.size() - references.size() - 3, 'x') + references + "\"/>";
}

std::string songShaped()
{
    std::string text = declaration + root + " seedCounter=\"5\" lock0=\"1\" lock1=\"0\" lock2=\"0\" lock3=\"1\">";

    for (int i = 0; i < 18; ++i)
        text += "<PARAM id=\"p" + std::to_string (i) + "\" value=\"0.5\"/>";

    auto events = [] (size_t bytes)
    {
        std::string hits;

        while (hits.size() < bytes)
            hits += "12.375 0.25 36 112 0;";

        return hits;
    };

    text += "<PATTERN name=\"Verse\" kind=\"0\" bars=\"4\" seed=\"12345\" events=\"" + events (100000) + "\"/>";
    text += "<SONG name=\"Song\" bars=\"384\" seed=\"12345\">";

    for (int i = 0; i < 8; ++i)
        text += "<SECTION name=\"Verse A\" startBar=\"0\" kind=\"0\" bars=\"48\" seed=\"1\" patternName=\"Verse A\" "
                "events=\"" +
                events (110000) + "\"/>";

    return text + "</SONG></PulsewrightState>";
}

enum class Shape
{
    binaryPropertyOfClaimedSize,
    binaryPropertyWithSpacedExponent,
    binaryNameRepeatingAnAttribute,
    unknownEntityHoldingXml,
    attributesOnOneElement,
    distinctAttributeNames,
    distinctElementNames,
    nestedElements,
    notANumberAfterManyEntries,
    referencesInOneValue,
    referencesAfterALongValue,
    songShaped
};

/** The text of a block of the shape; the names it makes up begin with the prefix. */
std::string textOf (Shape shape, const std::string& prefix)
{
    switch (shape)
    {
        case Shape::binaryPropertyOfClaimedSize:
            return paddedRootThen (" base64:x=\"67108864.\"/>");
        case Shape::binaryPropertyWithSpacedExponent:
            return paddedRootThen (" base64:x=\"9.e 0 1 2 3 4 5 6 7 8 9 A\"/>");
        case Shape::binaryNameRepeatingAnAttribute:
            return paddedRootThen (" base64:seedCounter=\"1.A\" seedCounter=\"5\"/>");
        case Shape::unknownEntityHoldingXml:
            return filledWith (declaration + root + ">", "text ", "&<ab b=\"&#x4;</PulsewrightState>");
        case Shape::attributesOnOneElement:
        {
            std::string text = declaration + root;

            for (int i = 0; text.size() < targetBytes - 20; ++i)
                text += " a" + std::to_string (i) + "=\"\"";

            return text + "/>";
        }
        case Shape::distinctAttributeNames:
            return distinctAttributeNames (prefix);
        case Shape::distinctElementNames:
            return distinctElementNames (prefix);
        case Shape::nestedElements:
            return filledWith (declaration + root + ">", "<a>", "");
        case Shape::notANumberAfterManyEntries:
            return entriesEndingWith ("<PARAM id=\"density\" value=\"nan\"/>");
        case Shape::referencesInOneValue:
            return filledWith (declaration + root + " pad=\"", "&#233;", "\"/>");
        case Shape::referencesAfterALongValue:
            return referencesAfterALongValue();
        case Shape::songShaped:
            return songShaped();
    }

    return {};
}

void restore (benchmark::State& state, Shape shape)
{
    PulsewrightAudioProcessor processor;
    int round = 0;

    for (auto _ : state)
    {
        // Names new to the program every time: the framework keeps every name it has seen in one list until it
        // collects those no longer used, and adding a name to it is what costs.
        state.PauseTiming();
        juce::StringPool::getGlobalPool().garbageCollect();
        const auto block = blockWithText (textOf (shape, "r" + std::to_string (round++) + "_"));
        state.ResumeTiming();

        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }

    const auto block = blockWithText (textOf (shape, "last_"));
    const auto revision = processor.revision.load();
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    state.counters["bytes"] = static_cast<double> (block.getSize());
    state.counters["restored"] = processor.revision.load() != revision ? 1.0 : 0.0;
}
} // namespace

//==============================================================================
// Saved grooves that the engine could not have made, in the block of a new processor: far more hits than a bar holds,
// notes without velocity or without end, duplicates. The reader refuses each; "restored" says whether it took it.

namespace
{
enum class Crafted
{
    onOneBeat,
    overOneBar,
    over192Bars,
    velocityZero,
    longLengths,
    duplicates
};

std::string numberText (double value)
{
    char buffer[32];
    return {buffer, std::to_chars (buffer, buffer + sizeof (buffer), value).ptr};
}

/** Hit i of n: where it starts and what it holds. */
std::string craftedHit (Crafted crafted, size_t i, size_t n)
{
    switch (crafted)
    {
        case Crafted::onOneBeat:
            return "0,0.11,36,100,0";
        case Crafted::overOneBar:
            return numberText (static_cast<double> (i) * 4.0 / static_cast<double> (n)) + ",0.07,42,100,2";
        case Crafted::over192Bars:
            return numberText (static_cast<double> (i) * 768.0 / static_cast<double> (n)) + ",0.07,42,100,2";
        case Crafted::velocityZero:
            return numberText (static_cast<double> (i) * 768.0 / static_cast<double> (n)) + ",0.11,36,0,0";
        case Crafted::longLengths:
            return numberText (static_cast<double> (i) * 768.0 / static_cast<double> (n)) + ",767,36,100,0";
        case Crafted::duplicates:
            return numberText (static_cast<double> (i / 2) * 768.0 / static_cast<double> (n)) + ",0.11,36,100,0";
    }

    return {};
}

/** A new processor's block with its pattern replaced by a crafted one: hits of the kind, as many as given, or, with
    none given, as many as fill about the bytes given. */
std::string craftedBlockText (Crafted crafted, size_t numHits, size_t bytes)
{
    static const std::string saved = []
    {
        juce::MemoryBlock block;
        PulsewrightAudioProcessor().getStateInformation (block);
        return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    }();

    const auto patternStart = saved.find ("<PATTERN ");
    const auto patternEnd = saved.find ("/>", patternStart) + 2;
    const int bars = crafted == Crafted::onOneBeat || crafted == Crafted::overOneBar ? 1 : 192;
    const auto head = saved.substr (0, patternStart) + "<PATTERN name=\"Crafted\" kind=\"1\" bars=\"" +
                      std::to_string (bars) + "\" seed=\"1\" events=\"";
    const auto tail = "\"/>" + saved.substr (patternEnd);

    const auto textOf = [&] (size_t n)
    {
        std::string text = head;

        for (size_t i = 0; i < n; ++i)
            text += (i == 0 ? "" : ";") + craftedHit (crafted, i, n);

        return text + tail;
    };

    if (numHits > 0)
        return textOf (numHits);

    // The starts of spread hits take more digits the more hits there are: fewer hits until the text fits.
    numHits = bytes / 8;
    auto text = textOf (numHits);

    while (text.size() > bytes)
    {
        numHits = static_cast<size_t> (static_cast<double> (numHits) * static_cast<double> (bytes) /
                                       static_cast<double> (text.size()) * 0.995);
        text = textOf (numHits);
    }

    return text;
}

void refuse (benchmark::State& state, Crafted crafted, size_t numHits, size_t bytes)
{
    PulsewrightAudioProcessor processor;
    const auto block = blockWithText (craftedBlockText (crafted, numHits, bytes));
    const auto revision = processor.revision.load();

    for (auto _ : state)
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));

    state.counters["bytes"] = static_cast<double> (block.getSize());
    state.counters["restored"] = processor.revision.load() != revision ? 1.0 : 0.0;
}

constexpr size_t oneMebibyte = 1 << 20;

/** A little under the most text the reader takes, so that the groove, not the size, decides. */
constexpr size_t threeMebibytes = 3 * oneMebibyte - 64 * 1024;
} // namespace

BENCHMARK_CAPTURE (refuse, hits_on_one_beat_30000, Crafted::onOneBeat, 30000, 0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (refuse, hits_on_one_beat_100000, Crafted::onOneBeat, 100000, 0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (refuse, hits_on_one_beat_300000, Crafted::onOneBeat, 300000, 0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (refuse, hits_over_one_bar_180000, Crafted::overOneBar, 180000, 0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (refuse, hits_over_192_bars_160000, Crafted::over192Bars, 160000, 0)->Unit (benchmark::kMillisecond);

#define PULSEWRIGHT_CRAFTED_AT_BOTH_SIZES(name, crafted)                                                               \
    BENCHMARK_CAPTURE (refuse, name##_1MiB, crafted, 0, oneMebibyte)->Unit (benchmark::kMillisecond);                  \
    BENCHMARK_CAPTURE (refuse, name##_3MiB, crafted, 0, threeMebibytes)->Unit (benchmark::kMillisecond)

PULSEWRIGHT_CRAFTED_AT_BOTH_SIZES (hits_on_one_beat, Crafted::onOneBeat);
PULSEWRIGHT_CRAFTED_AT_BOTH_SIZES (hits_over_one_bar, Crafted::overOneBar);
PULSEWRIGHT_CRAFTED_AT_BOTH_SIZES (hits_over_192_bars, Crafted::over192Bars);
PULSEWRIGHT_CRAFTED_AT_BOTH_SIZES (velocity_zero, Crafted::velocityZero);
PULSEWRIGHT_CRAFTED_AT_BOTH_SIZES (long_lengths, Crafted::longLengths);
PULSEWRIGHT_CRAFTED_AT_BOTH_SIZES (duplicates, Crafted::duplicates);

BENCHMARK_CAPTURE (restore, binary_property_of_claimed_size, Shape::binaryPropertyOfClaimedSize)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restore, binary_property_with_spaced_exponent, Shape::binaryPropertyWithSpacedExponent)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restore, binary_name_repeating_an_attribute, Shape::binaryNameRepeatingAnAttribute)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restore, unknown_entity_holding_xml, Shape::unknownEntityHoldingXml)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restore, attributes_on_one_element, Shape::attributesOnOneElement)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restore, distinct_attribute_names, Shape::distinctAttributeNames)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restore, distinct_element_names, Shape::distinctElementNames)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restore, nested_elements, Shape::nestedElements)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restore, not_a_number_after_many_entries, Shape::notANumberAfterManyEntries)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restore, references_in_one_value, Shape::referencesInOneValue)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restore, references_after_a_long_value, Shape::referencesAfterALongValue)
    ->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (restore, song_shaped, Shape::songShaped)->Unit (benchmark::kMillisecond);
