#include "Runtime/Serialization/TypeTrees/TypeTreeValidation.h"

#include <cstdint>

#include "Runtime/Memory/Text/CommonStrings.h"
#include "Runtime/Serialization/TypeTrees/TypeTreeNode.h"

namespace
{
bool IsValidStoredTypeTreeOffset(uint32_t offset, size_t stringSize)
{
    if ((offset & kTypeTreeCommonStringBit) != 0)
    {
        // Common names are compared by address, so only an entry's first byte names one.
        const uint32_t common = offset & ~kTypeTreeCommonStringBit;
        return common < kTypeTreeCommonStringsSize && (common == 0 || TypeTreeCommonStrings[common - 1] == '\0');
    }
    return offset < stringSize;
}

// An array node at `position` holds a leaf "size" of 4 bytes and one "data" child, nothing more.
bool HasStoredArrayChildren(const TypeTreeNode* nodes, size_t nodeCount, size_t position)
{
    const uint32_t childLevel = nodes[position].m_Level + 1u;
    const size_t size = position + 1;
    const size_t data = position + 2;
    if (data >= nodeCount || nodes[size].m_Level != childLevel || nodes[data].m_Level != childLevel)
        return false;
    if (nodes[size].m_ByteSize != 4)
        return false;
    size_t after = data + 1;
    while (after < nodeCount && nodes[after].m_Level > childLevel)
        ++after;
    return after >= nodeCount || nodes[after].m_Level < childLevel;
}
} // namespace

bool IsValidStoredTypeTree(const TypeTreeNode* nodes, size_t nodeCount, const char* strings, size_t stringSize)
{
    if (nodeCount == 0 || nodes[0].m_Level != 0)
        return false;
    // Every text of the buffer must end inside it.
    if (stringSize != 0 && strings[stringSize - 1] != '\0')
        return false;
    for (size_t position = 0; position < nodeCount; ++position)
    {
        const TypeTreeNode& node = nodes[position];
        if (position != 0 && (node.m_Level == 0 || node.m_Level > nodes[position - 1].m_Level + 1))
            return false;
        if (node.m_ByteSize < -1)
            return false;
        if (!IsValidStoredTypeTreeOffset(node.m_TypeStrOffset, stringSize) ||
            !IsValidStoredTypeTreeOffset(node.m_NameStrOffset, stringSize))
            return false;
        if (node.m_IsArray != 0 && !HasStoredArrayChildren(nodes, nodeCount, position))
            return false;
    }
    return true;
}
