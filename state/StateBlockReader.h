#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <string_view>

/** The most text a readable saved-state block may hold, in bytes: as a host hands it over, and as this processor would
    write the same tree again. The largest block the processor saves, the longest song with its patterns, holds a few
    hundred kilobytes; the rest is room to spare. */
constexpr int maxStateTextBytes = 4 * 1024 * 1024;

/** Room kept within maxStateTextBytes for the pattern and song that the save after a restore writes, whatever the
    restored block held: a block read near the bound must not save one that is refused on the next reload. The
    largest pattern and song together take about half of it. */
constexpr int savedGrooveReserveBytes = 1024 * 1024;

/** Elements a readable block may hold, the root included. A restore adds an entry for each parameter that the block
    does not mention, and the block saved afterwards holds those too, so a restore takes a block only when the sum
    stays within this (fitsStateElementLimit): every block this processor saves is then readable again. */
constexpr int maxStateElements = 4096;

/** Nesting levels a readable block may have: the root, a song and the song's sections. The framework's reader and
    tree recurse once per level, and a host may restore on a thread with a small stack. */
constexpr int maxStateDepth = 3;

/** Attributes an element of a readable block may hold, counting those that the next save adds to it (the seed counter
    and the locks on the root, the value of a parameter's entry), so that the saved block is readable again. This
    processor writes at most 7, on a song's section. The framework looks an element's attributes up one by one when
    it writes them, which costs the square of their number. */
constexpr int maxStateElementAttributes = 16;

/** Attributes a readable block may hold in all: each element's counted with those that the next save adds to it,
    and each element that the restore or the next save adds counted with as many as an element may hold. The framework
    keeps every attribute and element name in one sorted list for the whole program, and adding a name to it moves the
    names after it, so many distinct names cost the square of their number; the element limit bounds the element
    names. This processor writes about a hundred. */
constexpr int maxStateAttributes = 4096;

/** The root attributes that every save writes, whether or not the restored block held them. */
constexpr std::string_view rootAttributesOfEverySave[] = {"seedCounter", "lock0", "lock1", "lock2", "lock3"};

/** The framework's reader appends each character reference in an attribute value to the value read so far, and every
    append walks and copies that whole value again, so a long value full of references costs the square of its
    length. This bounds the bytes those appends walk, summed over the block, both in the text as given and in the text
    a save writes, where every character outside a plain printable ASCII set becomes a reference. Blocks this
    processor writes hold almost no references. */
constexpr uint64_t maxStateReferenceWork = 32 * 1024 * 1024;

/** The framework's number reader adds up the digits of an exponent in an int with no bound, so a long exponent in a
    value that is read as a number overflows it. The numbers in this plug-in's blocks have exponents of a few digits. */
constexpr int maxStateExponentDigits = 9;

/** The most digits of a numeric character reference, hexadecimal and decimal: the framework's reader takes no more,
    and steps past the end of a longer one. */
constexpr int maxStateHexReferenceDigits = 8;
constexpr int maxStateDecimalReferenceDigits = 12;

/** The tree in a saved-state block when the block is readable and its root has the expected type;
    otherwise an invalid tree. */
juce::ValueTree parseStateBlob (const void* data, int sizeInBytes, juce::Identifier expectedType);

/** True when the tree, with entriesToAdd more elements, holds no more elements than a readable block may, and with
    their attributes (as many as an element may hold, each) and those that the next save adds to its elements, no more
    attributes: the block saved after restoring it can then be read again. */
bool fitsStateElementLimit (const juce::ValueTree& tree, int entriesToAdd);
