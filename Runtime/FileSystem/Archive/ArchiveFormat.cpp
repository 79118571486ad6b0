/*
 * Converts between stored bytes and the header, block table and node list, field by field. The
 * accessor's position is shared state: a call starts where the previous one stopped, so calls must
 * follow the stored order. ReadArchiveHeaderSignature comes first, because the signature it leaves
 * in the header steers ReadQueltFSHeader, ReadArchiveNodeTable and CheckArchiveTables.
 * CheckArchiveTables comes last, as it compares the finished tables with the header and with each
 * other.
 */
#include "Runtime/FileSystem/Archive/ArchiveFormat.h"

#include <algorithm>
#include <cstring>

#include "Runtime/FileSystem/Archive/ArchiveErrors.h"
#include "Runtime/FileSystem/Archive/ArchiveBlock.h"
#include "Runtime/FileSystem/Archive/ArchiveHeader.h"
#include "Runtime/FileSystem/Archive/ArchiveFieldReading.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// A "QueltFS" node record without its path: offset, size, flags and the path's NUL.
constexpr uint64_t kNodeRecordMinimumBytes = 8 + 8 + 4 + 1;
// The longest signature text is "QueltArchive"; anything much longer is no archive.
constexpr size_t kMaxSignatureLength = 32;

bool WriteExactly(FileAccessor& accessor, const void* data, uint64_t size)
{
    uint64_t written = 0;
    return accessor.Write(size, data, written) && written == size;
}
}

bool ReadBigEndianUInt16(FileAccessor& accessor, uint16_t& value)
{
    uint8_t bytes[2];
    if (!ReadArchiveBytes(accessor, bytes, sizeof(bytes)))
        return false;
    value = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    return true;
}

bool ReadBigEndianUInt32(FileAccessor& accessor, uint32_t& value)
{
    uint8_t bytes[4];
    if (!ReadArchiveBytes(accessor, bytes, sizeof(bytes)))
        return false;
    // Each byte is widened before its shift: as a promoted int, a first byte of 0x80 or more
    // shifted by 24 would reach the sign bit.
    value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
    return true;
}

// The high half is stored first, so bytes 00 00 00 01 00 00 00 02 give 0x100000002. On failure the
// value keeps its old content, though the position may have moved.
bool ReadBigEndianUInt64(FileAccessor& accessor, uint64_t& value)
{
    uint32_t high = 0;
    uint32_t low = 0;
    if (!ReadBigEndianUInt32(accessor, high) || !ReadBigEndianUInt32(accessor, low))
        return false;
    value = (uint64_t(high) << 32) | low;
    return true;
}

bool WriteBigEndianUInt32(FileAccessor& accessor, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    return WriteExactly(accessor, bytes, sizeof(bytes));
}

bool WriteBigEndianUInt64(FileAccessor& accessor, uint64_t value)
{
    return WriteBigEndianUInt32(accessor, uint32_t(value >> 32)) && WriteBigEndianUInt32(accessor, uint32_t(value));
}

static bool WriteBigEndianUInt16(FileAccessor& accessor, uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    return WriteExactly(accessor, bytes, sizeof(bytes));
}

// After a failure the text keeps the characters read so far, which both signature readers rely on.
// The closing NUL is consumed but not stored.
int32_t ReadNulTerminatedString(FileAccessor& accessor, core::string& text, size_t maxLength)
{
    text.clear();
    text.reserve(64);
    for (;;)
    {
        char character = 0;
        if (!ReadArchiveBytes(accessor, &character, 1))
            return kArchiveReadFailure;
        if (character == '\0')
            return kArchiveReadSuccess;
        // Tested after the NUL check, so a text of exactly maxLength characters passes: with a
        // limit of 32, the 33rd character may be the NUL but nothing else.
        if (text.size() >= maxLength)
            return kArchiveBadFormat;
        text.push_back(character);
    }
}

bool WriteNulTerminatedString(FileAccessor& accessor, const core::string& text)
{
    return WriteExactly(accessor, text.c_str(), text.size() + 1);
}

static bool IsArchiveSignatureText(const core::string& text)
{
    for (const char* known : {kArchiveSignatureFS, kArchiveSignatureWeb, kArchiveSignatureRaw, kArchiveSignatureArchive})
    {
        if (std::strcmp(text.c_str(), known) == 0)
            return true;
    }
    return false;
}

