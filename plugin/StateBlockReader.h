#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The most text a readable saved-state block may hold, in bytes: as a host hands it over, and as this processor would
    write the same tree again. The largest block the processor saves, the longest song with its patterns, holds a few
    hundred kilobytes; the rest is room to spare. */
constexpr int maxStateTextBytes = 4 * 1024 * 1024;

/** Room kept within maxStateTextBytes for the pattern and song that the save after a restore writes, whatever the
    restored block held: a block read near the bound must not save one that is refused on the next reload. The
    largest pattern and song together take about half of it. */
constexpr int savedGrooveReserveBytes = 1024 * 1024;

/** The tree in a saved-state block when the block is readable and its root has the expected type;
    otherwise an invalid tree. */
juce::ValueTree parseStateBlob (const void* data, int sizeInBytes, juce::Identifier expectedType);

/** True when the tree, with entriesToAdd more elements, holds no more elements than a readable block may, and with
    their attributes (as many as an element may hold, each) and those that the next save adds to its elements, no more
    attributes: the block saved after restoring it can then be read again. */
bool fitsStateElementLimit (const juce::ValueTree& tree, int entriesToAdd);
