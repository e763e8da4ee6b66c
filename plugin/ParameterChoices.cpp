/*
 * Builds the texts of the choice parameters whose items come from the engine rather than from row
 * tables, for hosts and for the editor's box.
 */
#include "ParameterChoices.h"

// Calls text once for each index from 0 to count minus 1, so a count of 0 gives an empty array.
juce::StringArray ChoiceList::texts (ChoiceText which) const
{
    juce::StringArray items;

    for (int index = 0; index < count; ++index)
        items.add (text (index, which));

    return items;
}

juce::String genreText (int index, ChoiceText)
{
    return genreName (index);
}

juce::String songStructureText (int index, ChoiceText which)
{
    const juce::String name (songStructureName (index));
    return which == ChoiceText::box ? name.toUpperCase() : name;
}

juce::String songDurationText (int index, ChoiceText which)
{
    if (index == 0)
        return which == ChoiceText::box ? "GENRE AVERAGE" : "Genre average";

    // Every index but 0 has a length of its own, whatever the genre.
    return minutesAndSeconds (songSecondsForChoice (genreBoomBap, index));
}

juce::String minutesAndSeconds (int seconds)
{
    // Seconds are padded to two digits, so 210 gives "3:30" and 65 gives "1:05".
    return juce::String (seconds / 60) + ":" + juce::String (seconds % 60).paddedLeft ('0', 2);
}
