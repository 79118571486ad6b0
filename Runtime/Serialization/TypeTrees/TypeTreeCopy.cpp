// Copying subtrees between trees, with the renumbering that a copied range needs.
#include <algorithm>
#include <cstdint>
#include <cstddef>

#include "Runtime/Serialization/TypeTrees/TypeTree.h"

// Copies everything but m_Level: the destination keeps the depth of its own place in this tree,
// which may differ from the source's.
void TypeTree::CopyNode(TypeTreeIterator destination, TypeTreeIterator source)
{
    const TypeTreeNode& from = source.GetNode();
    // Names are interned from their texts: the source's offsets mean nothing in this buffer.
    const uint32_t typeOffset = InternString(source.Type());
    const uint32_t nameOffset = InternString(source.Name());
    TypeTreeNode& to = GetNode(destination);
    to.m_TypeStrOffset = typeOffset;
    to.m_NameStrOffset = nameOffset;
    to.m_ByteSize = from.m_ByteSize;
    to.m_Index = from.m_Index;
    to.m_IsArray = from.m_IsArray;
    to.m_Version = from.m_Version;
    to.m_MetaFlag = from.m_MetaFlag;
}

// Each child's whole subtree is appended before the next child is added, which keeps the node list
// in pre-order. The destination is held as a position, so it survives the list growing during the
// recursion.
void TypeTree::CopySubtree(TypeTreeIterator destination, TypeTreeIterator source)
{
    CopyNode(destination, source);
    for (TypeTreeIterator child = source.FirstChild(); !child.IsNull(); child = child.Next())
        CopySubtree(AddChildNode(destination), child);
}

// Takes the source's children at positions first up to, but not including, end: 1 and 3 copy the
// second and third child. They are added below the existing root.
void TypeTree::CopyChildRange(TypeTreeIterator source, size_t first, size_t end, bool copyRoot)
{
    const TypeTreeIterator root = Root();
    if (copyRoot)
        CopyNode(root, source);
    size_t childPosition = 0;
    for (TypeTreeIterator child = source.FirstChild(); !child.IsNull() && childPosition < end;
         child = child.Next(), ++childPosition)
    {
        if (childPosition >= first)
            CopySubtree(AddChildNode(root), child);
    }
    // A root that gets no children is treated as a leaf below and keeps its size, so it is set to
    // variable first instead of keeping a copied size that no field backs.
    GetNode(root).m_ByteSize = -1;
    int32_t counter = 0;
    UpdateIndicesAndSizes(root, counter);
}

void TypeTree::CopyChildren(TypeTreeIterator source)
{
    CopyChildRange(source, 0, SIZE_MAX, false);
}

// Numbers the nodes in pre-order from counter and recomputes parent sizes from the bottom up;
// leaves keep their sizes. Children of 4 and 8 bytes give 12, while 4 and -1 give -1. An array
// node is -1 even if its children are 4 and 4, since its element count varies.
void TypeTree::UpdateIndicesAndSizes(TypeTreeIterator node, int32_t& counter)
{
    GetNode(node).m_Index = counter++;
    TypeTreeIterator child = node.FirstChild();
    if (child.IsNull())
        return;
    // Summed in 64 bits: a total beyond a 32-bit size counts as variable rather than wrapping.
    int64_t size = 0;
    bool variable = false;
    for (; !child.IsNull(); child = child.Next())
    {
        UpdateIndicesAndSizes(child, counter);
        const int32_t childSize = child.GetNode().m_ByteSize;
        if (childSize == -1)
            variable = true;
        else if (!variable)
            size += childSize;
    }
    TypeTreeNode& data = GetNode(node);
    variable = variable || data.m_IsArray != 0 || size > INT32_MAX || size < 0;
    data.m_ByteSize = variable ? -1 : static_cast<int32_t>(size);
}
