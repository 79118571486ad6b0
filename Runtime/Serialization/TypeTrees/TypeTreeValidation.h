#pragma once
// The rules a stored type tree must keep before any reader walks it.
#include <cstddef>

struct TypeTreeNode;

/// True when the nodes form one pre-order tree (at least one node, the root alone at level 0,
/// each level at most one deeper than the one before), every byte size is -1 or more, every name
/// offset names a common entry's start or lies inside a NUL-terminated string buffer, and every
/// array node has exactly its 4-byte "size" leaf and one "data" child. Any thread.
bool IsValidStoredTypeTree(const TypeTreeNode* nodes, size_t nodeCount, const char* strings, size_t stringSize);