// Moves the accessor past the text and does not restore the position, so a caller that goes on to
// parse from the start must seek back.
bool ReadArchiveSignature(FileAccessor& accessor)
{
    core::string text(kMemTempAlloc);
    // A text cut short by the end of the data is judged by what was read.
    if (ReadNulTerminatedString(accessor, text, kMaxSignatureLength) == kArchiveBadFormat)
        return false;
    return IsArchiveSignatureText(text);
}

int32_t ReadArchiveHeaderSignature(FileAccessor& accessor, ArchiveHeader& header)
{
    if (ReadNulTerminatedString(accessor, header.signature, kMaxSignatureLength) == kArchiveBadFormat)
        return kArchiveBadFormat;
    constexpr uint32_t kLowFlags = kArchiveDirectoryCompressionMask | kArchiveHasNodeTable;
    if (header.HasSignature(kArchiveSignatureFS))
        return kArchiveReadSuccess;
    if (header.HasSignature(kArchiveSignatureArchive))
    {
        // Clears the compression type and sets the node table bit: flags of 0x43 become 0x40,
        // while bits from 0x80 up stay.
        header.flags = (header.flags & ~kLowFlags) | kArchiveHasNodeTable;
        return kArchiveReadSuccess;
    }
    if (header.HasSignature(kArchiveSignatureWeb))
    {
        // Version 6 is the current form written under the older signature: the stored flags
        // (kArchiveWebSignatureField among them) then replace these.
        const uint64_t position = accessor.Position();
        // A "QueltWeb" archive with another version, or one too short to hold a version, keeps its
        // signature and is treated as the legacy form.
        if (ReadBigEndianUInt32(accessor, header.formatVersion) && header.formatVersion == kArchiveFormatVersion)
        {
            header.signature = kArchiveSignatureFS;
            header.flags |= kArchiveWebSignatureField;
        }
        // The version was only peeked at. ReadQueltFSHeader reads it again, and without the seek
        // it would take the next four bytes for it.
        accessor.Seek(static_cast<int64_t>(position), kFileSeekBegin);
        header.flags &= ~kLowFlags;
        return kArchiveReadSuccess;
    }
    if (header.HasSignature(kArchiveSignatureRaw))
    {
        header.flags &= ~kLowFlags;
        return kArchiveReadSuccess;
    }
    // Also reached when the data ends inside the signature, unless the part already read equals a
    // known one.
    return kArchiveBadFormat;
}

int32_t ReadArchiveVersionTexts(FileAccessor& accessor, ArchiveHeader& header)
{
    int32_t result = ReadNulTerminatedString(accessor, header.engineVersion, kMaxArchiveTextLength);
    if (result == kArchiveReadSuccess)
        result = ReadNulTerminatedString(accessor, header.playerVersion, kMaxArchiveTextLength);
    return result;
}

// Needs ReadArchiveHeaderSignature to have run before it. Fields go into the header as they are
// read, so after a failure it holds a mix of new and old values.
int32_t ReadQueltFSHeader(FileAccessor& accessor, ArchiveHeader& header)
{
    if (!header.HasSignature(kArchiveSignatureFS))
        return kArchiveBadFormat;
    if (!ReadBigEndianUInt32(accessor, header.formatVersion))
        return kArchiveReadFailure;
    // Versions up to 6 pass; a newer one stops here, before its remaining fields are interpreted
    // by this layout.
    if (header.formatVersion > kArchiveFormatVersion)
        return kArchiveBadFormat;
    const int32_t texts = ReadArchiveVersionTexts(accessor, header);
    if (texts != kArchiveReadSuccess)
        return texts;
    // The stored flags replace those set while classifying the signature, so GetHeaderSize below
    // works with the stored bits.
    if (!ReadBigEndianUInt64(accessor, header.totalSize) || !ReadBigEndianUInt32(accessor, header.compressedDirectorySize)
        || !ReadBigEndianUInt32(accessor, header.uncompressedDirectorySize) || !ReadBigEndianUInt32(accessor, header.flags))
        return kArchiveReadFailure;
    // Equal sizes pass, as a directory stored without compression has them; a stored size above
    // the decoded one is refused.
    if (header.uncompressedDirectorySize < header.compressedDirectorySize)
        return kArchiveBadFormat;
    if (header.uncompressedDirectorySize > kMaxArchiveDirectorySize)
    {
        ReportArchiveError(FormatString("Archive directory of %u bytes is larger than any archive needs", header.uncompressedDirectorySize));
        return kArchiveBadFormat;
    }
    // The header and the directory lie inside the archive whenever its size is known.
    if (header.totalSize != 0 && header.GetHeaderSize() + header.compressedDirectorySize > header.totalSize)
    {
        ReportArchiveError(FormatString("Archive directory of %u bytes does not fit in an archive of %llu bytes",
            header.compressedDirectorySize, static_cast<unsigned long long>(header.totalSize)));
        return kArchiveBadFormat;
    }
    return kArchiveReadSuccess;
}

