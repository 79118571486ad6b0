#pragma once
// The built-in block of common type and field names: 104 names and a final empty text, each
// NUL-terminated, back to back, 1094 bytes. Type trees store a common name as its byte offset in
// this block, so its contents and order are part of the stored format and never change; interned
// strings (ConstantString) point straight into it instead of copying. Read-only, any thread.
//
// The common-string table maps each text of the block to its static address, so a name that
// arrives as an ordinary C string finds its built-in copy: 20 buckets chosen by the FNV-1a hash.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

/// Size of the block in bytes, the final empty text's NUL included.
constexpr size_t kTypeTreeCommonStringsSize = 1094;
/// Number of texts in the block, the final empty text included.
constexpr int kTypeTreeCommonStringCount = 105;
/// Offset of the final empty text.
constexpr size_t kTypeTreeCommonEmptyStringOffset = kTypeTreeCommonStringsSize - 1;

/// The block itself; offset 0 is "AABB".
extern const char TypeTreeCommonStrings[kTypeTreeCommonStringsSize];

/// The block's first byte. Any thread.
inline const char* GetTypeTreeCommonStringsBegin()
{
    return TypeTreeCommonStrings;
}
/// One past the block's last byte (the NUL of its final empty text). Any thread.
inline const char* GetTypeTreeCommonStringsEnd()
{
    return TypeTreeCommonStrings + kTypeTreeCommonStringsSize;
}
/// The block's final empty text: the static "" that is never counted or freed. Any thread.
inline const char* GetTypeTreeCommonEmptyString()
{
    return TypeTreeCommonStrings + kTypeTreeCommonEmptyStringOffset;
}
/// True when the pointer lies inside the block (such text is static and never freed). Any thread.
inline bool IsTypeTreeCommonString(const char* text)
{
    // Compared as addresses: the pointer may belong to any other object.
    const uintptr_t address = reinterpret_cast<uintptr_t>(text);
    return address >= reinterpret_cast<uintptr_t>(GetTypeTreeCommonStringsBegin()) &&
           address < reinterpret_cast<uintptr_t>(GetTypeTreeCommonStringsEnd());
}

/// One table entry: a text's hash and its address inside the block.
struct CommonStringEntry
{
    uint32_t m_Hash;
    const char* m_Text;
};

/// Number of hash buckets of a common-string table.
constexpr uint32_t kCommonStringBucketCount = 20;

/// The lookup table of the block's texts; never changed after it is built, so reads need no lock.
struct CommonStringTable
{
    /// An empty table whose object and bucket arrays belong to `label`.
    explicit CommonStringTable(MemLabelIdentifier label);

    /// Label of the table object and of its bucket arrays.
    MemLabelIdentifier m_Label;
    /// Entries whose hash modulo kCommonStringBucketCount is the bucket's index, in block order.
    dynamic_array<CommonStringEntry> m_Buckets[kCommonStringBucketCount];
};

/// FNV-1a 32-bit over the text's bytes up to its NUL. Any thread.
uint32_t HashCommonString(const char* text);
/// A new table holding every text of the block (the final empty text too), its object and arrays
/// under `label`; null when the object cannot be allocated. Any thread.
[[nodiscard]] CommonStringTable* CreateCommonStringTable(MemLabelIdentifier label);
/// Frees the owned bucket arrays and leaves them empty; the table object stays. Any thread.
void ClearCommonStringTableBuckets(CommonStringTable& table);
/// Frees the bucket arrays and the table object (null accepted). Any thread.
void DestroyCommonStringTable(CommonStringTable* table);
