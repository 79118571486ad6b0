// The older stored forms: "QueltWeb" and "QueltRaw" (one streamed block, the node list at the
// start of the payload) and "QueltArchive" (header and directory at stored positions).
#include <cstdint>
#include <cstring>

#include "Runtime/FileSystem/Archive/ArchiveBlock.h"
#include "Runtime/FileSystem/Archive/ArchiveFieldReading.h"
#include "Runtime/FileSystem/Archive/ArchiveFormat.h"
#include "Runtime/FileSystem/Archive/ArchiveHeader.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/Memory/Paths/PathNames.h"

namespace
{
// A legacy node: the path's NUL, then 32-bit offset and size.
constexpr uint64_t kLegacyNodeMinimumBytes = 1 + 4 + 4;
// Skipped fields of the "QueltWeb"/"QueltRaw" header from version 4 on.
constexpr uint64_t kLegacySkippedHashBytes = 16 + 4;
// "QueltArchive": the 16 bytes and two 32-bit words between the version texts and the
// directory distance.
constexpr uint64_t kArchiveFormSkippedBytes = 16 + 4 + 4;
// "QueltArchive" block entries: one cumulative payload offset, and one cumulative compressed
// offset with a type and flags word.
constexpr uint64_t kArchiveFormOffsetBytes = 8;
constexpr uint64_t kArchiveFormEntryBytes = 8 + 4 + 4;
constexpr uint32_t kArchiveFormVersion = 5;

// Nodes of the older forms store no flags: a path without extension or with the extension of a
// serialized file holds one.
uint32_t LegacyNodeFlags(const core::string& path)
{
    // The name alone decides: "level0" or "main.assets" gives kArchiveNodeSerializedFile,
    // "main.resource" gives 0.
    const core::string extension = GetPathNameExtension(path);
    if (extension.empty() || std::strcmp(extension.c_str(), "assets") == 0 || std::strcmp(extension.c_str(), "sharedAssets") == 0)
        return kArchiveNodeSerializedFile;
    return 0;
}

// Stored positions count from the start of the archive, which may itself lie at an offset in its
// file. The first test keeps the sum from wrapping, the second keeps the cast to int64_t from
// turning negative. Base 512 and position 1000 seek to 1512.
bool SeekTo(FileAccessor& accessor, uint64_t base, uint64_t position)
{
    if (position > ~uint64_t(0) - base || base + position > uint64_t(INT64_MAX))
        return false;
    return accessor.Seek(static_cast<int64_t>(base + position), kFileSeekBegin);
}

// Block sizes are not stored. They are the differences between neighbours in two cumulative lists,
// each one entry longer than the block count: payload offsets 0, 100, 250 give two blocks of 100
// and 150 bytes. The accessor must stand right after the node table.
int32_t ReadArchiveFormBlocks(FileAccessor& accessor, ArchiveBlockTable& table)
{
    uint32_t count = 0;
    if (!ReadBigEndianUInt32(accessor, count))
        return kArchiveReadFailure;
    // Cleared before the early return, so a count of 0 leaves an empty table and not the blocks of
    // an earlier read.
    table.blocks.clear();
    if (count == 0)
        return kArchiveReadSuccess;
    // Widened before the addition, as UINT32_MAX + 1 would wrap to 0 in 32 bits. Each entry takes
    // 8 + 16 bytes over both lists, so 2 blocks need 3 * 24 = 72 bytes; this is checked before the
    // table grows, so a false count cannot force a large allocation.
    const uint64_t entries = uint64_t(count) + 1;
    if (!ArchiveBytesRemain(accessor, entries * (kArchiveFormOffsetBytes + kArchiveFormEntryBytes))
        || !table.blocks.resize_uninitialized(count))
        return kArchiveReadFailure;
    uint64_t previous = 0;
    for (uint64_t index = 0; index < entries; ++index)
    {
        uint64_t offset = 0;
        if (!ReadBigEndianUInt64(accessor, offset))
            return kArchiveReadFailure;
        // Entry 0 only sets the starting point; the size of block n is known once entry n + 1 is
        // read.
        if (index > 0)
        {
            // A payload offset that goes back, or a block of 4 GiB or more, has no block record.
            if (offset < previous || offset - previous > UINT32_MAX)
                return kArchiveBadFormat;
            table.blocks[index - 1].uncompressedSize = static_cast<uint32_t>(offset - previous);
        }
        previous = offset;
    }
    for (uint64_t index = 0; index < entries; ++index)
    {
        uint64_t offset = 0;
        uint32_t type = 0;
        uint32_t flags = 0;
        if (!ReadBigEndianUInt64(accessor, offset) || !ReadBigEndianUInt32(accessor, type) || !ReadBigEndianUInt32(accessor, flags))
            return kArchiveReadFailure;
        // On entry to this loop previous still holds the last payload offset. Index 0 skips the
        // comparison and then replaces it with the first compressed offset.
        if (index > 0)
        {
            if (offset < previous || offset - previous > UINT32_MAX)
                return kArchiveBadFormat;
            table.blocks[index - 1].compressedSize = static_cast<uint32_t>(offset - previous);
        }
        // The closing entry carries a type and flags word as well, but no block belongs to it. For
        // the others only bit 0 of the flags survives, as kArchiveBlockStreamed.
        if (index < count)
        {
            table.blocks[index].flags = static_cast<uint16_t>((type & kArchiveBlockCompressionMask)
                | ((flags & 1) != 0 ? kArchiveBlockStreamed : 0));
        }
        previous = offset;
    }
    return kArchiveReadSuccess;
}

// Follows two stored positions: the one after the signature leads to the header, and a distance in
// the header leads to the directory. The directory holds the payload offset, the nodes and the
// block lists, in that order, so the reads below cannot be swapped.
int32_t ReadArchiveForm(FileAccessor& accessor, ArchiveHeader& header, ArchiveBlockTable& table, ArchiveNodeList& nodes,
    uint64_t baseOffset)
{
    uint64_t headerPosition = 0;
    if (!ReadBigEndianUInt64(accessor, headerPosition))
        return kArchiveReadFailure;
    // The version is read at the header position, not next to the signature as in the web and raw
    // forms.
    if (!SeekTo(accessor, baseOffset, headerPosition) || !ReadBigEndianUInt32(accessor, header.formatVersion))
        return kArchiveReadFailure;
    if (header.formatVersion != kArchiveFormVersion)
        return kArchiveBadFormat;
    int32_t result = ReadArchiveVersionTexts(accessor, header);
    if (result != kArchiveReadSuccess)
        return result;
    uint32_t directoryDistance = 0;
    if (!SkipArchiveBytes(accessor, kArchiveFormSkippedBytes) || !ReadBigEndianUInt32(accessor, directoryDistance))
        return kArchiveReadFailure;
    uint32_t dataOffset = 0;
    // The distance counts from the header, not from the archive start: base 512, header 1000 and
    // distance 64 lead to 1576. The sum needs its own wrap test, because SeekTo sees only the
    // result.
    if (headerPosition > ~uint64_t(0) - directoryDistance || !SeekTo(accessor, baseOffset, headerPosition + directoryDistance)
        || !ReadBigEndianUInt32(accessor, dataOffset))
        return kArchiveReadFailure;
    result = ReadQueltFSNodeTable(accessor, nodes);
    if (result != kArchiveReadSuccess)
        return result;
    result = ReadArchiveFormBlocks(accessor, table);
    if (result != kArchiveReadSuccess)
        return result;
    // The tables were just read as plain bytes from a stored position, so the bits for a
    // compressed directory or one at the end are cleared, and the node table is marked as present.
    header.flags = (header.flags & ~uint32_t(kArchiveDirectoryCompressionMask | kArchiveDirectoryAtEnd)) | kArchiveHasNodeTable;
    header.compressedDirectorySize = dataOffset;
    header.uncompressedDirectorySize = dataOffset;
    return kArchiveReadSuccess;
}
}

