#pragma once
// A position in a TypeTree: the tree and a node's place in its pre-order node list. It holds a
// position, not an address, so it stays valid while nodes are appended. Every navigation answers
// the null iterator (no tree, position 0) for "none". Reading only; any thread that may read the tree.
//
//     for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
//         Use(child.Name(), child.GetNode().m_ByteSize);
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

class TypeTree;
struct TypeTreeNode;

class TypeTreeIterator
{
public:
    /// The null iterator.
    TypeTreeIterator() : m_Tree(nullptr), m_Position(0) {}
    /// The node at `position` of `tree`.
    TypeTreeIterator(const TypeTree* tree, uint64_t position) : m_Tree(tree), m_Position(position) {}

    /// True for the null iterator.
    bool IsNull() const { return m_Tree == nullptr; }
    /// The tree, or null.
    const TypeTree* GetTree() const { return m_Tree; }
    /// The node's place in the node list.
    uint64_t GetPosition() const { return m_Position; }

    /// The node itself (the iterator must not be null).
    const TypeTreeNode& GetNode() const;
    /// The type name's text, or null when it names no text.
    const char* Type() const;
    /// The field name's text, or null when it names no text.
    const char* Name() const;
    /// The node's byte offset in the object the tree was built from; -1 when none was recorded.
    int32_t ByteOffset() const;

    /// The first child, or null.
    TypeTreeIterator FirstChild() const;
    /// The next sibling, or null.
    TypeTreeIterator Next() const;
    /// The last of this node's later siblings; the node itself when it has none.
    TypeTreeIterator LastSibling() const;
    /// The parent, or null for the root.
    TypeTreeIterator Parent() const;
    /// Number of children.
    size_t ChildCount() const;
    /// The "data" node of a container field (container, "Array", then "size" and "data"), or null.
    TypeTreeIterator ContainerElement() const;

    /// The subtrees describe the same layout (sizes, versions, names, the padding flag, children).
    static bool Equals(TypeTreeIterator a, TypeTreeIterator b);
    /// Equals, and every pair of nodes has the same index too.
    static bool EqualsWithIndex(TypeTreeIterator a, TypeTreeIterator b);

    /// Appends a readable dump of the subtree, one tab-indented line per node.
    static void DumpText(TypeTreeIterator node, core::string& text, int indent);
    /// Appends the node's path: " -> " and the parent's path first, then "name(type) ".
    static void PathText(TypeTreeIterator node, core::string& text);

    bool operator==(const TypeTreeIterator& other) const
    {
        return m_Tree == other.m_Tree && m_Position == other.m_Position;
    }

private:
    const TypeTree* m_Tree;
    uint64_t m_Position;
};

/// Characters before the first "." of a dotted field path, or the whole length without one.
size_t FieldPathComponentLength(const char* path);

/// Name equality of type trees: a null text equals only null; two texts of the common block are
/// equal only as the same entry; any other two compare byte for byte.
bool TypeTreeNamesEqual(const char* a, const char* b);

/// The class inside an object reference type name ("PPtr<Texture2D>" gives "Texture2D"), else "".
core::string ExtractPPtrClassName(TypeTreeIterator node);
/// The script class inside a script reference type name ("PPtr<$Name>" gives "Name"), else "".
core::string ExtractScriptPPtrClassName(TypeTreeIterator node);
