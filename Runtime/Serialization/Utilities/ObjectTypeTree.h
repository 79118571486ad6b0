#pragma once
// The type tree of an object's current fields, built through the object's own type-tree transfer:
// the description a stored tree is compared with before an object is read, and the check that two
// script components share a layout before one is copied into the other.
//
//     TypeTree tree;
//     GenerateTypeTreeOf(object, tree, kTransferTreeForComparison);
//
// Any thread that may touch the object; the tree is the caller's.
#include <cstdint>

class Object;
class TypeTree;

/// Replaces `tree` (keeping its labels) with the description of the object's current fields,
/// rooted at "Base" of the class's name. Field addresses inside the object, and inside a script
/// component's managed instance (with bit 31), become byte offsets.
void GenerateTypeTreeOf(Object& object, TypeTree& tree, uint32_t options);
/// GenerateTypeTreeOf with the object-copy option: the form two objects are compared in before a copy.
void GenerateTypeTreeForCopy(Object& object, TypeTree& tree);
