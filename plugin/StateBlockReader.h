#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The tree in a saved-state block when the block is readable and its root has the expected type;
    otherwise an invalid tree. */
juce::ValueTree parseStateBlob (const void* data, int sizeInBytes, juce::Identifier expectedType);

/** True when the tree, with entriesToAdd more elements, holds no more elements than a readable block may, so that
    the block saved after restoring it can be read again. */
bool fitsStateElementLimit (const juce::ValueTree& tree, int entriesToAdd);
