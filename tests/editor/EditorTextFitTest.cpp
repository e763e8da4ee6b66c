// The window's longest texts, as the engine and the processor make them: the pattern grid's title beside its counts,
// and the build-song button's text. Checked on the glyphs that reach the renderer, against the glyph numbers that
// the window's fonts give for the expected texts.

#include "EditorBehaviourTestSupport.h"
#include "EditorFonts.h"
#include "SongBuilder.h"
#include "Theme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
using EditorTexts = EditorBehaviourFixture;
using Theme = PulsewrightAudioProcessorEditor::Theme;

std::vector<DrawnGlyph> inColour (const std::vector<DrawnGlyph>& glyphs, juce::Colour colour)
{
    std::vector<DrawnGlyph> found;
    std::copy_if (glyphs.begin(), glyphs.end(), std::back_inserter (found),
                  [colour] (const DrawnGlyph& g) { return g.colour == colour; });
    return found;
}

/** The glyph numbers of each line, top to bottom: the glyphs that share a baseline, left to right. */
std::vector<std::vector<int>> linesOf (const std::vector<DrawnGlyph>& glyphs)
{
    std::map<float, std::vector<DrawnGlyph>> byBaseline;

    for (const auto& g : glyphs)
        byBaseline[g.origin.y].push_back (g);

    std::vector<std::vector<int>> lines;

    for (auto& [baseline, line] : byBaseline)
    {
        std::sort (line.begin(), line.end(),
                   [] (const DrawnGlyph& a, const DrawnGlyph& b) { return a.origin.x < b.origin.x; });
        lines.push_back (glyphNumbers (line));
    }

    return lines;
}

/** Whether `lines` show every word of `text` whole, in order, each word on one line. */
bool showsWholeWords (const std::vector<std::vector<int>>& lines, const juce::Font& font, const juce::String& text)
{
    auto words = juce::StringArray::fromTokens (text, " ", "");
    words.removeEmptyStrings();
    int next = 0;

    for (const auto& line : lines)
    {
        std::vector<int> expected;

        while (expected.size() < line.size() && next < words.size())
        {
            const auto word = glyphsOf (font, words[next++]);
            expected.insert (expected.end(), word.begin(), word.end());
        }

        if (expected != line)
            return false;
    }

    return next == words.size();
}

