#pragma once
// The block table: how the archive's payload is cut into blocks and how each one is stored.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// Block flags above the compression type.
enum ArchiveBlockFlags : uint16_t
{
    kArchiveBlockCompressionMask = 0x3F,
    /// One continuous stream that can only be decoded forward from its start.
    kArchiveBlockStreamed = 0x40,
};

struct ArchiveBlock
{
    uint32_t uncompressedSize;
    uint32_t compressedSize;
    /// Compression type in bits 0-5, kArchiveBlockStreamed; the other bits are kept as read.
    uint16_t flags;

    int32_t GetCompressionType() const { return flags & kArchiveBlockCompressionMask; }
    bool IsStreamed() const { return (flags & kArchiveBlockStreamed) != 0; }
};

/// Bytes one block takes in the "QueltFS" directory.
inline constexpr uint64_t kArchiveBlockRecordSize = 10;
/// Bytes of the hash of the block table.
inline constexpr uint64_t kArchiveBlockTableHashSize = 16;

struct ArchiveBlockTable
{
    ArchiveBlockTable();

    /// Stored as read (zeros from the writer); never checked.
    uint8_t hash[kArchiveBlockTableHashSize];
    dynamic_array<ArchiveBlock> blocks;

    /// 20 + 10 bytes per block.
    uint64_t GetSerializedSize() const;
};
