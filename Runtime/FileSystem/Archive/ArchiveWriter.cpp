/*
 * Packs payload bytes into blocks as they arrive and keeps the block and node tables in memory
 * until Finish writes them with the header. Create opens the output, a Begin call picks block kind
 * and codec, and data then runs through WriteData or AddFile into FlushCompressedChunk or
 * WriteStreamed. m_Pending holds bytes not yet written, m_CurrentBlock the flags and running sizes
 * of the open block, and m_BytesOut the written payload size that Finish checks the file against.
 * Nodes address the uncompressed payload and ignore block borders, so one block can hold parts of
 * several nodes.
 */
#include "Runtime/FileSystem/Archive/ArchiveWriter.h"

#include <algorithm>
#include <map>

#include "Runtime/FileSystem/Archive/ArchiveErrors.h"
#include "Runtime/FileSystem/Archive/ArchiveFormat.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/FileSystemObjects.h"
#include "Runtime/FileSystem/MemoryFileEntry.h"
#include "Runtime/Memory/Compression/CompressionFactory.h"
#include "Runtime/Memory/Compression/Compressor.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Memory/Text/FormatString.h"

/// Every node path added, mapped to the node's position in the node list.
struct ArchiveWriterNodeIndex
{
    std::map<core::string, uint64_t, std::less<core::string>, stl_allocator<std::pair<const core::string, uint64_t>, kMemFile>> paths;
};

namespace
{
// Output buffer of one stream-compression step.
constexpr uint64_t kStreamCompressBufferSize = 131072;
// Bytes read from a file per step into a streamed block.
constexpr uint64_t kStreamFileStep = 131072;
// Pieces in which the temporary file is copied behind the directory.
constexpr uint64_t kTemporaryCopyPiece = 32768;
// A block's uncompressed size is 32-bit: streamed data is split into blocks of at most this many bytes.
constexpr uint64_t kMaxBlockBytes = 0xFFFFFFFF;
constexpr int32_t kDefaultLevel = 5;

// Create writes to this path and Finish reads it back, so both derive it here: "data/main" becomes
// "data/main.tmp".
core::string TemporaryPathOf(const core::string& path)
{
    core::string temporary(path);
    temporary += ".tmp";
    return temporary;
}
}

// Integer division leaves a partial last chunk out of the table size and hands its bytes back as
// the remainder. For 2 nodes and 100000 bytes in chunks of 16384 there are 6 whole chunks: 4224 +
// 72 + 1036 = 5332, remainder 1696.
ArchiveTableEstimate EstimateArchiveTableSize(uint64_t nodeCount, uint64_t dataSize, uint64_t chunkSize)
{
    if (chunkSize == 0)
        return {nodeCount * 2112 + 1036, 0};
    return {nodeCount * 2112 + (dataSize / chunkSize) * 12 + 1036, dataSize % chunkSize};
}

ArchiveWriter::ArchiveWriter()
    : m_NodeIndex(NewFileSystemObject<ArchiveWriterNodeIndex>(kMemFile))
    , m_Nodes(kMemFile)
    , m_BytesIn(0)
    , m_BytesOut(0)
    , m_HeaderAndDirectorySize(0)
    , m_Crc(0)
    , m_Level(kDefaultLevel)
    , m_ChunkSize(0)
    , m_Compressor(nullptr)
    , m_StreamContext(nullptr)
    , m_Pending(kMemDynamicArray)
    , m_Compressed(kMemDynamicArray)
    , m_CurrentBlock{0, 0, 0}
    , m_BlockBegun(false)
    , m_DirectoryFirst(false)
{
}

ArchiveWriter::~ArchiveWriter()
{
    ReleaseCompressor(true);
    DeleteFileSystemObject(m_NodeIndex, kMemFile);
}

// Without destroy only the stream ends, and the codec stays for the next block. The context
// belongs to the codec that started it, so it has to end while that codec still exists.
void ArchiveWriter::ReleaseCompressor(bool destroy)
{
    if (m_Compressor != nullptr && m_StreamContext != nullptr)
        m_Compressor->EndStreaming(m_StreamContext);
    m_StreamContext = nullptr;
    if (destroy)
    {
        DestroyCompressor(m_Compressor, kMemFile);
        m_Compressor = nullptr;
    }
}