// The chain fixes the field order and stops at the first failed write, which can leave part of a
// header behind. Sizes and flags are written as they stand, so they must be final before the call.
bool WriteQueltFSHeader(FileAccessor& accessor, const ArchiveHeader& header)
{
    return WriteNulTerminatedString(accessor, header.signature) && WriteBigEndianUInt32(accessor, header.formatVersion)
        && WriteNulTerminatedString(accessor, header.engineVersion) && WriteNulTerminatedString(accessor, header.playerVersion)
        && WriteBigEndianUInt64(accessor, header.totalSize) && WriteBigEndianUInt32(accessor, header.compressedDirectorySize)
        && WriteBigEndianUInt32(accessor, header.uncompressedDirectorySize) && WriteBigEndianUInt32(accessor, header.flags);
}

// After a non-zero result the list may already have its full length with only the first blocks
// filled, so the table must not be used.
int32_t ReadArchiveBlockTable(FileAccessor& accessor, ArchiveBlockTable& table)
{
    uint32_t count = 0;
    if (!ReadArchiveBytes(accessor, table.hash, sizeof(table.hash)) || !ReadBigEndianUInt32(accessor, count))
        return kArchiveReadFailure;
    // A count the remaining bytes cannot hold is a short read, found before any memory is taken.
    if (!ArchiveBytesRemain(accessor, uint64_t(count) * kArchiveBlockRecordSize) || !table.blocks.resize_uninitialized(count))
        return kArchiveReadFailure;
    for (ArchiveBlock& block : table.blocks)
    {
        if (!ReadBigEndianUInt32(accessor, block.uncompressedSize) || !ReadBigEndianUInt32(accessor, block.compressedSize)
            || !ReadBigEndianUInt16(accessor, block.flags))
            return kArchiveReadFailure;
    }
    return kArchiveReadSuccess;
}

bool WriteArchiveBlockTable(FileAccessor& accessor, const ArchiveBlockTable& table)
{
    if (!WriteExactly(accessor, table.hash, sizeof(table.hash)) || !WriteBigEndianUInt32(accessor, uint32_t(table.blocks.size())))
        return false;
    for (const ArchiveBlock& block : table.blocks)
    {
        if (!WriteBigEndianUInt32(accessor, block.uncompressedSize) || !WriteBigEndianUInt32(accessor, block.compressedSize)
            || !WriteBigEndianUInt16(accessor, block.flags))
            return false;
    }
    return true;
}

int32_t ReadQueltFSNodeTable(FileAccessor& accessor, ArchiveNodeList& nodes)
{
    uint32_t count = 0;
    if (!ReadBigEndianUInt32(accessor, count))
        return kArchiveReadFailure;
    // The 64-bit product cannot overflow for a 32-bit count. A node takes at least 21 bytes, so a
    // count of 100 needs 2100 bytes left; long paths can still run short inside the loop.
    if (!ArchiveBytesRemain(accessor, uint64_t(count) * kNodeRecordMinimumBytes) || !nodes.resize_initialized(count))
        return kArchiveReadFailure;
    for (ArchiveNode& node : nodes)
    {
        if (!ReadBigEndianUInt64(accessor, node.offset) || !ReadBigEndianUInt64(accessor, node.size)
            || !ReadBigEndianUInt32(accessor, node.flags))
            return kArchiveReadFailure;
        const int32_t path = ReadNulTerminatedString(accessor, node.path, kMaxArchivePathLength);
        if (path != kArchiveReadSuccess)
            return path;
    }
    return kArchiveReadSuccess;
}

