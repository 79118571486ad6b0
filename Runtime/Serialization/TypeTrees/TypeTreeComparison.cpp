// Whether data stored under one tree can be read as if written under another.
#include <cstring>

#include "Runtime/Memory/Text/CommonStrings.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

// Pointer equality answers whenever either side is null, so strcmp never receives a null. A common
// entry against a text from a tree's own buffer still goes to strcmp, so the same word stored in
// both places compares equal.
bool TypeTreeNamesEqual(const char* a, const char* b)
{
    // Common entries are unique in their block, so their addresses decide.
    if (a == nullptr || b == nullptr || (IsTypeTreeCommonString(a) && IsTypeTreeCommonString(b)))
        return a == b;
    return std::strcmp(a, b) == 0;
}

namespace
{
// Walks both subtrees in step and stops at the first difference. Names are compared as texts
// because an offset has meaning only within its own tree. Depth is not compared, so a subtree can
// equal one that sits at another level.
bool TypeTreeSubtreesEqual(TypeTreeIterator a, TypeTreeIterator b, bool withIndex)
{
    const TypeTreeNode& left = a.GetNode();
    const TypeTreeNode& right = b.GetNode();
    if (left.m_ByteSize != right.m_ByteSize || left.m_Version != right.m_Version)
        return false;
    if (withIndex && left.m_Index != right.m_Index)
        return false;
    if (!TypeTreeNamesEqual(a.Name(), b.Name()) || !TypeTreeNamesEqual(a.Type(), b.Type()))
        return false;
    // Only the padding flag counts here; nodes that differ in other meta flags still compare
    // equal.
    if ((left.m_MetaFlag & kTransferMetaAlignBytes) != (right.m_MetaFlag & kTransferMetaAlignBytes))
        return false;

    TypeTreeIterator childA = a.FirstChild();
    TypeTreeIterator childB = b.FirstChild();
    for (; !childA.IsNull() && !childB.IsNull(); childA = childA.Next(), childB = childB.Next())
    {
        if (!TypeTreeSubtreesEqual(childA, childB, withIndex))
            return false;
    }
    // The loop ends as soon as either child list runs out. Both must have ended, or one side has
    // extra children.
    return childA.IsNull() && childB.IsNull();
}
} // namespace

bool TypeTreeIterator::Equals(TypeTreeIterator a, TypeTreeIterator b)
{
    return TypeTreeSubtreesEqual(a, b, false);
}

bool TypeTreeIterator::EqualsWithIndex(TypeTreeIterator a, TypeTreeIterator b)
{
    return TypeTreeSubtreesEqual(a, b, true);
}