bool ArchiveWriter::Create(const char* path, bool directoryFirst)
{
    m_Path = path;
    m_NodeIndex->paths.clear();
    std::fill(std::begin(m_BlockTable.hash), std::end(m_BlockTable.hash), uint8_t(0));
    m_BlockTable.blocks.clear();
    m_Nodes.clear();
    m_BytesIn = 0;
    m_BytesOut = 0;
    m_HeaderAndDirectorySize = 0;
    m_DirectoryFirst = directoryFirst;
    if (directoryFirst)
        m_Header.flags &= ~uint32_t(kArchiveDirectoryAtEnd);
    else
        m_Header.flags |= kArchiveDirectoryAtEnd;
    // Directory-first mode starts a running checksum that the flush methods update and Finish
    // closes. In the other mode the value stays 0.
    m_Crc = directoryFirst ? Crc32Begin() : 0;

    // The directory's size is unknown until the last block is written. With the directory first,
    // the blocks therefore wait in a side file, and the final path is opened only in Finish.
    const core::string outputPath = directoryFirst ? TemporaryPathOf(m_Path) : m_Path;
    m_Output.Close();
    if (!m_Output.OpenPath(outputPath.c_str(), kFileAccessWrite, 0))
    {
        ReportArchiveError(FormatString("Unable to open archive file for writing: '%s'", outputPath.c_str()));
        return false;
    }
    // With the directory at the end the header's room is kept free at the start.
    if (!directoryFirst && (!m_Output.SetLength(m_Header.GetHeaderSize()) || !m_Output.Seek(0, kFileSeekEnd)))
    {
        ReportArchiveError(FormatString("Unable to reserve header in the archive file: '%s'", m_Path.c_str()));
        return false;
    }
    return true;
}

bool ArchiveWriter::BeginChunkedBlock(int32_t compressionType, int32_t level, uint32_t chunkSize)
{
    return BeginNewBlock(false, compressionType, level, chunkSize);
}

bool ArchiveWriter::BeginStreamedBlock(int32_t compressionType, int32_t level)
{
    return BeginNewBlock(true, compressionType, level, 0xFFFFFFFF);
}

bool ArchiveWriter::BeginNewBlock(bool streamed, int32_t compressionType, int32_t level, uint32_t chunkSize)
{
    // Pending bytes belong to the old block's kind, codec and level, so they go out before
    // BeginBlock replaces these.
    if (m_BlockBegun && !Flush(true))
        return false;
    return BeginBlock(streamed, compressionType, level, chunkSize);
}

bool ArchiveWriter::BeginBlock(bool streamed, int32_t compressionType, int32_t level, uint32_t chunkSize)
{
    if (!streamed && chunkSize == 0)
    {
        ReportArchiveError(FormatString("The chunk size of a block in the archive '%s' must be at least 1!", m_Path.c_str()));
        return false;
    }
    // A codec of another type is destroyed. One of the same type stays, but a new streamed block
    // still ends the old stream, so that its data starts afresh. Chunked blocks of one type in a
    // row reuse the codec untouched.
    if (m_Compressor != nullptr && (m_Compressor->GetCompressionType() != compressionType || streamed))
        ReleaseCompressor(m_Compressor->GetCompressionType() != compressionType);
    m_ChunkSize = chunkSize;
    m_Level = level;
    // Type 0 means stored data: m_Compressor stays null, and the flush methods write the bytes as
    // they come.
    if (compressionType != 0 && m_Compressor == nullptr)
    {
        m_Compressor = CreateCompressor(compressionType, kMemFile);
        if (m_Compressor == nullptr)
            return false;
    }
    if (streamed && m_StreamContext == nullptr && m_Compressor != nullptr && !m_Compressor->StartStreaming(m_StreamContext, level))
    {
        m_StreamContext = nullptr;
        return false;
    }
    m_CurrentBlock.uncompressedSize = 0;
    m_CurrentBlock.compressedSize = 0;
    m_CurrentBlock.flags = static_cast<uint16_t>((compressionType & kArchiveBlockCompressionMask) | (streamed ? kArchiveBlockStreamed : 0));
    m_BlockBegun = true;
    return true;
}

bool ArchiveWriter::CheckBlockBegun()
{
    if (m_BlockBegun)
        return true;
    ReportArchiveError(FormatString("BeginBlock must be called before adding any data to the archive '%s'!", m_Path.c_str()));
    return false;
}

