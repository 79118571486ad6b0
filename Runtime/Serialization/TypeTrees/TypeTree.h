#pragma once
// How one class lays out its serialized data: a flat pre-order list of TypeTreeNode (the level
// alone encodes the nesting), a buffer of the NUL-terminated names that are not common strings,
// and the byte offset of each field inside the object the tree was built from.
//
//     TypeTree tree;                                  // one default root, label TypeTree
//     tree.SetTypeName(tree.Root(), "MyClass");       // stored once in the tree's buffer
//     tree.SetFieldName(tree.Root(), "Base");         // common name: offset 55 with bit 31
//     TypeTreeIterator field = tree.AddChildNode(tree.Root());
//
// Three allocations however many fields; common names cost no bytes. A tree belongs to one
// thread while it is written; a finished tree may be read from any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeIterator.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

class TypeTree
{
public:
    /// One root node with the defaults, an empty string buffer and an empty byte-offset list.
    explicit TypeTree(MemLabelIdentifier label = kMemTypeTree);
    TypeTree(const TypeTree& other) = default;
    TypeTree& operator=(const TypeTree& other) = default;

    /// Label of the three arrays.
    MemLabelIdentifier GetMemoryLabel() const { return m_Nodes.GetMemoryLabel(); }
    /// Back to one default root node; the buffer and byte offsets emptied, the label kept.
    void Reset();

    /// The root (position 0); null when the tree holds no nodes (a stored blob of N = 0).
    TypeTreeIterator Root() const { return m_Nodes.empty() ? TypeTreeIterator() : TypeTreeIterator(this, 0); }
    /// Number of nodes.
    size_t NodeCount() const { return m_Nodes.size(); }
    /// The node list in pre-order.
    const dynamic_array<TypeTreeNode>& Nodes() const { return m_Nodes; }
    /// The string buffer.
    const dynamic_array<char>& StringBuffer() const { return m_StringBuffer; }
    /// The byte-offset list (may be shorter than the node list).
    const dynamic_array<int32_t>& ByteOffsets() const { return m_ByteOffsets; }
    /// The node at the iterator's position, for writing; the iterator must belong to this tree.
    TypeTreeNode& GetNode(TypeTreeIterator node) { return m_Nodes[node.GetPosition()]; }

    /// Appends a default node one level below the node at `parentPosition`.
    void AppendNode(size_t parentPosition);
    /// AppendNode under the iterator's node; answers the new node. The iterator's subtree must be
    /// the last run of the list (depth-first building always meets this).
    TypeTreeIterator AddChildNode(TypeTreeIterator parent);

    /// Interns the text as the node's type name.
    void SetTypeName(TypeTreeIterator node, const char* text);
    /// Interns the text as the node's field name.
    void SetFieldName(TypeTreeIterator node, const char* text);
    /// The stored offset for a text: its common entry with bit 31, else the first equal entry of
    /// the buffer, else a new entry appended.
    uint32_t InternString(const char* text);
    /// Appends the text and its NUL to the buffer; answers the offset of its first byte.
    uint32_t AddString(const char* text);
    /// Stores the node's byte offset, growing the list with -1 entries as needed.
    void SetByteOffset(TypeTreeIterator node, int32_t offset);

    /// Copies one node's names (interned here), size, index, array flag, version and meta flags
    /// from any tree; the destination keeps its level, byte offsets are not copied.
    void CopyNode(TypeTreeIterator destination, TypeTreeIterator source);
    /// CopyNode, then the source's children, depth-first, appended under the destination.
    void CopySubtree(TypeTreeIterator destination, TypeTreeIterator source);
    /// Fills this fresh tree's root with the source's children at child positions [first, end),
    /// and with the source node itself when `copyRoot`; then renumbers from the root.
    void CopyChildRange(TypeTreeIterator source, size_t first, size_t end, bool copyRoot);
    /// Fills this fresh tree's root with all the source's children; the root's own contents stay.
    void CopyChildren(TypeTreeIterator source);
    /// Pre-order indices from `counter`; sizes of nodes with children summed again (-1 when a child
    /// varies or the node is an array).
    void UpdateIndicesAndSizes(TypeTreeIterator node, int32_t& counter);

    /// Prints the dump of the whole tree to the console.
    void DebugPrint() const;

    /// Replaces the node list and string buffer with the given ones (the stored blob reader).
    void AssignStored(const TypeTreeNode* nodes, size_t nodeCount, const char* strings, size_t stringSize);

private:
    dynamic_array<TypeTreeNode> m_Nodes;
    dynamic_array<char> m_StringBuffer;
    dynamic_array<int32_t> m_ByteOffsets;
};