// Reads the nodes from wherever the accessor stands: directly in the file for "QueltRaw", which
// stores its payload uncompressed.
int32_t ReadLegacyArchiveNodeList(FileAccessor& accessor, ArchiveNodeList& nodes)
{
    uint32_t count = 0;
    if (!ReadBigEndianUInt32(accessor, count))
        return kArchiveReadFailure;
    // The smallest possible size of the list is checked before allocating: 1000 nodes need at
    // least 9000 bytes. Running out of bytes is kArchiveReadFailure, which
    // ArchiveReader::ReadHeader does not report as an error, unlike kArchiveBadFormat.
    if (!ArchiveBytesRemain(accessor, uint64_t(count) * kLegacyNodeMinimumBytes) || !nodes.resize_initialized(count))
        return kArchiveReadFailure;
    for (ArchiveNode& node : nodes)
    {
        const int32_t path = ReadNulTerminatedString(accessor, node.path, kMaxArchivePathLength);
        if (path != kArchiveReadSuccess)
            return path;
        uint32_t offset = 0;
        uint32_t size = 0;
        if (!ReadBigEndianUInt32(accessor, offset) || !ReadBigEndianUInt32(accessor, size))
            return kArchiveReadFailure;
        node.offset = offset;
        node.size = size;
        node.flags = LegacyNodeFlags(node.path);
    }
    return kArchiveReadSuccess;
}

