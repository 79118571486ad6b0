// The blob form: the node list and string buffer copied as they lie in memory.
#include <cstring>

#include "Runtime/Serialization/TypeTrees/TypeTree.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeStorage.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeValidation.h"

namespace
{
// Two 4-byte words: the node count, then the size of the string buffer in bytes.
constexpr uint64_t kTypeTreeBlobHeaderSize = 8;

uint32_t LoadTypeTreeBlobWord(const uint8_t* bytes, bool swap)
{
    uint32_t value;
    // Copied bytewise because the blob may start at any address, aligned or not.
    std::memcpy(&value, bytes, sizeof(value));
    return swap ? __builtin_bswap32(value) : value;
}

// The version and the five 4-byte fields; the level and array flag are single bytes.
void SwapTypeTreeNode(TypeTreeNode& node)
{
    // Signed fields go through unsigned types so that the swap works on plain bits.
    node.m_Version = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(node.m_Version)));
    node.m_TypeStrOffset = __builtin_bswap32(node.m_TypeStrOffset);
    node.m_NameStrOffset = __builtin_bswap32(node.m_NameStrOffset);
    node.m_ByteSize = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.m_ByteSize)));
    node.m_Index = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node.m_Index)));
    node.m_MetaFlag = __builtin_bswap32(node.m_MetaFlag);
}
} // namespace

// On success the position moves just past the blob, ready for whatever follows; on failure both
// the tree and the position stay as they were.
bool ReadTypeTreeBlob(TypeTree& tree, const uint8_t*& position, const uint8_t* end, bool swap)
{
    // The order of the pointers is tested first, because a negative distance cast to 64 unsigned
    // bits would look like a huge amount of data.
    if (position > end || static_cast<uint64_t>(end - position) < kTypeTreeBlobHeaderSize)
        return false;
    const uint64_t nodeCount = LoadTypeTreeBlobWord(position, swap);
    const uint64_t stringSize = LoadTypeTreeBlobWord(position + 4, swap);
    // In 64 bits: 24 × N alone overflows 32.
    const uint64_t total = kTypeTreeBlobHeaderSize + nodeCount * sizeof(TypeTreeNode) + stringSize;
    // One node and 10 bytes of names need 8 + 24 + 10 = 42 bytes. Both counts come from 32-bit
    // words, so the 64-bit sum cannot wrap.
    if (static_cast<uint64_t>(end - position) < total)
        return false;

    // The records are decoded and checked aside, so that a refused blob changes nothing.
    const uint8_t* records = position + kTypeTreeBlobHeaderSize;
    const char* strings = reinterpret_cast<const char*>(records + nodeCount * sizeof(TypeTreeNode));
    // The copy also gives the nodes proper alignment, which the raw records need not have.
    dynamic_array<TypeTreeNode> nodes(kMemTempAlloc);
    nodes.reserve(nodeCount);
    nodes.resize_uninitialized(nodeCount);
    if (nodeCount != 0)
        std::memcpy(static_cast<void*>(nodes.data()), records, nodeCount * sizeof(TypeTreeNode));
    if (swap)
    {
        for (TypeTreeNode& node : nodes)
            SwapTypeTreeNode(node);
    }
    // This must follow the swap, since the check needs levels and offsets in native byte order.
    // The names are single bytes and are used straight from the input.
    if (!IsValidStoredTypeTree(nodes.data(), nodes.size(), strings, stringSize))
        return false;

    tree.AssignStored(nodes.data(), nodes.size(), strings, stringSize);
    position += total;
    return true;
}

// The blob is appended after whatever the output already holds. With the same swap setting,
// ReadTypeTreeBlob reads back this layout: header, nodes, names.
void WriteTypeTreeBlob(const TypeTree& tree, dynamic_array<uint8_t>& output, bool swap)
{
    const size_t nodeCount = tree.NodeCount();
    const size_t stringSize = tree.StringBuffer().size();
    const size_t start = output.size();
    const size_t total = kTypeTreeBlobHeaderSize + nodeCount * sizeof(TypeTreeNode) + stringSize;
    // All the space is made at once, so the write pointer taken below stays valid to the end.
    output.reserve(start + total);
    output.resize_uninitialized(start + total);
    uint8_t* bytes = output.data() + start;

    // The counts are stored in 32 bits, so each must fit in one word.
    uint32_t header[2] = {static_cast<uint32_t>(nodeCount), static_cast<uint32_t>(stringSize)};
    if (swap)
    {
        header[0] = __builtin_bswap32(header[0]);
        header[1] = __builtin_bswap32(header[1]);
    }
    std::memcpy(bytes, header, sizeof(header));
    bytes += sizeof(header);
    for (const TypeTreeNode& node : tree.Nodes())
    {
        // The swap is done on a copy, which leaves the tree in native order.
        TypeTreeNode record = node;
        if (swap)
            SwapTypeTreeNode(record);
        std::memcpy(bytes, &record, sizeof(record));
        bytes += sizeof(record);
    }
    if (stringSize != 0)
        std::memcpy(bytes, tree.StringBuffer().data(), stringSize);
}

// Callers that do not choose a form get the blob, appended in the same way.
void WriteTypeTree(const TypeTree& tree, dynamic_array<uint8_t>& output, bool swap)
{
    WriteTypeTreeBlob(tree, output, swap);
}
