// The inline form of older serialized files: one record per node with its names written out.
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/CommonStrings.h"
#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeStorage.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeValidation.h"

namespace
{
// These limits bound the recursion and the nodes a single record can ask for. The first record
// counts as depth 1, so 50 nested records pass and a 51st is refused.
constexpr int kTypeTreeOldFormatMaxDepth = 50;
constexpr int32_t kTypeTreeOldFormatMaxChildren = 5000;
// Offsets of the common entries that old files name by their sized spelling.
constexpr uint32_t kCommonInt = 222 | kTypeTreeCommonStringBit;
constexpr uint32_t kCommonUnsignedInt = 934 | kTypeTreeCommonStringBit;
constexpr uint32_t kCommonSInt32 = 807 | kTypeTreeCommonStringBit;
constexpr uint32_t kCommonUInt32 = 914 | kTypeTreeCommonStringBit;

// State shared by the recursive reads. The position is the caller's own variable, so it moves with
// each text and word read and, after a failure, stays where reading stopped.
struct TypeTreeOldFormatReader
{
    TypeTree& tree;
    const uint8_t*& position;
    const uint8_t* end;
    int32_t version;
    bool swap;
    int depth;

    // Gives a pointer into the input rather than a copy, so it is valid only as long as those
    // bytes. The terminator must lie before end; otherwise nothing is consumed.
    bool ReadText(const char*& text)
    {
        if (position >= end)
            return false;
        const void* terminator = std::memchr(position, '\0', static_cast<size_t>(end - position));
        if (terminator == nullptr)
            return false;
        text = reinterpret_cast<const char*>(position);
        position = static_cast<const uint8_t*>(terminator) + 1;
        return true;
    }

    bool ReadWord(uint32_t& value)
    {
        if (end - position < 4)
            return false;
        // Words follow texts of varying length and may be unaligned, hence memcpy instead of a
        // direct load.
        std::memcpy(&value, position, sizeof(value));
        if (swap)
            value = __builtin_bswap32(value);
        position += 4;
        return true;
    }

    // Reads one record in stored order (type, name, number words), then its children by recursion.
    // A false answer at any level ends the whole read and leaves the nodes filled so far in the
    // tree.
    bool ReadNode(TypeTreeIterator node)
    {
        const char* type = nullptr;
        const char* name = nullptr;
        if (!ReadText(type))
            return false;
        tree.SetTypeName(node, type);
        TypeTreeNode* data = &tree.GetNode(node);
        // TypeTreeNamesEqual tells common entries apart by address, so the two spellings of one
        // type would compare unequal. Storing a single entry for both lets old trees match.
        if (data->m_TypeStrOffset == kCommonSInt32)
            data->m_TypeStrOffset = kCommonInt;
        else if (data->m_TypeStrOffset == kCommonUInt32)
            data->m_TypeStrOffset = kCommonUnsignedInt;
        if (!ReadText(name))
            return false;
        tree.SetFieldName(node, name);

        uint32_t byteSize = 0, skipped = 0, index = 0, isArray = 0, nodeVersion = 0, metaFlag = 0, childCount = 0;
        // The version decides which words exist: seven for version 2, four for version 3 and six
        // for the others. Short-circuit evaluation keeps the reads in file order and skips the
        // absent words without moving the position.
        if (!ReadWord(byteSize) || (version == 2 && !ReadWord(skipped)) || (version != 3 && !ReadWord(index)) ||
            !ReadWord(isArray) || !ReadWord(nodeVersion) || (version != 3 && !ReadWord(metaFlag)) ||
            !ReadWord(childCount))
            return false;
        data = &tree.GetNode(node);
        data->m_ByteSize = static_cast<int32_t>(byteSize);
        // Version 3 stores neither value, so the node keeps what it had: -1 and 0 when newly made.
        if (version != 3)
        {
            data->m_Index = static_cast<int32_t>(index);
            data->m_MetaFlag = metaFlag;
        }
        data->m_IsArray = static_cast<uint8_t>(isArray);
        data->m_Version = static_cast<int16_t>(nodeVersion);

        ++depth;
        // A count above INT32_MAX turns negative here and is refused by the check below.
        const int32_t children = static_cast<int32_t>(childCount);
        if (depth > kTypeTreeOldFormatMaxDepth || children < 0 || children > kTypeTreeOldFormatMaxChildren)
        {
            ReportError("Fatal error while reading file. Header is invalid!");
            return false;
        }
        for (int32_t i = 0; i < children; ++i)
        {
            // The new child is the last node of the list. It reads its entire subtree before the
            // next sibling is appended, so the list stays in pre-order. Nodes are addressed by
            // position because appending can move them in memory.
            tree.AppendNode(node.GetPosition());
            if (!ReadNode(TypeTreeIterator(&tree, tree.NodeCount() - 1)))
                return false;
        }
        // Leaves this level, so that siblings are measured at the same depth and only nesting
        // counts towards the limit.
        --depth;
        return true;
    }
};

bool ReadTypeTreeOldFormatWithSwap(TypeTree& tree, TypeTreeIterator node, const uint8_t*& position,
    const uint8_t* end, int32_t version, bool swap)
{
    TypeTreeOldFormatReader reader{tree, position, end, version, swap, 0};
    if (!reader.ReadNode(node))
        return false;
    // The records were read one by one, so only what they claim about arrays is left to check.
    const dynamic_array<TypeTreeNode>& nodes = tree.Nodes();
    const dynamic_array<char>& strings = tree.StringBuffer();
    // The check covers the whole tree, not just the nodes below the one that was read into.
    return IsValidStoredTypeTree(nodes.data(), nodes.size(), strings.data(), strings.size());
}
} // namespace

bool ReadTypeTreeOldFormat(TypeTree& tree, TypeTreeIterator node, const uint8_t*& position, const uint8_t* end,
    int32_t version)
{
    return ReadTypeTreeOldFormatWithSwap(tree, node, position, end, version, false);
}

bool ReadTypeTreeOldFormatSwapped(TypeTree& tree, TypeTreeIterator node, const uint8_t*& position,
    const uint8_t* end, int32_t version)
{
    return ReadTypeTreeOldFormatWithSwap(tree, node, position, end, version, true);
}

bool ReadTypeTree(TypeTree& tree, const uint8_t*& position, const uint8_t* end, int32_t version, bool swap)
{
    if (version == 10 || version > 11)
        return ReadTypeTreeBlob(tree, position, end, swap);
    // Reading starts at the root, so an empty tree must first be given one. A tree that already
    // has nodes is not cleared.
    if (tree.NodeCount() == 0)
        tree.Reset();
    return ReadTypeTreeOldFormatWithSwap(tree, tree.Root(), position, end, version, swap);
}

bool ReadTypeTreeWithVersion(TypeTree& tree, const uint8_t*& position, const uint8_t* end, bool swap)
{
    // Only a position at the end resets the tree. With one to three bytes left, the answer is
    // false and both tree and position stay unchanged.
    if (position >= end || end - position < 4)
    {
        if (position >= end)
            tree.Reset();
        return false;
    }
    uint32_t version;
    std::memcpy(&version, position, sizeof(version));
    if (swap)
        version = __builtin_bswap32(version);
    position += 4;
    if (tree.NodeCount() == 0)
        tree.Reset();
    // The embedded version goes straight to the inline reader. Unlike in ReadTypeTree, a 10 here
    // does not select the blob form.
    return ReadTypeTreeOldFormatWithSwap(tree, tree.Root(), position, end, static_cast<int32_t>(version), swap);
}