// Goes by the signature as classified: a version-6 "QueltWeb" archive already counts as "QueltFS"
// here and gets the current table layout.
int32_t ReadArchiveNodeTable(FileAccessor& accessor, const ArchiveHeader& header, ArchiveNodeList& nodes)
{
    if (header.IsWebOrRawSignature())
        return ReadLegacyArchiveNodeList(accessor, nodes);
    if (header.HasSignature(kArchiveSignatureArchive))
        return kArchiveBadFormat;
    return ReadQueltFSNodeTable(accessor, nodes);
}

bool WriteArchiveNodeTable(FileAccessor& accessor, const ArchiveNodeList& nodes)
{
    if (!WriteBigEndianUInt32(accessor, uint32_t(nodes.size())))
        return false;
    for (const ArchiveNode& node : nodes)
    {
        if (!WriteBigEndianUInt64(accessor, node.offset) || !WriteBigEndianUInt64(accessor, node.size)
            || !WriteBigEndianUInt32(accessor, node.flags) || !WriteNulTerminatedString(accessor, node.path))
            return false;
    }
    return true;
}

// Summed in 64 bits because blocks with 32-bit sizes can exceed 4 GiB together. An empty table
// gives 0.
uint64_t GetArchivePayloadSize(const ArchiveBlockTable& table)
{
    uint64_t size = 0;
    for (const ArchiveBlock& block : table.blocks)
        size += block.uncompressedSize;
    return size;
}

int32_t CheckArchiveNodes(const ArchiveNodeList& nodes, uint64_t payloadSize)
{
    for (const ArchiveNode& node : nodes)
    {
        // Comparing with the room left avoids offset + size, which could wrap. With a payload of
        // 100, offset 90 and size 20 fail because 20 > 10, while offset 100 with size 0 passes.
        if (node.offset > payloadSize || node.size > payloadSize - node.offset)
        {
            ReportArchiveError(FormatString("Archive node '%s' (offset %llu, size %llu) lies outside the payload of %llu bytes",
                node.path.c_str(), static_cast<unsigned long long>(node.offset), static_cast<unsigned long long>(node.size),
                static_cast<unsigned long long>(payloadSize)));
            return kArchiveBadFormat;
        }
    }
    return kArchiveReadSuccess;
}

// Blocks are checked before nodes, because the payload the nodes must lie in is measured by the
// blocks' uncompressed sizes.
int32_t CheckArchiveTables(const ArchiveHeader& header, const ArchiveBlockTable& table, const ArchiveNodeList& nodes)
{
    uint64_t compressedTotal = 0;
    for (size_t index = 0; index < table.blocks.size(); ++index)
    {
        const ArchiveBlock& block = table.blocks[index];
        // Stored bytes are copied as they are: two different sizes would leave bytes undefined or
        // overrun the block.
        if (block.GetCompressionType() == 0 && block.compressedSize != block.uncompressedSize)
        {
            ReportArchiveError(FormatString("Archive block %u is stored without compression but its sizes differ (%u, %u)",
                static_cast<unsigned>(index), block.compressedSize, block.uncompressedSize));
            return kArchiveBadFormat;
        }
        compressedTotal += block.compressedSize;
    }
    // The other forms, and archives of unknown total size, skip this fit test; their nodes are
    // still checked.
    if (header.HasSignature(kArchiveSignatureFS) && header.totalSize != 0)
    {
        // Both std::min calls stop at 0 where the unsigned subtraction would wrap. Total 1000,
        // header 60 and directory 40 leave 900 either way: 1000 - 100 with the directory in front,
        // 1000 - 60 - 40 with it at the end.
        uint64_t room = header.totalSize - std::min(header.totalSize, header.GetDataOffset());
        if ((header.flags & kArchiveDirectoryAtEnd) != 0)
            room -= std::min<uint64_t>(room, header.compressedDirectorySize);
        if (compressedTotal > room)
        {
            ReportArchiveError(FormatString("Archive blocks of %llu bytes do not fit in an archive of %llu bytes",
                static_cast<unsigned long long>(compressedTotal), static_cast<unsigned long long>(header.totalSize)));
            return kArchiveBadFormat;
        }
    }
    return CheckArchiveNodes(nodes, GetArchivePayloadSize(table));
}