bool ArchiveWriter::AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size)
{
    const core::string key(path);
    if (m_NodeIndex->paths.find(key) != m_NodeIndex->paths.end())
    {
        ReportArchiveError(FormatString("Node '%s' already exists in the archive", path));
        return false;
    }
    // offset + size is computed below and must not wrap. Comparing size with the room left above
    // offset tests this without overflowing itself.
    if (key.size() > kMaxArchivePathLength || size > ~uint64_t(0) - offset)
    {
        ReportArchiveError(FormatString("Node '%s' cannot be stored in the archive", path));
        return false;
    }
    // The overlap test comes before the path is recorded, so a refused node leaves no trace.
    // Empty nodes (folders) overlap nothing.
    for (const ArchiveNode& node : m_Nodes)
    {
        // Ranges are half-open, so neighbours may touch: with a node over 0 to 100, a new one of
        // 50 bytes at 100 passes because 100 < 100 is false, while at 99 both comparisons hold and
        // it is refused.
        if (size != 0 && node.size != 0 && node.offset < offset + size && offset < node.offset + node.size)
        {
            ReportArchiveError(FormatString("Node '%s' overlaps with existing node '%s' in the archive", path, node.path.c_str()));
            return false;
        }
    }
    ArchiveNode* node = m_Nodes.emplace_back();
    if (node == nullptr)
        return false;
    node->offset = offset;
    node->size = size;
    node->flags = flags;
    node->path = key;
    m_NodeIndex->paths.emplace(key, uint64_t(m_Nodes.size() - 1));
    return true;
}

bool ArchiveWriter::AppendNode(const char* path, uint32_t flags, uint64_t size)
{
    // Continues after the last node added, which need not be the one that ends highest. After
    // nodes of 60000 and 45000 bytes the next starts at 105000.
    const uint64_t offset = m_Nodes.empty() ? 0 : m_Nodes.back().offset + m_Nodes.back().size;
    return AddNode(path, flags, offset, size);
}

bool ArchiveWriter::AddData(const char* path, uint32_t flags, const void* data, uint64_t size)
{
    return AppendNode(path, flags, size) && WriteData(data, size);
}

bool ArchiveWriter::WriteData(const void* data, uint64_t size)
{
    if (!CheckBlockBegun())
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (IsStreamedBlock())
    {
        if (!m_Pending.empty())
        {
            ReportArchiveError(core::string("Compression buffer must not be used for the streamed block!"));
            return false;
        }
        return WriteStreamed(bytes, size, false);
    }
    // Each round fills the open chunk or takes a whole one. With chunks of 100 bytes, 30 pending
    // and 250 arriving, the first 70 complete a chunk, the next 100 go out directly and the last
    // 80 wait in m_Pending for later data or Flush. Small nodes therefore share a chunk.
    while (size > 0)
    {
        const uint64_t step = std::min<uint64_t>(m_ChunkSize - m_Pending.size(), size);
        // A whole chunk in the caller's bytes is compressed from there.
        if (m_Pending.empty() && step == m_ChunkSize)
        {
            if (!FlushCompressedChunk(bytes, step))
                return false;
        }
        else
        {
            const size_t filled = m_Pending.size();
            if (!m_Pending.resize_uninitialized(filled + step))
                return false;
            std::copy(bytes, bytes + step, m_Pending.data() + filled);
            if (m_Pending.size() == m_ChunkSize)
            {
                if (!FlushCompressedChunk(m_Pending.data(), m_Pending.size()))
                    return false;
                m_Pending.clear();
            }
        }
        bytes += step;
        size -= step;
    }
    return true;
}

// A short write counts as failure, but written still tells how much went out, which
// CopyTemporaryFile adds up.
bool ArchiveWriter::WriteOutput(const void* data, uint64_t size, uint64_t& written)
{
    written = 0;
    return m_Output.Write(size, data, written) && written == size;
}

