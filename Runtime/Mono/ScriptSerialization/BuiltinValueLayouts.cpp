// The builtin value layouts (BuiltinValueLayouts.h), one row per builtin value type in table order.
#include "Runtime/Mono/ScriptSerialization/BuiltinValueLayouts.h"

#include <cstddef>

#include "Runtime/Mono/ScriptSerialization/BuiltinTypeTransferTable.h"

namespace
{
// Flags of the stored nodes.
constexpr uint32_t kVectorLike = 0x200000;
// Set on the member nodes of both colour forms, the four float channels and the packed rgba leaf;
// the compounds themselves carry no such flag in their own node flags.
constexpr uint32_t kColourChannel = 0x1;
constexpr uint32_t kBitsFlags = 0x400001;

// Primitives: one leaf, padded to 4 after a single field of 1 or 2 bytes.
#define QUELT_PRIMITIVE(variable, rowNumber, ns, name, type, bytes) \
    constexpr BuiltinValueLayout variable{rowNumber, ns, name, type, 0, 0, bytes, bytes, (bytes) < 4, false, false, true, true, 0, nullptr};
// A primitive has a leaf width, no members and a null member pointer, so walkers must test the
// leaf width before they touch the members. Int16 gets width 2, leaf width 2 and an align after a
// single field because 2 < 4; Int32 gets no such align.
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

constexpr BuiltinValueMember kXY[] = {{"x", 0, &kSingle, 0}, {"y", 4, &kSingle, 0}};
// Offsets 0, 4 and 8 follow the stored order without gaps, which is what allows Vector3 to be
// marked plain.
constexpr BuiltinValueMember kXYZ[] = {{"x", 0, &kSingle, 0}, {"y", 4, &kSingle, 0}, {"z", 8, &kSingle, 0}};
// Shared by Quaternion and Vector4, so a change here alters the stored form of both.
constexpr BuiltinValueMember kXYZW[] = {{"x", 0, &kSingle, 0}, {"y", 4, &kSingle, 0}, {"z", 8, &kSingle, 0}, {"w", 12, &kSingle, 0}};
constexpr BuiltinValueMember kIntXY[] = {{"x", 0, &kInt32, 0}, {"y", 4, &kInt32, 0}};
// Same offsets as the float triple, but the leaf type is "int"; the type-checked read passes that
// type name along when it looks up each member.
constexpr BuiltinValueMember kIntXYZ[] = {{"x", 0, &kInt32, 0}, {"y", 4, &kInt32, 0}, {"z", 8, &kInt32, 0}};
// Each channel is a leaf of its own, so a swapped read reverses four floats separately. The packed
// colour below has one leaf that stays as stored.
constexpr BuiltinValueMember kRGBA[] = {{"r", 0, &kSingle, kColourChannel}, {"g", 4, &kSingle, kColourChannel},
    {"b", 8, &kSingle, kColourChannel}, {"a", 12, &kSingle, kColourChannel}};
// The names matter as much as the offsets: the type-checked read finds members by name, while the
// plain binary read relies on their order alone.
constexpr BuiltinValueMember kRectFloats[] = {{"x", 0, &kSingle, 0}, {"y", 4, &kSingle, 0}, {"width", 8, &kSingle, 0},
    {"height", 12, &kSingle, 0}};
constexpr BuiltinValueMember kRectInts[] = {{"x", 0, &kInt32, 0}, {"y", 4, &kInt32, 0}, {"width", 8, &kInt32, 0},
    {"height", 12, &kInt32, 0}};
// All four colour bytes travel as a single UInt32 leaf at offset 0.
constexpr BuiltinValueMember kPackedRGBA[] = {{"rgba", 0, &kUInt32, kColourChannel}};
// The mask is the first four bytes of the value; the version 1 upgrade in the type-checked read
// relies on that.
constexpr BuiltinValueMember kBits[] = {{"m_Bits", 0, &kUInt32, kBitsFlags}};
constexpr BuiltinValueMember kPropertyId[] = {{"id", 0, &kInt32, 0}};

// row, namespace, class, type, version, node flags, width, leaf width, align after single,
// align inside, never swapped, plain, fixed buffer, members
#define QUELT_COMPOUND(variable, rowNumber, name, type, version, flags, bytes, inside, noSwap, plain, members) \
    constexpr BuiltinValueLayout variable{rowNumber, "QueltEngine", name, type, version, flags, bytes, 0, false, inside, \
        noSwap, plain, false, static_cast<uint8_t>(sizeof(members) / sizeof(members[0])), members};
// The member count comes from sizeof, so the last argument must be a real array and not a pointer.
// The width is written by hand and has to match the members: three 4-byte leaves make 12.
QUELT_COMPOUND(kVector3, kRowVector3, "Vector3", "Vector3f", 0, kVectorLike, 12, false, false, true, kXYZ)
QUELT_COMPOUND(kVector3Int, kRowVector3Int, "Vector3Int", "int3_storage", 0, kVectorLike, 12, false, false, true, kIntXYZ)
QUELT_COMPOUND(kVector2, kRowVector2, "Vector2", "Vector2f", 0, kVectorLike, 8, false, false, true, kXY)
QUELT_COMPOUND(kVector2Int, kRowVector2Int, "Vector2Int", "int2_storage", 0, kVectorLike, 8, false, false, true, kIntXY)
QUELT_COMPOUND(kQuaternion, kRowQuaternion, "Quaternion", "Quaternionf", 0, kVectorLike, 16, false, false, true, kXYZW)
QUELT_COMPOUND(kColor, kRowColor, "Color", "ColorRGBA", 0, kVectorLike, 16, false, false, true, kRGBA)
QUELT_COMPOUND(kVector4, kRowVector4, "Vector4", "Vector4f", 0, kVectorLike, 16, false, false, true, kXYZW)

constexpr BuiltinValueMember kBoundsMembers[] = {{"m_Center", 0, &kVector3, 0}, {"m_Extent", 12, &kVector3, 0}};
// Nested offsets add up as a walker descends: the y of m_Size lies at 12 + 4 = 16. The second
// member starts at 12 because that is the width of Vector3Int.
constexpr BuiltinValueMember kBoundsIntMembers[] = {{"m_Position", 0, &kVector3Int, 0}, {"m_Size", 12, &kVector3Int, 0}};
// Still plain although it is nested, since the six leaves lie at 0, 4, 8, 12, 16 and 20 in stored
// order, filling the 24 bytes.
QUELT_COMPOUND(kBounds, kRowBounds, "Bounds", "AABB", 0, 0, 24, false, false, true, kBoundsMembers)
QUELT_COMPOUND(kBoundsInt, kRowBoundsInt, "BoundsInt", "BoundsInt", 0, 0, 24, false, false, true, kBoundsIntMembers)
QUELT_COMPOUND(kRect, kRowRect, "Rect", "Rectf", 2, 0, 16, false, false, true, kRectFloats)
QUELT_COMPOUND(kRectInt, kRowRectInt, "RectInt", "RectInt", 0, 0, 16, false, false, true, kRectInts)
// The stored order is row by row (e<row><column>); the managed matrix keeps its floats column by
// column, so element (R, C) lies at float 4 x C + R.
constexpr BuiltinValueMember kMatrixMembers[] = {
    {"e00", 0, &kSingle, 0}, {"e01", 16, &kSingle, 0}, {"e02", 32, &kSingle, 0}, {"e03", 48, &kSingle, 0},
    {"e10", 4, &kSingle, 0}, {"e11", 20, &kSingle, 0}, {"e12", 36, &kSingle, 0}, {"e13", 52, &kSingle, 0},
    {"e20", 8, &kSingle, 0}, {"e21", 24, &kSingle, 0}, {"e22", 40, &kSingle, 0}, {"e23", 56, &kSingle, 0},
    {"e30", 12, &kSingle, 0}, {"e31", 28, &kSingle, 0}, {"e32", 44, &kSingle, 0}, {"e33", 60, &kSingle, 0}};
// Must not be plain: the second stored float, e01, belongs at byte 16, not 4, so copying the bytes
// as one run would transpose the matrix. Reads and writes therefore go leaf by leaf, in arrays
// too.
QUELT_COMPOUND(kMatrix4x4, kRowMatrix4x4, "Matrix4x4", "Matrix4x4f", 0, 0, 64, false, false, false, kMatrixMembers)
QUELT_COMPOUND(kColor32, kRowColor32, "Color32", "ColorRGBA", 2, 0, 4, false, true, true, kPackedRGBA)
QUELT_COMPOUND(kLayerMask, kRowLayerMask, "LayerMask", "BitField", 2, 0, 4, false, false, true, kBits)
QUELT_COMPOUND(kPropertyName, kRowPropertyName, "PropertyName", "string", 0, 0, 4, true, false, false, kPropertyId)
#undef QUELT_COMPOUND

} // namespace

// The table below is indexed by row - 1, so Double, row 31, sits at index 30 and the last slot,
// index 31, is null. If the row count changes, this stops the build until the slots are brought in
// line.
static_assert(kBuiltinValueLayoutSlots == kBuiltinTypeRowCount, "one layout slot per table row");

// Index = row - 1.
const BuiltinValueLayout* const g_BuiltinValueLayouts[kBuiltinValueLayoutSlots] = {&kInt32, &kBoolean, &kSingle, nullptr, &kVector3,
    &kVector3Int, &kVector2, &kVector2Int, &kQuaternion, &kColor, &kBounds, &kBoundsInt, &kByte, &kInt16, &kInt64, &kChar,
    &kVector4, &kRect, &kRectInt, &kMatrix4x4, &kColor32, &kLayerMask, &kPropertyName, nullptr, nullptr, nullptr, &kSByte,
    &kUInt16, &kUInt32, &kUInt64, &kDouble, nullptr};