// Reads the fields after the version texts and describes the whole payload as one block. Optional
// fields depend on formatVersion, which must be set by then; a wrong version would shift every
// later read.
int32_t ReadLegacyArchiveHeader(FileAccessor& accessor, ArchiveHeader& header, ArchiveBlockTable& table)
{
    if (header.formatVersion >= 4 && !SkipArchiveBytes(accessor, kLegacySkippedHashBytes))
        return kArchiveReadFailure;
    uint32_t payloadOffset = 0;
    uint32_t firstCount = 0;
    uint32_t pairCount = 0;
    if (!SkipArchiveBytes(accessor, 4) || !ReadBigEndianUInt32(accessor, payloadOffset) || !ReadBigEndianUInt32(accessor, firstCount)
        || !ReadBigEndianUInt32(accessor, pairCount))
        return kArchiveReadFailure;
    // Each pair is two 32-bit words, so 3 pairs need 24 bytes. With no pairs both sizes stay 0 and
    // the single block is empty.
    if (firstCount > pairCount || !ArchiveBytesRemain(accessor, uint64_t(pairCount) * 8))
        return kArchiveReadFailure;
    // Only the last pair is kept: it gives the sizes of the whole payload.
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    for (uint32_t index = 0; index < pairCount; ++index)
    {
        if (!ReadBigEndianUInt32(accessor, compressedSize) || !ReadBigEndianUInt32(accessor, uncompressedSize))
            return kArchiveReadFailure;
    }
    header.totalSize = 0;
    // Version 1 stores no total size and keeps the 0 set above; from version 3 on, one more word
    // follows it and is skipped.
    if (header.formatVersion >= 2)
    {
        uint32_t totalSize = 0;
        if (!ReadBigEndianUInt32(accessor, totalSize))
            return kArchiveReadFailure;
        header.totalSize = totalSize;
    }
    if (header.formatVersion >= 3 && !SkipArchiveBytes(accessor, 4))
        return kArchiveReadFailure;

    header.flags = 0;
    // Both directory sizes carry the payload's start instead of a size; ReadArchiveHeader seeks to
    // this value to find the node list.
    header.compressedDirectorySize = payloadOffset;
    header.uncompressedDirectorySize = payloadOffset;
    const bool web = header.HasSignature(kArchiveSignatureWeb);
    if (!table.blocks.resize_uninitialized(1))
        return kArchiveReadFailure;
    table.blocks[0].uncompressedSize = uncompressedSize;
    table.blocks[0].compressedSize = compressedSize;
    // Type 1 sends a web payload through the decoder, while type 0 lets ArchiveReader copy raw
    // bytes from the file. For the web form the reader later takes 8 bytes off compressedSize, for
    // the length stored inside the stream.
    table.blocks[0].flags = static_cast<uint16_t>(kArchiveBlockStreamed | (web ? 1 : 0));
    return kArchiveReadSuccess;
}

// Serves both streamed forms and expects the signature to be read already. No nodes are read here:
// in the web form they lie inside the compressed payload, and ArchiveReader gathers them as it is
// decoded.
int32_t ReadWebArchiveHeader(FileAccessor& accessor, ArchiveHeader& header, ArchiveBlockTable& table)
{
    if (!header.IsWebOrRawSignature())
        return kArchiveBadFormat;
    if (!ReadBigEndianUInt32(accessor, header.formatVersion))
        return kArchiveReadFailure;
    const int32_t texts = ReadArchiveVersionTexts(accessor, header);
    if (texts != kArchiveReadSuccess)
        return texts;
    return ReadLegacyArchiveHeader(accessor, header, table);
}

// Accepts only the forms whose nodes can be read from the file without decoding; "QueltWeb" gets
// kArchiveBadFormat here and has to go through ReadWebArchiveHeader.
int32_t ReadArchiveHeader(FileAccessor& accessor, ArchiveHeader& header, ArchiveBlockTable& table, ArchiveNodeList& nodes,
    uint64_t baseOffset)
{
    if (header.HasSignature(kArchiveSignatureArchive))
        return ReadArchiveForm(accessor, header, table, nodes, baseOffset);
    if (!header.HasSignature(kArchiveSignatureRaw))
        return kArchiveBadFormat;
    const int32_t result = ReadWebArchiveHeader(accessor, header, table);
    if (result != kArchiveReadSuccess)
        return result;
    // The header reader stops after its last field, which need not be where the payload starts,
    // hence the seek.
    if (!SeekTo(accessor, baseOffset, header.compressedDirectorySize))
        return kArchiveReadFailure;
    return ReadLegacyArchiveNodeList(accessor, nodes);
}