//==============================================================================
TEST_F (EditorTexts, LongestPatternNameIsCutShortOfTheCountsWhichStayWhole)
{
    // The longest name the engine gives a pattern: the longest genre name, the longest section kind name, then
    // fourteen MUTATEs. With the most bars a pattern of that kind gets: the second verse of a five-minute
    // Verse / Chorus song at the fastest tempo, with the density knob at its top for the most notes.
    for (int genre = 0; genre < numGenres; ++genre)
        ASSERT_LE (std::strlen (genreName (genre)), std::strlen (genreName (genreDrumAndBass))) << genre;

    for (int kind = kindIntro; kind <= kindFill; ++kind)
        ASSERT_LE (std::strlen (sectionKindName (kind)), std::strlen (sectionKindName (kindVerseVariation))) << kind;

    processor.hostBpm.store (300.0);
    setParameter (processor, ParameterIds::genre, (float)genreDrumAndBass);
    setParameter (processor, ParameterIds::songDuration, 6.0f); // 5:00
    setParameter (processor, ParameterIds::songStructure, (float)structureVerseChorus);
    auto& e = open();

    clickButton (Access::buildSongButton (e));
    clickButton (Access::sectionButton (e, 3)); // Verse B, the verse variation

    // A knob change regenerates the section under the generator's own name, genre and kind.
    Access::knob (e, 0).setValue (1.0, juce::sendNotificationSync);
    letTimePass (100.0);
    tick();

    for (int press = 0; press < 14; ++press)
        clickButton (Access::mutateButton (e));

    tick();

    juce::String name ("Drum & Bass Verse Variation");

    for (int press = 0; press < 14; ++press)
        name << " Mutated";

    // The names stay as the engine makes them; only their picture is cut.
    const auto& pattern = Access::gridPattern (e);
    ASSERT_EQ (juce::String (pattern.name), name);
    EXPECT_EQ (pattern.bars, 75);
    EXPECT_GE (pattern.events.size(), 1000u);

    const auto counts =
        juce::String (pattern.bars) + " BARS  /  " + juce::String ((int)pattern.events.size()) + " NOTES";
    const auto wholeCounts = glyphsOf (makeEditorFont (11.0f), counts);
    const auto wholeTitle = glyphsOf (makeEditorFont (15.0f, true), name);
    const auto dot = glyphsOf (makeEditorFont (15.0f, true), ".").front();

    for (auto size : {juce::Point<int> (900, 720), juce::Point<int> (1120, 840), juce::Point<int> (1500, 1050)})
    {
        e.setSize (size.x, size.y);
        auto& grid = Access::grid (e);
        const auto drawn = recordGlyphs (grid.getWidth(), grid.getHeight(),
                                         [&] (juce::Graphics& g) { grid.paintEntireComponent (g, true); });
        const auto title = inColour (drawn, Theme::textMain);
        const auto shownCounts = inColour (drawn, Theme::textMuted);
        const auto at = "at " + std::to_string (size.x) + " x " + std::to_string (size.y);

        EXPECT_EQ (glyphNumbers (shownCounts), wholeCounts) << "counts not whole " << at;

        // The title is the whole name, or its beginning and an ellipsis.
        auto shown = glyphNumbers (title);
        const bool cut = shown != wholeTitle;

        if (cut)
        {
            ASSERT_GT (shown.size(), 3u) << at;
            EXPECT_EQ (std::vector<int> (shown.end() - 3, shown.end()), std::vector<int> (3, dot)) << at;
            shown.resize (shown.size() - 3);
            ASSERT_LT (shown.size(), wholeTitle.size()) << at;
            EXPECT_TRUE (std::equal (shown.begin(), shown.end(), wholeTitle.begin())) << "not the name's start " << at;
        }

        ASSERT_FALSE (title.empty() || shownCounts.empty()) << at;
        const auto titleEnd =
            std::max_element (title.begin(), title.end(),
                              [] (const auto& a, const auto& b) { return a.bounds.getRight() < b.bounds.getRight(); });
        const auto countsStart =
            std::min_element (shownCounts.begin(), shownCounts.end(),
                              [] (const auto& a, const auto& b) { return a.bounds.getX() < b.bounds.getX(); });
        EXPECT_LT (titleEnd->bounds.getRight(), countsStart->bounds.getX()) << "the title runs into the counts " << at;

        if (size.x == 900)
        {
            EXPECT_TRUE (cut) << "the longest name fits the narrowest grid, so nothing here was tested";
        }
    }
}

//==============================================================================
TEST_F (EditorTexts, BuildSongButtonTextFitsOrBreaksAtASpace)
{
    const struct
    {
        const char* what;
        int genre;
        double hostBpm; // 0: none, the genre's own tempo
        float songDuration;
        const char* text;
    } cases[] = {
        {"House at its own tempo", genreHouse, 0.0, 0.0f, "BUILD 124-BAR SONG"},
        {"the most bars: five minutes at the fastest tempo", genreDrumAndBass, 300.0, 6.0f, "BUILD 376-BAR SONG"},
        {"the fewest bars: two minutes at the slowest tempo", genreBoomBap, 30.0, 1.0f, "BUILD 16-BAR SONG"},
    };

    auto& e = open();
    auto& button = Access::buildSongButton (e);
    const auto font = makeEditorFont (16.0f);

    for (const auto& c : cases)
    {
        setParameter (processor, ParameterIds::genre, (float)c.genre);
        setParameter (processor, ParameterIds::songDuration, c.songDuration);
        processor.hostBpm.store (c.hostBpm);
        tick();
        ASSERT_EQ (button.getButtonText(), c.text) << c.what;

        const auto drawn = recordGlyphs (button.getWidth(), button.getHeight(),
                                         [&] (juce::Graphics& g) { button.paintEntireComponent (g, true); });
        ASSERT_FALSE (drawn.empty()) << c.what;

        for (const auto& glyph : drawn)
        {
            EXPECT_TRUE (button.getLocalBounds().toFloat().contains (glyph.bounds)) << c.what << ": cut off";
        }

        const auto lines = linesOf (drawn);
        EXPECT_LE (lines.size(), 2u) << c.what;
        EXPECT_TRUE (showsWholeWords (lines, font, c.text)) << c.what << ": a word is broken or missing";
    }
}
} // namespace
