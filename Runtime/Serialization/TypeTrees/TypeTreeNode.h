#pragma once
// One field of a serialized layout. The node list of a TypeTree is stored in files as it is in
// memory (the blob form), so the fields, their widths and their order are a stored format.
#include <cstdint>

#include "Runtime/Serialization/TransferMetaFlags.h"  // the padding flags the tree code reads

/// Bit 31 of a name offset: the offset points into TypeTreeCommonStrings, not the tree's buffer.
constexpr uint32_t kTypeTreeCommonStringBit = 0x80000000u;

/// A field's description. Field order and widths are those of the stored blob record (24 bytes).
struct TypeTreeNode
{
    /// Serialization version declared for the field's type.
    int16_t m_Version = 1;
    /// Depth: the root 0, a child one more than its parent.
    uint8_t m_Level = 0;
    /// Non-zero for an array node ("Array" of a container, "TypelessData").
    uint8_t m_IsArray = 0;
    /// Type name: with kTypeTreeCommonStringBit an offset into the common block, else into the tree's buffer.
    uint32_t m_TypeStrOffset = 0;
    /// Field name, same rule.
    uint32_t m_NameStrOffset = 0;
    /// Bytes of the field's data when fixed; -1 when it varies.
    int32_t m_ByteSize = -1;
    /// The field's number in opening order; -1 for none.
    int32_t m_Index = -1;
    /// The field's transfer meta flags.
    uint32_t m_MetaFlag = 0;
};

static_assert(sizeof(TypeTreeNode) == 24, "TypeTreeNode is the 24-byte record of the stored blob form");
