#pragma once
// The two stored forms of a TypeTree in serialized files.
//
// Blob form (file versions 10 and 12 upwards): N and S as 32-bit words, the N 24-byte node records
// as they lie in memory, then the S bytes of the string buffer. Inline form (earlier versions and
// 11): one record per node, depth-first, with its names written out and its child count.
//
// Readers treat the bytes as hostile: every length, offset and count is checked, and a tree whose
// nodes break the tree's rules (IsValidStoredTypeTree) is refused, so that nothing downstream ever
// walks a malformed tree. A refused blob leaves the tree and the read position as they were.
// One thread per tree.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class TypeTree;
class TypeTreeIterator;

/// Reads the tree stored for serialized-file version `version` into a freshly constructed tree;
/// advances `position` past it. False when the data is short or malformed.
bool ReadTypeTree(TypeTree& tree, const uint8_t*& position, const uint8_t* end, int32_t version, bool swap);
/// Reads the blob form; on failure the tree and `position` are unchanged.
bool ReadTypeTreeBlob(TypeTree& tree, const uint8_t*& position, const uint8_t* end, bool swap);
/// Reads one inline record, and its children below it, into the node at `node`.
bool ReadTypeTreeOldFormat(TypeTree& tree, TypeTreeIterator node, const uint8_t*& position, const uint8_t* end,
    int32_t version);
/// ReadTypeTreeOldFormat with every 32-bit number byte-swapped.
bool ReadTypeTreeOldFormatSwapped(TypeTree& tree, TypeTreeIterator node, const uint8_t*& position,
    const uint8_t* end, int32_t version);
/// Reads an inline tree preceded by its own 32-bit version. At the end of the data the tree is
/// reset to one default root and the answer is false.
bool ReadTypeTreeWithVersion(TypeTree& tree, const uint8_t*& position, const uint8_t* end, bool swap);

/// Appends the blob form of the tree, its numbers byte-swapped when asked.
void WriteTypeTreeBlob(const TypeTree& tree, dynamic_array<uint8_t>& output, bool swap);
/// The stored form a writer uses: the blob.
void WriteTypeTree(const TypeTree& tree, dynamic_array<uint8_t>& output, bool swap);
