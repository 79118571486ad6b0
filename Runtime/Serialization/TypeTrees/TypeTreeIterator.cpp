/*
 * Moves through a tree that is stored as a flat pre-order list, using only the m_Level of each
 * node. No links are stored: a first child directly follows its parent, while siblings and parents
 * are found by scanning forwards or backwards. Type and field names are resolved through one
 * helper that picks the common block or the tree's own buffer. Apart from the null test, the
 * members here read through m_Tree, so a caller checks IsNull before going on from a result.
 */
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"

#include <cstring>

#include "Runtime/Memory/Text/CommonStrings.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"

namespace
{
// The text an offset names, or null. An offset outside its buffer names no text, so a damaged
// node can never make a reader leave the buffer.
const char* TypeTreeOffsetText(const TypeTree& tree, uint32_t offset)
{
    // Bit 31 chooses the block and the other bits are the offset: 0x800000DE is offset 222 of the
    // common block.
    if ((offset & kTypeTreeCommonStringBit) != 0)
    {
        const uint32_t common = offset & ~kTypeTreeCommonStringBit;
        return common < kTypeTreeCommonStringsSize ? GetTypeTreeCommonStringsBegin() + common : nullptr;
    }
    const dynamic_array<char>& buffer = tree.StringBuffer();
    return offset < buffer.size() ? buffer.data() + offset : nullptr;
}
} // namespace

const TypeTreeNode& TypeTreeIterator::GetNode() const
{
    return m_Tree->Nodes()[m_Position];
}

const char* TypeTreeIterator::Type() const
{
    return TypeTreeOffsetText(*m_Tree, GetNode().m_TypeStrOffset);
}

const char* TypeTreeIterator::Name() const
{
    return TypeTreeOffsetText(*m_Tree, GetNode().m_NameStrOffset);
}

int32_t TypeTreeIterator::ByteOffset() const
{
    const dynamic_array<int32_t>& offsets = m_Tree->ByteOffsets();
    // The offset list may be shorter than the node list; a node past its end has no recorded
    // offset.
    return m_Position < offsets.size() ? offsets[m_Position] : -1;
}

TypeTreeIterator TypeTreeIterator::FirstChild() const
{
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->Nodes();
    const uint64_t next = m_Position + 1;
    if (next < nodes.size() && nodes[next].m_Level == nodes[m_Position].m_Level + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Next() const
{
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->Nodes();
    const uint8_t level = nodes[m_Position].m_Level;
    for (uint64_t position = m_Position + 1; position < nodes.size(); ++position)
    {
        if (nodes[position].m_Level == level)
            return TypeTreeIterator(m_Tree, position);
        // A shallower node means the parent's subtree has ended. With levels 0, 1, 2, 1, 2, the
        // search from position 2 stops at position 3; without the break it would return position
        // 4, a child of another parent.
        if (nodes[position].m_Level < level)
            break;
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::LastSibling() const
{
    TypeTreeIterator last = *this;
    for (TypeTreeIterator next = Next(); !next.IsNull(); next = next.Next())
        last = next;
    return last;
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    const dynamic_array<TypeTreeNode>& nodes = m_Tree->Nodes();
    const uint8_t level = nodes[m_Position].m_Level;
    for (uint64_t position = m_Position; position > 0; --position)
    {
        // In pre-order the nearest earlier node one level up is the parent. The sum is computed as
        // int, so it is at least 1 and never matches a root's level 0.
        if (nodes[position - 1].m_Level + 1 == level)
            return TypeTreeIterator(m_Tree, position - 1);
    }
    return TypeTreeIterator();
}

size_t TypeTreeIterator::ChildCount() const
{
    size_t count = 0;
    for (TypeTreeIterator child = FirstChild(); !child.IsNull(); child = child.Next())
        ++count;
    return count;
}

// Goes by position, not by name: the first child is taken as the array, its first child as the
// size, and the next sibling as the element. The caller must already know that the field is a
// container.
TypeTreeIterator TypeTreeIterator::ContainerElement() const
{
    const TypeTreeIterator array = FirstChild();
    if (array.IsNull())
        return TypeTreeIterator();
    const TypeTreeIterator size = array.FirstChild();
    if (size.IsNull())
        return TypeTreeIterator();
    return size.Next();
}

size_t FieldPathComponentLength(const char* path)
{
    const char* dot = std::strchr(path, '.');
    // "m_Pos.x" gives 5; an empty path, or one that starts with a dot, gives 0.
    return dot != nullptr ? static_cast<size_t>(dot - path) : std::strlen(path);
}
