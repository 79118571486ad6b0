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

#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"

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

// The layouts are constant data defined here, so that a command function made for one row reads
// its width, plainness and aligns as constants.
namespace BuiltinValueLayouts
{
// Flags of the stored nodes.
inline constexpr uint32_t kVectorLike = 0x200000;
inline constexpr uint32_t kColourChannel = 0x1;
inline constexpr uint32_t kBitsFlags = 0x400001;

// Primitives: one leaf, padded to 4 after a single field of 1 or 2 bytes.
#define QUELT_PRIMITIVE(variable, rowNumber, ns, name, type, bytes) \
    inline constexpr BuiltinValueLayout variable{rowNumber, ns, name, type, 0, 0, bytes, bytes, (bytes) < 4, false, false, true, true, 0, nullptr};
QUELT_PRIMITIVE(kInt32, kRowInt32, "System", "Int32", "int", 4)
QUELT_PRIMITIVE(kBoolean, kRowBoolean, "System", "Boolean", "UInt8", 1)
QUELT_PRIMITIVE(kSingle, kRowSingle, "System", "Single", "float", 4)
QUELT_PRIMITIVE(kByte, kRowByte, "System", "Byte", "UInt8", 1)
QUELT_PRIMITIVE(kInt16, kRowInt16, "System", "Int16", "SInt16", 2)
QUELT_PRIMITIVE(kInt64, kRowInt64, "System", "Int64", "SInt64", 8)
QUELT_PRIMITIVE(kChar, kRowChar, "System", "Char", "UInt16", 2)
QUELT_PRIMITIVE(kSByte, kRowSByte, "System", "SByte", "SInt8", 1)
QUELT_PRIMITIVE(kUInt16, kRowUInt16, "System", "UInt16", "UInt16", 2)
QUELT_PRIMITIVE(kUInt32, kRowUInt32, "System", "UInt32", "unsigned int", 4)
QUELT_PRIMITIVE(kUInt64, kRowUInt64, "System", "UInt64", "UInt64", 8)
QUELT_PRIMITIVE(kDouble, kRowDouble, "System", "Double", "double", 8)
#undef QUELT_PRIMITIVE

inline constexpr BuiltinValueMember kXY[] = {{"x", 0, &kSingle, 0}, {"y", 4, &kSingle, 0}};
inline constexpr BuiltinValueMember kXYZ[] = {{"x", 0, &kSingle, 0}, {"y", 4, &kSingle, 0}, {"z", 8, &kSingle, 0}};
inline constexpr BuiltinValueMember kXYZW[] = {{"x", 0, &kSingle, 0}, {"y", 4, &kSingle, 0}, {"z", 8, &kSingle, 0}, {"w", 12, &kSingle, 0}};
inline constexpr BuiltinValueMember kIntXY[] = {{"x", 0, &kInt32, 0}, {"y", 4, &kInt32, 0}};
inline constexpr BuiltinValueMember kIntXYZ[] = {{"x", 0, &kInt32, 0}, {"y", 4, &kInt32, 0}, {"z", 8, &kInt32, 0}};
inline constexpr BuiltinValueMember kRGBA[] = {{"r", 0, &kSingle, kColourChannel}, {"g", 4, &kSingle, kColourChannel},
    {"b", 8, &kSingle, kColourChannel}, {"a", 12, &kSingle, kColourChannel}};
inline constexpr BuiltinValueMember kRectFloats[] = {{"x", 0, &kSingle, 0}, {"y", 4, &kSingle, 0}, {"width", 8, &kSingle, 0},
    {"height", 12, &kSingle, 0}};
inline constexpr BuiltinValueMember kRectInts[] = {{"x", 0, &kInt32, 0}, {"y", 4, &kInt32, 0}, {"width", 8, &kInt32, 0},
    {"height", 12, &kInt32, 0}};
inline constexpr BuiltinValueMember kPackedRGBA[] = {{"rgba", 0, &kUInt32, kColourChannel}};
inline constexpr BuiltinValueMember kBits[] = {{"m_Bits", 0, &kUInt32, kBitsFlags}};
inline constexpr BuiltinValueMember kPropertyId[] = {{"id", 0, &kInt32, 0}};

// row, namespace, class, type, version, node flags, width, leaf width, align after single,
// align inside, never swapped, plain, fixed buffer, members
#define QUELT_COMPOUND(variable, rowNumber, name, type, version, flags, bytes, inside, noSwap, plain, members) \
    inline constexpr BuiltinValueLayout variable{rowNumber, "QueltEngine", name, type, version, flags, bytes, 0, false, inside, \
        noSwap, plain, false, static_cast<uint8_t>(sizeof(members) / sizeof(members[0])), members};
QUELT_COMPOUND(kVector3, kRowVector3, "Vector3", "Vector3f", 0, kVectorLike, 12, false, false, true, kXYZ)
QUELT_COMPOUND(kVector3Int, kRowVector3Int, "Vector3Int", "int3_storage", 0, kVectorLike, 12, false, false, true, kIntXYZ)
QUELT_COMPOUND(kVector2, kRowVector2, "Vector2", "Vector2f", 0, kVectorLike, 8, false, false, true, kXY)
QUELT_COMPOUND(kVector2Int, kRowVector2Int, "Vector2Int", "int2_storage", 0, kVectorLike, 8, false, false, true, kIntXY)
QUELT_COMPOUND(kQuaternion, kRowQuaternion, "Quaternion", "Quaternionf", 0, kVectorLike, 16, false, false, true, kXYZW)
QUELT_COMPOUND(kColor, kRowColor, "Color", "ColorRGBA", 0, kVectorLike, 16, false, false, true, kRGBA)
QUELT_COMPOUND(kVector4, kRowVector4, "Vector4", "Vector4f", 0, kVectorLike, 16, false, false, true, kXYZW)

inline constexpr BuiltinValueMember kBoundsMembers[] = {{"m_Center", 0, &kVector3, 0}, {"m_Extent", 12, &kVector3, 0}};
inline constexpr BuiltinValueMember kBoundsIntMembers[] = {{"m_Position", 0, &kVector3Int, 0}, {"m_Size", 12, &kVector3Int, 0}};
QUELT_COMPOUND(kBounds, kRowBounds, "Bounds", "AABB", 0, 0, 24, false, false, true, kBoundsMembers)
QUELT_COMPOUND(kBoundsInt, kRowBoundsInt, "BoundsInt", "BoundsInt", 0, 0, 24, false, false, true, kBoundsIntMembers)
QUELT_COMPOUND(kRect, kRowRect, "Rect", "Rectf", 2, 0, 16, false, false, true, kRectFloats)
QUELT_COMPOUND(kRectInt, kRowRectInt, "RectInt", "RectInt", 0, 0, 16, false, false, true, kRectInts)
// The stored order is row by row (e<row><column>); the managed matrix keeps its floats column by
// column, so element (R, C) lies at float 4 x C + R.
inline constexpr BuiltinValueMember kMatrixMembers[] = {
    {"e00", 0, &kSingle, 0}, {"e01", 16, &kSingle, 0}, {"e02", 32, &kSingle, 0}, {"e03", 48, &kSingle, 0},
    {"e10", 4, &kSingle, 0}, {"e11", 20, &kSingle, 0}, {"e12", 36, &kSingle, 0}, {"e13", 52, &kSingle, 0},
    {"e20", 8, &kSingle, 0}, {"e21", 24, &kSingle, 0}, {"e22", 40, &kSingle, 0}, {"e23", 56, &kSingle, 0},
    {"e30", 12, &kSingle, 0}, {"e31", 28, &kSingle, 0}, {"e32", 44, &kSingle, 0}, {"e33", 60, &kSingle, 0}};
QUELT_COMPOUND(kMatrix4x4, kRowMatrix4x4, "Matrix4x4", "Matrix4x4f", 0, 0, 64, false, false, false, kMatrixMembers)
QUELT_COMPOUND(kColor32, kRowColor32, "Color32", "ColorRGBA", 2, 0, 4, false, true, true, kPackedRGBA)
QUELT_COMPOUND(kLayerMask, kRowLayerMask, "LayerMask", "BitField", 2, 0, 4, false, false, true, kBits)
QUELT_COMPOUND(kPropertyName, kRowPropertyName, "PropertyName", "string", 0, 0, 4, true, false, false, kPropertyId)
#undef QUELT_COMPOUND

// Index = row - 1.
inline constexpr const BuiltinValueLayout* kByRow[kBuiltinValueLayoutSlots] = {
    &kInt32, &kBoolean, &kSingle, nullptr, &kVector3,
    &kVector3Int, &kVector2, &kVector2Int, &kQuaternion, &kColor, &kBounds, &kBoundsInt, &kByte, &kInt16, &kInt64, &kChar,
    &kVector4, &kRect, &kRectInt, &kMatrix4x4, &kColor32, &kLayerMask, &kPropertyName, nullptr, nullptr, nullptr, &kSByte,
    &kUInt16, &kUInt32, &kUInt64, &kDouble, nullptr};
} // namespace BuiltinValueLayouts

static_assert(kBuiltinValueLayoutSlots == kBuiltinTypeRowCount, "one layout slot per table row");

/// The layout of a row; null for the rows without one (String, the engine-backed classes).
constexpr const BuiltinValueLayout* GetBuiltinValueLayout(int row)
{
    return row >= 1 && row <= kBuiltinValueLayoutSlots ? BuiltinValueLayouts::kByRow[row - 1] : nullptr;
}

/// Whether values of the layout lie in the stream exactly as in memory (under `swap`, only when no
/// leaf would be reversed), so that they are read as one copy.
constexpr bool IsReadAsOneRun(const BuiltinValueLayout& layout, bool swap)
{
    return layout.plain && (!swap || layout.neverSwap || layout.leafWidth == 1);
}
