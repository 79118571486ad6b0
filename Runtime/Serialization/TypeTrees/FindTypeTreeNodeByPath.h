#pragma once
// Finds a field below a type tree node by a dotted field path ("m_Script.m_FileID"): each
// component names a child of the node the previous one found. Reading only; any thread that may
// read the tree.
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"

/// The node the path names below `node`, or the null iterator. At each level only the first child
/// of the component's name is followed; a later child of the same name is never tried.
TypeTreeIterator FindTypeTreeNodeByPath(TypeTreeIterator node, const char* path);