// Writes one chunk as a block of its own. Flush also comes here with a partly filled buffer, which
// gives a shorter block; an empty buffer writes nothing and adds no record.
bool ArchiveWriter::FlushCompressedChunk(const uint8_t* data, uint64_t size)
{
    if (size == 0)
        return true;
    // The checksum covers the uncompressed bytes, so codec, level and chunk size do not change it.
    if (m_DirectoryFirst)
        m_Crc = Crc32Update(m_Crc, data, size);
    const uint8_t* output = data;
    uint64_t outputSize = size;
    int32_t chunkType = 0;
    // The buffer is as large as the input, since longer output would not be used anyway. If it
    // cannot be had, the chunk is stored as it is instead of failing.
    if (m_Compressor != nullptr && m_Compressed.resize_uninitialized(size))
    {
        uint64_t compressedSize = size;
        // Output no smaller than the input is no gain: the chunk is then stored as it is.
        if (m_Compressor->Compress(data, size, m_Compressed.data(), compressedSize, m_Level) && compressedSize < size)
        {
            output = m_Compressed.data();
            outputSize = compressedSize;
            chunkType = m_CurrentBlock.GetCompressionType();
        }
    }
    uint64_t written = 0;
    if (!WriteOutput(output, outputSize, written))
    {
        ReportArchiveError(FormatString("Failed to write compressed chunk to the archive '%s'!", m_Path.c_str()));
        return false;
    }
    m_BytesIn += size;
    m_BytesOut += written;
    // The record names the codec really used: in an LZ4 block, a 16384-byte chunk that does not
    // shrink is listed with both sizes 16384 and type 0. The other flags are kept.
    const ArchiveBlock block = {uint32_t(size), uint32_t(written),
        static_cast<uint16_t>((m_CurrentBlock.flags & ~kArchiveBlockCompressionMask) | chunkType)};
    if (!m_BlockTable.blocks.push_back(block))
        return false;
    m_CurrentBlock.uncompressedSize = 0;
    m_CurrentBlock.compressedSize = 0;
    return true;
}

bool ArchiveWriter::WriteStreamed(const uint8_t* data, uint64_t size, bool final)
{
    // The body runs once even without data, because closing a block with nothing pending must
    // still reach the codec, which may be holding back output.
    do
    {
        // A block holds at most 4 GiB - 1 bytes: more closes it there and goes on in a new one.
        const uint64_t room = kMaxBlockBytes - m_CurrentBlock.uncompressedSize;
        const uint64_t step = std::min(size, room);
        // Strictly more, so data that ends exactly at the limit leaves the block open. The next
        // bytes then find room 0, close the block with an empty step and go into a new one on the
        // following round.
        const bool full = size > room;
        if (!FlushCompressedStream(data, step, final || full))
            return false;
        data += step;
        size -= step;
        if (full && m_Compressor != nullptr)
        {
            // The stream was just finished, so the next block needs a new context from the same
            // codec.
            ReleaseCompressor(false);
            if (!m_Compressor->StartStreaming(m_StreamContext, m_Level))
            {
                m_StreamContext = nullptr;
                return false;
            }
        }
    } while (size > 0);
    return true;
}

bool ArchiveWriter::FlushCompressedStream(const uint8_t* data, uint64_t size, bool final)
{
    if (m_DirectoryFirst && size > 0)
        m_Crc = Crc32Update(m_Crc, data, size);
    uint64_t written = 0;
    if (m_Compressor != nullptr)
    {
        if (!m_Compressed.resize_uninitialized(kStreamCompressBufferSize))
            return false;
        uint64_t taken = 0;
        // CompressStream receives sizes and gives back the amounts consumed and produced. With
        // final, the loop runs until a call neither takes nor gives anything, so that the output
        // the codec held back is written too.
        for (;;)
        {
            uint64_t sourceSize = size - taken;
            uint64_t produced = kStreamCompressBufferSize;
            if (!m_Compressor->CompressStream(m_StreamContext, sourceSize != 0 ? data + taken : nullptr, sourceSize,
                    m_Compressed.data(), produced, final))
            {
                ReportArchiveError(FormatString("Failed to compress stream when creating archive '%s'!", m_Path.c_str()));
                return false;
            }
            taken += sourceSize;
            uint64_t pieceWritten = 0;
            if (produced > 0 && !WriteOutput(m_Compressed.data(), produced, pieceWritten))
            {
                ReportArchiveError(FormatString("Failed to write compressed stream to the archive '%s'!", m_Path.c_str()));
                return false;
            }
            written += pieceWritten;
            if (produced == 0 && sourceSize == 0)
                break;
            // A buffer that is not full means the codec has no more to give for now, and without
            // final it may keep bytes for the next call. A full buffer could hide more output, so
            // another round follows.
            if (taken == size && !final && produced < kStreamCompressBufferSize)
                break;
        }
    }
    else if (size > 0 && !WriteOutput(data, size, written))
    {
        ReportArchiveError(FormatString("Failed to write compressed stream to the archive '%s'!", m_Path.c_str()));
        return false;
    }
    m_BytesIn += size;
    m_BytesOut += written;
    m_CurrentBlock.uncompressedSize += uint32_t(size);
    m_CurrentBlock.compressedSize += uint32_t(written);
    // A block is recorded only when it is closed and not empty; until then its sizes keep growing
    // over many calls.
    if (final && m_CurrentBlock.uncompressedSize != 0)
    {
        if (!m_BlockTable.blocks.push_back(m_CurrentBlock))
            return false;
        m_CurrentBlock.uncompressedSize = 0;
        m_CurrentBlock.compressedSize = 0;
    }
    return true;
}

