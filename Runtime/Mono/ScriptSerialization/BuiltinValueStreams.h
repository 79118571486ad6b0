#pragma once
// The byte-level reads and writes of builtin values (BuiltinValueLayouts.h) that the script field
// commands of the binary kinds and the type-checked read stand on. They see only memory: a value's
// address inside a managed object or array (or any buffer laid out the same way) and the stream.
//
// Stored counts and lengths are untrusted: before anything is sized, a count is checked against
// the bytes left of the object (BlockCacheReader::CheckStoredCount); a negative count or one those
// bytes cannot hold is reported as corruption and the read answers false with nothing sized, so
// the caller leaves the field as it was. One thread per stream.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/StringFwd.h"

struct BuiltinValueLayout;
class BlockCacheReader;
class BlockCacheWriter;
class TypeCheckedReadTransfer;

/// Reads one value's leaves in stored order into `value`; each leaf byte-reversed at its own width
/// when `swap` (a packed colour never is). The pad after a single field is not read.
void ReadBuiltinValue(BlockCacheReader& reader, const BuiltinValueLayout& layout, void* value, bool swap);
/// A single field: the value, then the pad to 4 when the type takes one.
void ReadBuiltinField(BlockCacheReader& reader, const BuiltinValueLayout& layout, void* field, bool swap);
/// An array's count and elements, then the pad: `values` receives count x width bytes laid out as
/// managed array elements. False, with `values` emptied, for a corrupt count.
bool ReadBuiltinValueArray(BlockCacheReader& reader, const BuiltinValueLayout& layout, dynamic_array<uint8_t>& values,
    int32_t& count, bool swap);
/// After a sound count: `count` elements into `elements` (laid out as managed array elements),
/// then the pad; zeros when the read leaves the object. A plain type is one run of bytes.
void ReadBuiltinValueRun(BlockCacheReader& reader, const BuiltinValueLayout& layout, void* elements, int32_t count, bool swap);
/// A string: its length, its bytes, the pad. False, with `text` emptied, for a corrupt length.
bool ReadBuiltinString(BlockCacheReader& reader, core::string& text, bool swap);
/// Stored text, up to its first zero byte or its length, widened into `units` (room for length + 1)
/// and zero-terminated when every byte of it is ASCII; false, with `units` of no use, otherwise
/// (the caller leaves such text to the runtime's conversion).
bool WidenStoredAsciiText(const char* text, size_t length, uint16_t* units);
/// A stored count (byte-reversed when `swap`) checked against the bytes left for elements of at
/// least `minimumBytes`; false for a corrupt count.
bool ReadStoredCount(BlockCacheReader& reader, int32_t& count, size_t minimumBytes, bool swap);

/// Writes one value's leaves in stored order (no pad after it).
void WriteBuiltinValue(BlockCacheWriter& writer, const BuiltinValueLayout& layout, const void* value);
/// A single field: the value and, for 1- and 2-byte types, the pad to 4.
void WriteBuiltinField(BlockCacheWriter& writer, const BuiltinValueLayout& layout, const void* field);
/// An array: the count, `count` elements laid out as managed array elements, the pad.
void WriteBuiltinValueArray(BlockCacheWriter& writer, const BuiltinValueLayout& layout, const void* elements, int32_t count);
/// A string: the bytes up to the first zero byte, as length, bytes, pad.
void WriteBuiltinString(BlockCacheWriter& writer, const char* text, size_t length);

/// The type-checked read of the single field `name`: a primitive strictly by its type name (a
/// registered converter for another stored type, else left as it is); a compound entered whatever
/// its stored type, its members matched by name (absent members keep their values). True when the
/// field was stored.
bool ReadCheckedBuiltinField(TypeCheckedReadTransfer& transfer, const BuiltinValueLayout& layout, const char* name, void* field);
/// The type-checked read of the array field `name` ("vector" of "Array"): `values` receives the
/// stored count of elements as managed array elements, zero where nothing stored fills them. False
/// when the field is absent; a field without an "Array" or with a corrupt count gives 0 elements.
bool ReadCheckedBuiltinArray(TypeCheckedReadTransfer& transfer, const BuiltinValueLayout& layout, const char* name,
    dynamic_array<uint8_t>& values, int32_t& count);
/// The type-checked read of the string field `name` (strict "string"); true when stored (a stored
/// field of another type without converter gives the empty text).
bool ReadCheckedString(TypeCheckedReadTransfer& transfer, const char* name, core::string& text);
/// The type-checked read of the string array `name`; false when absent.
bool ReadCheckedStringArray(TypeCheckedReadTransfer& transfer, const char* name, dynamic_array<core::string>& texts);
