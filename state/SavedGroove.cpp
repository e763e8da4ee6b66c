#include "SavedGroove.h"

#include "PatternGenerator.h"
#include "SongBuilder.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

// Numbers are written as the shortest text that reads back to the same value, so every double of every hit comes
// back to the bit. A hit is "start,length,note,velocity,lane"; hits are joined by ';' in the order of the pattern.
// Reading is strict: a field that is not wholly a number of its type, or a pattern of a shape that generation and
// mutation never leave, refuses the whole groove.
//
// The pattern and the song each carry the version of the rules they were written by, so that a later generator (a
// lane's length or its hits per bar changed) still restores the grooves that hosts saved before: each version is read
// with its own rules. Blocks saved before the groove had a version are of the first.

namespace
{
const juce::Identifier patternType ("PATTERN"), songType ("SONG"), sectionType ("SECTION");
const juce::Identifier nameProperty ("name"), kindProperty ("kind"), barsProperty ("bars"), seedProperty ("seed"),
    eventsProperty ("events"), startBarProperty ("startBar"), patternNameProperty ("patternName"),
    versionProperty ("version");

/** The version of the groove that blocks without one hold. */
constexpr int32_t firstGrooveVersion = 1;

constexpr int maxNumberLength = 32; // the longest shortest form of a double is 24 characters

template<typename Number> void appendNumber (std::string& text, Number value)
{
    char buffer[maxNumberLength];
    const auto end = std::to_chars (buffer, buffer + maxNumberLength, value).ptr;
    text.append (buffer, end);
}

template<typename Number> juce::String numberText (Number value)
{
    std::string text;
    appendNumber (text, value);
    return juce::String (text);
}

juce::String utf8Text (const std::string& text)
{
    return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
}

juce::String eventsText (const std::vector<NoteEvent>& events)
{
    std::string text;
    text.reserve (events.size() * 40);

    for (const auto& e : events)
    {
        if (!text.empty())
            text += ';';

        appendNumber (text, e.startBeat);
        text += ',';
        appendNumber (text, e.lengthBeats);
        text += ',';
        appendNumber (text, e.note);
        text += ',';
        appendNumber (text, e.velocity);
        text += ',';
        appendNumber (text, e.lane);
    }

    return utf8Text (text);
}

void setPatternProperties (juce::ValueTree& element, const Pattern& pattern)
{
    element.setProperty (kindProperty, numberText (pattern.kind), nullptr);
    element.setProperty (barsProperty, numberText (pattern.bars), nullptr);
    element.setProperty (seedProperty, numberText (pattern.seed), nullptr);
    element.setProperty (eventsProperty, eventsText (pattern.events), nullptr);
}

//==============================================================================
/** The whole text is one number of the type: no sign where the type has none, no spaces, nothing after it. */
template<typename Number> bool readNumber (std::string_view text, Number& value)
{
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars (text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

/** The element's properties are exactly the names given, each a text (as every attribute of a parsed block is),
    besides the version on an element that carries the groove's. */
bool hasExactlyTextProperties (const juce::ValueTree& element, std::initializer_list<juce::Identifier> names,
                               bool mayHoldVersion = false)
{
    const int versionProperties = mayHoldVersion && element.hasProperty (versionProperty) ? 1 : 0;

    if (element.getNumProperties() != static_cast<int> (names.size()) + versionProperties)
        return false;

    return std::all_of (names.begin(), names.end(),
                        [&] (const juce::Identifier& name)
                        {
                            const auto* value = element.getPropertyPointer (name);
                            return value != nullptr && value->isString();
                        });
}

juce::String propertyText (const juce::ValueTree& element, const juce::Identifier& name)
{
    return element.getPropertyPointer (name)->toString();
}

std::string_view utf8View (const juce::String& text)
{
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

template<typename Number>
bool readProperty (const juce::ValueTree& element, const juce::Identifier& name, Number& value)
{
    const auto text = propertyText (element, name);
    return readNumber (utf8View (text), value);
}

std::string nameOf (const juce::ValueTree& element, const juce::Identifier& name)
{
    return propertyText (element, name).toStdString();
}

bool inRange (int32_t value, int32_t low, int32_t high)
{
    return value >= low && value <= high;
}

/** One hit: five numbers of their types. Whether the engine could have made it is for the shape check to say. */
bool readEvent (std::string_view text, NoteEvent& e)
{
    std::string_view fields[5];
    size_t count = 0;

    for (size_t from = 0;; ++count)
    {
        const auto comma = text.find (',', from);

        if (count == std::size (fields))
            return false;

        fields[count] = text.substr (from, comma == std::string_view::npos ? std::string_view::npos : comma - from);

        if (comma == std::string_view::npos)
            break;

        from = comma + 1;
    }

    if (count + 1 != std::size (fields))
        return false;

    return readNumber (fields[0], e.startBeat) && readNumber (fields[1], e.lengthBeats) &&
           readNumber (fields[2], e.note) && readNumber (fields[3], e.velocity) && readNumber (fields[4], e.lane);
}

/** The version an element of the groove was written by: the first when it names none, 0 when it is no number. */
int32_t versionOf (const juce::ValueTree& element)
{
    const auto* value = element.getPropertyPointer (versionProperty);
    int32_t version = 0;

    if (value == nullptr)
        return firstGrooveVersion;

    return value->isString() && readNumber (utf8View (value->toString()), version) ? version : 0;
}

//==============================================================================
// Version 1: the generator's lanes, lengths and hits per bar as GeneratedShapeCheck knows them.

/** The hits, each judged as it is read, so that a list the engine could not have made is refused at its first hit
    that shows it: such a list may be far longer than any the engine makes. The checks bound what a block of playback
    can meet: no bar holds more hits than the generator places in one, every note ends after its lane's length, and
    no hit doubles another. */
bool readEvents (std::string_view text, int32_t bars, std::vector<NoteEvent>& events)
{
    events.clear();

    if (text.empty())
        return true;

    GeneratedShapeCheck shape (bars);

    for (size_t from = 0;;)
    {
        const auto semicolon = text.find (';', from);
        const auto field =
            text.substr (from, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - from);
        NoteEvent e{};

        if (!readEvent (field, e) || !shape.accepts (e))
            return false;

        events.push_back (e);

        if (semicolon == std::string_view::npos)
            return true;

        from = semicolon + 1;
    }
}

/** Kind, bars, seed and hits of a pattern element; the name is read by the caller, from the property it uses. */
bool readPatternProperties (const juce::ValueTree& element, Pattern& pattern)
{
    return element.getNumChildren() == 0 && readProperty (element, kindProperty, pattern.kind) &&
           inRange (pattern.kind, kindIntro, kindFill) && readProperty (element, barsProperty, pattern.bars) &&
           inRange (pattern.bars, 1, maxPatternBars) && readProperty (element, seedProperty, pattern.seed) &&
           readEvents (utf8View (propertyText (element, eventsProperty)), pattern.bars, pattern.events);
}

bool readPatternVersion1 (const juce::ValueTree& element, Pattern& pattern)
{
    if (!hasExactlyTextProperties (element, {nameProperty, kindProperty, barsProperty, seedProperty, eventsProperty},
                                   true))
        return false;

    pattern.name = nameOf (element, nameProperty);
    return readPatternProperties (element, pattern);
}

/** Sections lie end to end from bar 0 and add up to the song, each section as long as its pattern. */
bool readSongVersion1 (const juce::ValueTree& element, Song& song)
{
    if (!hasExactlyTextProperties (element, {nameProperty, barsProperty, seedProperty}, true) ||
        !readProperty (element, barsProperty, song.totalBars) || !inRange (song.totalBars, minSongBars, maxSongBars) ||
        !readProperty (element, seedProperty, song.seed) || element.getNumChildren() < 1 ||
        element.getNumChildren() > maxSavedGrooveElements() - 2)
        return false;

    song.name = nameOf (element, nameProperty);
    song.sections.clear();
    int32_t nextStartBar = 0;

    for (const auto& child : element)
    {
        SongSection section;

        if (!child.hasType (sectionType) ||
            !hasExactlyTextProperties (child, {nameProperty, startBarProperty, kindProperty, barsProperty, seedProperty,
                                               patternNameProperty, eventsProperty}) ||
            !readProperty (child, startBarProperty, section.startBar) || section.startBar != nextStartBar ||
            !readPatternProperties (child, section.pattern))
            return false;

        section.name = nameOf (child, nameProperty);
        section.pattern.name = nameOf (child, patternNameProperty);
        nextStartBar += section.pattern.bars;

        if (nextStartBar > song.totalBars)
            return false;

        song.sections.push_back (std::move (section));
    }

    return nextStartBar == song.totalBars;
}

//==============================================================================
/** How the groove of one version is read. A version that the generator's shape or the elements' attributes change
    adds a row here, and keeps the rows before it as they are, so that the grooves of every version ever written
    restore as they were saved. The last row is the version that appendSavedGroove writes. */
struct GrooveVersionRules
{
    int32_t version;
    bool (*readPattern) (const juce::ValueTree&, Pattern&);
    bool (*readSong) (const juce::ValueTree&, Song&);
};

constexpr GrooveVersionRules grooveVersions[] = {
    {1, readPatternVersion1, readSongVersion1},
};

constexpr int32_t currentGrooveVersion = std::end (grooveVersions)[-1].version;

/** The rules of the version, or none for a version that no block of this processor's has held (a newer one). */
const GrooveVersionRules* rulesOfVersion (int32_t version)
{
    const auto rules = std::find_if (std::begin (grooveVersions), std::end (grooveVersions),
                                     [&] (const GrooveVersionRules& row) { return row.version == version; });
    return rules == std::end (grooveVersions) ? nullptr : rules;
}
} // namespace

//==============================================================================
void appendSavedGroove (juce::ValueTree& state, const Pattern& pattern, const Song& song)
{
    const auto version = numberText (currentGrooveVersion);

    juce::ValueTree patternElement (patternType);
    patternElement.setProperty (versionProperty, version, nullptr);
    patternElement.setProperty (nameProperty, utf8Text (pattern.name), nullptr);
    setPatternProperties (patternElement, pattern);
    state.appendChild (patternElement, nullptr);

    juce::ValueTree songElement (songType);
    songElement.setProperty (versionProperty, version, nullptr);
    songElement.setProperty (nameProperty, utf8Text (song.name), nullptr);
    songElement.setProperty (barsProperty, numberText (song.totalBars), nullptr);
    songElement.setProperty (seedProperty, numberText (song.seed), nullptr);

    for (const auto& section : song.sections)
    {
        juce::ValueTree sectionElement (sectionType);
        sectionElement.setProperty (nameProperty, utf8Text (section.name), nullptr);
        sectionElement.setProperty (startBarProperty, numberText (section.startBar), nullptr);
        setPatternProperties (sectionElement, section.pattern);
        sectionElement.setProperty (patternNameProperty, utf8Text (section.pattern.name), nullptr);
        songElement.appendChild (sectionElement, nullptr);
    }

    state.appendChild (songElement, nullptr);
}

SavedGrooveStatus readSavedGroove (const juce::ValueTree& state, SavedGroove& groove)
{
    juce::ValueTree patternElement, songElement;
    int numPatterns = 0, numSongs = 0;

    for (const auto& child : state)
    {
        if (child.hasType (patternType))
        {
            patternElement = child;
            ++numPatterns;
        }
        else if (child.hasType (songType))
        {
            songElement = child;
            ++numSongs;
        }
    }

    if (numPatterns == 0 && numSongs == 0)
        return SavedGrooveStatus::absent;

    if (numPatterns != 1 || numSongs != 1)
        return SavedGrooveStatus::invalid;

    // The pattern and the song are written together, so they are of one version.
    const auto version = versionOf (patternElement);
    const auto* rules = rulesOfVersion (version);
    SavedGroove read;

    if (rules == nullptr || versionOf (songElement) != version || !rules->readPattern (patternElement, read.pattern) ||
        !rules->readSong (songElement, read.song))
        return SavedGrooveStatus::invalid;

    groove = std::move (read);
    return SavedGrooveStatus::valid;
}

void removeSavedGroove (juce::ValueTree& state)
{
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto child = state.getChild (i);

        if (child.hasType (patternType) || child.hasType (songType))
            state.removeChild (i, nullptr);
    }
}

int maxSavedGrooveElements() noexcept
{
    int32_t mostSections = 0;

    for (int structure = 0; structure < numSongStructures; ++structure)
        mostSections = std::max (mostSections, sectionTemplates (structure).count);

    return 2 + static_cast<int> (mostSections);
}