// final matters only for streamed blocks. A chunked block writes its partial chunk either way, so
// Flush(false) in the middle of the data cuts a shorter block there.
bool ArchiveWriter::Flush(bool final)
{
    if (!m_BlockBegun)
        return true;
    bool ok;
    if (IsStreamedBlock())
        ok = WriteStreamed(m_Pending.data(), m_Pending.size(), final);
    else
        ok = FlushCompressedChunk(m_Pending.data(), m_Pending.size());
    m_Pending.clear();
    return ok;
}

bool ArchiveWriter::FlushChecked(bool final)
{
    return CheckBlockBegun() && Flush(final);
}

bool ArchiveWriter::AddFile(const char* filePath, const char* nodePath, uint32_t flags)
{
    // Checked before the node is added, so a call made too early leaves no node behind.
    if (!CheckBlockBegun())
        return false;
    FileEntry entry(filePath);
    const bool folder = entry.IsDirectory();
    const uint64_t size = folder ? 0 : entry.Size();
    if (folder)
        flags |= kArchiveNodeFolder;
    if (!AppendNode(nodePath, flags, size))
        return false;
    if (folder)
        return true;
    FileAccessor input;
    if (!input.Open(entry, kFileAccessRead, 0))
        return false;
    const bool streamed = IsStreamedBlock();
    const uint64_t step = streamed ? kStreamFileStep : m_ChunkSize;
    uint64_t left = size;
    while (left > 0)
    {
        // Takes the room left in the buffer, at most what the file still has; the inner minimum
        // keeps the unsigned subtraction from wrapping. With chunks of 16384 and 10000 bytes
        // pending from an earlier file, the first read takes 6384 and completes the shared chunk.
        const uint64_t count = std::min<uint64_t>(step - std::min<uint64_t>(step, m_Pending.size()), left);
        const size_t filled = m_Pending.size();
        uint64_t bytesRead = 0;
        // A read shorter than asked is an error: the node's size is already recorded, and the
        // payload must supply exactly that many bytes.
        if (!m_Pending.resize_uninitialized(filled + count)
            || !input.Read(count, m_Pending.data() + filled, bytesRead) || bytesRead != count)
        {
            m_Pending.resize_uninitialized(filled);
            ReportArchiveError(FormatString("Failed to read data from file '%s' when adding to the archive '%s'!", filePath, m_Path.c_str()));
            return false;
        }
        left -= count;
        // Streamed data is flushed at each step, which leaves m_Pending empty as WriteData
        // demands. Chunked data waits for a full chunk, and the end of the file may stay pending.
        if ((streamed || m_Pending.size() >= m_ChunkSize) && !Flush(false))
            return false;
    }
    return input.Close();
}

// ---------------------------------------------------------------------------------------------
// Finishing

bool ArchiveWriter::WriteDirectory(uint64_t& directorySize)
{
    directorySize = m_BlockTable.GetSerializedSize() + GetNodeTableSerializedSize(m_Nodes);
    if (directorySize > UINT32_MAX)
        return false;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!bytes.resize_initialized(directorySize, 0))
        return false;
    {
        FileEntry entry;
        // The tables are built in memory and go out in one write. The file over the buffer is cut
        // to length 0 and must end at the computed size; otherwise the header would give a wrong
        // directory size.
        CreateMemoryFileEntry(entry, kMemTempAlloc, kFileAccessReadWrite, bytes.data(), directorySize, false);
        FileAccessor tables;
        if (!tables.Open(entry, kFileAccessReadWrite, 0) || !tables.SetLength(0) || !WriteArchiveBlockTable(tables, m_BlockTable)
            || !WriteArchiveNodeTable(tables, m_Nodes) || tables.Size() != directorySize)
            return false;
    }
    uint64_t written = 0;
    if (!WriteOutput(bytes.data(), directorySize, written))
        return false;
    m_Header.compressedDirectorySize = uint32_t(directorySize);
    m_Header.uncompressedDirectorySize = uint32_t(directorySize);
    // The directory is stored uncompressed: its compression bits are cleared, and the two sizes
    // above are equal.
    m_Header.flags = (m_Header.flags & ~uint32_t(kArchiveDirectoryCompressionMask | kArchiveHasNodeTable)) | kArchiveHasNodeTable;
    m_Header.totalSize = m_Header.GetHeaderSize() + directorySize + m_BytesOut;
    return true;
}

