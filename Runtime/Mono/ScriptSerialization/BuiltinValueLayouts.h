#pragma once
// The stored form of every builtin value type a script field may hold (core-library primitives and
// the engine's value structs), kept once as data: its type name, version, node flags, its members in
// stored order with their place inside the managed value, and its aligns. The binary reads, the
// binary write and the type-checked read of script fields all walk these layouts, so the stored
// order, the leaf widths and the aligns cannot drift between the kinds.
//
// Rows are numbered as the builtin transfer tables order them (BuiltinTypeRow: 1 Int32 ... 31
// Double); strings and the engine-backed classes have no layout here (their transfers are written
// out by hand).
// Read-only static data; any thread.
#include <cstdint>

struct BuiltinValueLayout;

/// One member of a compound value, in stored order.
struct BuiltinValueMember
{
    const char* name;
    /// Byte offset of the member inside the managed value.
    uint16_t offset;
    /// The member's own layout (a primitive or a nested compound).
    const BuiltinValueLayout* layout;
    /// Meta flags of the member's node.
    uint32_t metaFlags;
};

/// The stored form of one builtin value type.
struct BuiltinValueLayout
{
    /// The table row (1 .. 31) and the managed class, namespace and name.
    int row;
    const char* managedNamespace;
    const char* managedName;
    /// The stored type name ("int", "Vector3f", "AABB" ...).
    const char* typeName;
    /// The stored version; 0 for none.
    int16_t version;
    /// Meta flags of the value's own node (0x200000 for the vector-like compounds).
    uint32_t nodeFlags;
    /// Bytes of one value, in the stream and as a managed array element.
    uint8_t width;
    /// A primitive: its one leaf's width (1, 2, 4 or 8); 0 for a compound.
    uint8_t leafWidth;
    /// The stream is padded to 4 after a single field of the type (1- and 2-byte primitives).
    bool alignAfterSingle;
    /// The stream is padded to 4 after every value, also inside arrays ("PropertyName").
    bool alignInside;
    /// The leaves are never byte-reversed ("ColorRGBA" of bytes: one 4-byte unit as stored).
    bool neverSwap;
    /// The members lie in the managed value in stored order, each leaf 4 bytes apart, and nothing
    /// pads the stored form: an array of it is one run of bytes in both places.
    bool plain;
    /// The type may be a fixed-size buffer's element.
    bool fixedBuffer;
    uint8_t memberCount;
    const BuiltinValueMember* members;
};

/// One slot per table row (row - 1), the GUI style row included.
inline constexpr int kBuiltinValueLayoutSlots = 32;
extern const BuiltinValueLayout* const g_BuiltinValueLayouts[kBuiltinValueLayoutSlots];

/// The layout of a row; null for the rows without one (String, the engine-backed classes).
inline const BuiltinValueLayout* GetBuiltinValueLayout(int row)
{
    return row >= 1 && row <= kBuiltinValueLayoutSlots ? g_BuiltinValueLayouts[row - 1] : nullptr;
}
