#pragma once
// Produces a "QueltFS" archive from nodes and data given in order:
//
//     ArchiveWriter writer;
//     writer.Create(path, false);                   // directory at the end
//     writer.BeginChunkedBlock(kCompressionLz4, 1, 131072);
//     writer.AddData("level0", kArchiveNodeSerializedFile, bytes, size);
//     writer.Finish(nullptr);
//
// Data of a chunked block is cut into chunks, each compressed alone and stored as one block (raw
// when compressing does not make it smaller); data of a streamed block goes through a stream
// compressor into one block. With the directory first, blocks go to the path + ".tmp" and are
// copied behind the directory at Finish, and a CRC-32 of the data is computed on the way.
// One thread at a time. A failure is reported and leaves its partial output behind.
#include <cstdint>

#include "Runtime/FileSystem/Archive/ArchiveBlock.h"
#include "Runtime/FileSystem/Archive/ArchiveHeader.h"
#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class Compressor;
struct ArchiveWriterNodeIndex;

class ArchiveWriter
{
public:
    ArchiveWriter();
    /// Releases the codec and closes an open output.
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    /// Starts a new archive at the path, with its directory first or at the end.
    bool Create(const char* path, bool directoryFirst);
    /// Closes the current block, then begins one whose data is cut into chunks of chunkSize (at
    /// least 1) bytes, each compressed alone with the type.
    bool BeginChunkedBlock(int32_t compressionType, int32_t level, uint32_t chunkSize);
    /// Closes the current block, then begins one stream-compressed block.
    bool BeginStreamedBlock(int32_t compressionType, int32_t level);
    /// Closes the current block, then begins a block of either kind.
    bool BeginNewBlock(bool streamed, int32_t compressionType, int32_t level, uint32_t chunkSize);

    /// Records a node over payload bytes [offset, offset + size); false (reported) for a path
    /// already present, too long, or a range that overlaps another node's.
    bool AddNode(const char* path, uint32_t flags, uint64_t offset, uint64_t size);
    /// AddNode right after the last node added.
    bool AppendNode(const char* path, uint32_t flags, uint64_t size);
    /// Passes payload bytes to the current block.
    bool WriteData(const void* data, uint64_t size);
    /// AppendNode, then WriteData of the bytes.
    bool AddData(const char* path, uint32_t flags, const void* data, uint64_t size);
    /// A node with the contents of a file (a folder: an empty node with kArchiveNodeFolder).
    bool AddFile(const char* filePath, const char* nodePath, uint32_t flags);
    /// Writes what is pending; with final the current block is closed.
    bool Flush(bool final);
    /// Flush after the check that a block is begun.
    bool FlushChecked(bool final);
    /// True when a block is begun; else reports and gives false.
    bool CheckBlockBegun();
    /// Closes the last block, writes the directory and the header. The CRC-32 of the data comes
    /// back in directory-first mode, 0 otherwise.
    bool Finish(uint32_t* crc);

    const ArchiveHeader& GetHeader() const { return m_Header; }
    const ArchiveBlockTable& GetBlockTable() const { return m_BlockTable; }
    const ArchiveNodeList& GetNodes() const { return m_Nodes; }
    /// Header and directory bytes, once finished.
    uint64_t GetHeaderAndDirectorySize() const { return m_HeaderAndDirectorySize; }
    uint64_t GetBytesIn() const { return m_BytesIn; }
    uint64_t GetBytesOut() const { return m_BytesOut; }

private:
    bool BeginBlock(bool streamed, int32_t compressionType, int32_t level, uint32_t chunkSize);
    bool IsStreamedBlock() const { return (m_CurrentBlock.flags & kArchiveBlockStreamed) != 0; }
    bool WriteOutput(const void* data, uint64_t size, uint64_t& written);
    bool FlushCompressedChunk(const uint8_t* data, uint64_t size);
    bool WriteStreamed(const uint8_t* data, uint64_t size, bool final);
    bool FlushCompressedStream(const uint8_t* data, uint64_t size, bool final);
    bool WriteDirectory(uint64_t& directorySize);
    bool CopyTemporaryFile(const core::string& temporaryPath);
    void ReleaseCompressor(bool destroy);

    core::string m_Path;
    FileAccessor m_Output;
    ArchiveWriterNodeIndex* m_NodeIndex;
    ArchiveHeader m_Header;
    ArchiveBlockTable m_BlockTable;
    ArchiveNodeList m_Nodes;
    uint64_t m_BytesIn;
    uint64_t m_BytesOut;
    uint64_t m_HeaderAndDirectorySize;
    uint32_t m_Crc;
    int32_t m_Level;
    uint32_t m_ChunkSize;
    Compressor* m_Compressor;
    void* m_StreamContext;
    dynamic_array<uint8_t> m_Pending;
    dynamic_array<uint8_t> m_Compressed;
    ArchiveBlock m_CurrentBlock;
    bool m_BlockBegun;
    bool m_DirectoryFirst;
};

/// EstimateArchiveTableSize's answer: directory bytes to expect and the bytes of the last chunk.
struct ArchiveTableEstimate
{
    uint64_t tableSize;
    uint64_t remainder;
};
/// node count x 2112 + (data size / chunk size) x 12 + 1036, and data size modulo chunk size.
ArchiveTableEstimate EstimateArchiveTableSize(uint64_t nodeCount, uint64_t dataSize, uint64_t chunkSize);