bool ArchiveWriter::CopyTemporaryFile(const core::string& temporaryPath)
{
    FileAccessor input;
    if (!input.OpenPath(temporaryPath.c_str(), kFileAccessRead, 0))
    {
        ReportArchiveError(FormatString("Unable to open temporary archive file for reading: '%s'", temporaryPath.c_str()));
        return false;
    }
    dynamic_array<uint8_t> piece(kMemTempAlloc);
    if (!piece.resize_uninitialized(kTemporaryCopyPiece))
        return false;
    uint64_t copied = 0;
    for (;;)
    {
        uint64_t bytesRead = 0;
        // A read error and the end of the file both end the loop; comparing copied with m_BytesOut
        // afterwards tells them apart.
        if (!input.Read(kTemporaryCopyPiece, piece.data(), bytesRead) || bytesRead == 0)
            break;
        uint64_t written = 0;
        const bool complete = WriteOutput(piece.data(), bytesRead, written);
        copied += written;
        if (!complete)
            break;
    }
    input.Close();
    if (copied != m_BytesOut)
    {
        ReportArchiveError(FormatString("Copying data failed when creating archive file: '%s'", m_Path.c_str()));
        return false;
    }
    if (FileSystemExists())
        GetFileSystem()->DeletePath(temporaryPath.c_str(), false);
    return true;
}

bool ArchiveWriter::Finish(uint32_t* crc)
{
    if (!CheckBlockBegun())
        return false;
    // The last chunk or stream has to be out before the directory is built, which needs its record
    // and the final m_BytesOut.
    if (!Flush(true))
    {
        ReportArchiveError(FormatString("Unable to process final block of to archive file: '%s'", m_Path.c_str()));
        return false;
    }
    const uint64_t headerSize = m_Header.GetHeaderSize();
    if (m_DirectoryFirst)
    {
        // Closing completes the temporary file before CopyTemporaryFile opens it; m_Output then
        // moves on to the final path.
        if (!m_Output.Close())
        {
            ReportArchiveError(FormatString("Failed to close temporary archive file: '%s'", TemporaryPathOf(m_Path).c_str()));
            return false;
        }
        if (!m_Output.OpenPath(m_Path.c_str(), kFileAccessWrite, 0))
        {
            ReportArchiveError(FormatString("Unable to open final archive file for writing: %s", m_Path.c_str()));
            return false;
        }
        if (!m_Output.SetLength(headerSize) || !m_Output.Seek(0, kFileSeekEnd))
        {
            ReportArchiveError(FormatString("Unable to reserve header in the archive file: '%s'", m_Path.c_str()));
            return false;
        }
        m_Crc = Crc32End(m_Crc);
    }
    uint64_t directorySize = 0;
    if (!WriteDirectory(directorySize))
    {
        ReportArchiveError(FormatString("Unable to write directory to archive file: '%s'", m_Path.c_str()));
        return false;
    }
    // The output now stands right behind the directory, so the copied blocks follow it. In the
    // other mode the blocks were written first and the directory went after them.
    if (m_DirectoryFirst && !CopyTemporaryFile(TemporaryPathOf(m_Path)))
        return false;
    if (!m_Output.Seek(0, kFileSeekBegin))
    {
        ReportArchiveError(FormatString("Unable to seek archive file: '%s'", m_Path.c_str()));
        return false;
    }
    if (!WriteQueltFSHeader(m_Output, m_Header))
    {
        ReportArchiveError(FormatString("Unable to write header to archive file: '%s'", m_Path.c_str()));
        return false;
    }
    // Cross-check of the counted writes against the real file: header, directory and payload must
    // account for every byte.
    const uint64_t expected = m_BytesOut + m_Header.compressedDirectorySize + headerSize;
    const uint64_t actual = m_Output.Size();
    if (actual != expected)
    {
        ReportArchiveError(FormatString("Mismatching archive size: '%s'. Expected %llu, got %llu", m_Path.c_str(),
            static_cast<unsigned long long>(expected), static_cast<unsigned long long>(actual)));
        return false;
    }
    if (!m_Output.Close())
    {
        ReportArchiveError(FormatString("Failed to close archive file: '%s'", m_Path.c_str()));
        return false;
    }
    m_HeaderAndDirectorySize = headerSize + directorySize;
    if (crc != nullptr)
        *crc = m_Crc;
    return true;
}
