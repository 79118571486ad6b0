// Archives: any bytes read as an archive header, block table and directory, in every stored form,
// give a result code and tables that fit the bytes, never a read out of bounds; an archive whose
// tables were accepted serves its payload and nodes within their sizes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/FileSystem/Archive/ArchiveBlock.h"
#include "Runtime/FileSystem/Archive/ArchiveFormat.h"
#include "Runtime/FileSystem/Archive/ArchiveHeader.h"
#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/MemoryFileEntry.h"

namespace
{
// Payload reads are tried only on archives whose blocks are small enough to decode quickly.
constexpr uint32_t kArchiveFuzzMaxBlockBytes = 1 << 20;
constexpr uint64_t kArchiveFuzzReadSize = 70000;

bool IsResult(int32_t result)
{
    return result == kArchiveReadSuccess || result == kArchiveReadFailure || result == kArchiveBadFormat;
}

// The routines one by one, as the converter and the reader call them.
void ReadTablesDirectly(std::vector<uint8_t>& bytes)
{
    FileEntry entry;
    CreateMemoryFileEntry(entry, kMemFile, kFileAccessRead, bytes.data(), bytes.size(), false);
    FileAccessor accessor;
    if (!accessor.Open(entry, kFileAccessRead, 0))
        return;
    ArchiveHeader header;
    ArchiveBlockTable table;
    ArchiveNodeList nodes(kMemFile);
    int32_t result = ReadArchiveHeaderSignature(accessor, header);
    QUELT_FUZZ_CHECK(IsResult(result), "signature result out of range");
    if (result != kArchiveReadSuccess)
        return;
    if (header.IsArchiveOrRawSignature())
        result = ReadArchiveHeader(accessor, header, table, nodes);
    else if (header.IsWebOrRawSignature())
        result = ReadWebArchiveHeader(accessor, header, table);
    else
    {
        result = ReadQueltFSHeader(accessor, header);
        if (result == kArchiveReadSuccess)
        {
            QUELT_FUZZ_CHECK(header.uncompressedDirectorySize >= header.compressedDirectorySize, "directory sizes accepted upside down");
            // The tables as they follow the header of an uncompressed directory.
            result = ReadArchiveBlockTable(accessor, table);
            if (result == kArchiveReadSuccess)
                result = ReadArchiveNodeTable(accessor, header, nodes);
        }
    }
    QUELT_FUZZ_CHECK(IsResult(result), "header or table result out of range");
    QUELT_FUZZ_CHECK(table.blocks.size() <= bytes.size(), "more blocks than bytes");
    QUELT_FUZZ_CHECK(nodes.size() <= bytes.size(), "more nodes than bytes");
    for (const ArchiveNode& node : nodes)
        QUELT_FUZZ_CHECK(node.path.size() <= kMaxArchivePathLength, "node path over the limit");
    if (result == kArchiveReadSuccess)
    {
        const int32_t checked = CheckArchiveTables(header, table, nodes);
        QUELT_FUZZ_CHECK(checked == kArchiveReadSuccess || checked == kArchiveBadFormat, "table check result out of range");
    }
    header.GetHeaderSize();
    header.GetDirectoryOffset();
    header.GetDataOffset();
    header.GetDirectoryEnd();
}

// The whole reader over the bytes, then its payload when that is cheap to decode.
void ReadThroughTheReader(std::vector<uint8_t>& bytes)
{
    FileEntry entry;
    CreateMemoryFileEntry(entry, kMemFile, kFileAccessRead, bytes.data(), bytes.size(), false);
    ArchiveReader* reader = NewArchiveReader(kMemFile);
    // The memory entry opens once: the file stays open until the reader goes.
    const int32_t result = reader->ReadHeader(entry, 0, false);
    QUELT_FUZZ_CHECK(IsResult(result), "reader result out of range");
    if (result == kArchiveReadSuccess)
    {
        const uint64_t payloadSize = reader->GetPayloadSize();
        bool small = true;
        for (const ArchiveBlock& block : reader->GetBlockTable().blocks)
            small = small && block.uncompressedSize <= kArchiveFuzzMaxBlockBytes;
        if (reader->IsDirectoryRead())
        {
            for (const ArchiveNode& node : reader->GetNodes())
                QUELT_FUZZ_CHECK(node.offset <= payloadSize && node.size <= payloadSize - node.offset, "node outside the payload");
        }
        if (small && reader->GetBlockTable().blocks.size() <= 64)
        {
            std::vector<uint8_t> buffer(kArchiveFuzzReadSize);
            uint64_t bytesRead = 0;
            if (reader->Read(0, buffer.size(), buffer.data(), bytesRead))
                QUELT_FUZZ_CHECK(bytesRead <= buffer.size() && bytesRead <= payloadSize, "read more than asked");
            if (payloadSize > 0 && reader->Read(payloadSize / 2, buffer.size(), buffer.data(), bytesRead))
                QUELT_FUZZ_CHECK(bytesRead <= payloadSize - payloadSize / 2, "read past the payload");
            if (reader->Read(payloadSize, 1, buffer.data(), bytesRead))
                QUELT_FUZZ_CHECK(false, "read at the payload size succeeded");
        }
    }
    reader->Release();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ReadTablesDirectly(bytes);
    ReadThroughTheReader(bytes);
    return 0;
}
