#pragma once
// Test helper: writes "QueltFS" archives through the archive's own table routines, with any node
// paths and flags (also paths the writer refuses) and chunks encoded by a caller's function, which
// gives the archive compression types that the engine can read but not write.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/FileSystem/Archive/ArchiveBlock.h"
#include "Runtime/FileSystem/Archive/ArchiveFormat.h"
#include "Runtime/FileSystem/Archive/ArchiveHeader.h"
#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/FileAccessor.h"

/// One node of a test archive; its bytes follow the previous node's in the payload.
struct TestArchiveNode
{
    std::string path;
    uint32_t flags;
    std::string bytes;
};

/// Encodes one chunk of the payload into its stored bytes; false when it cannot.
using TestChunkEncoder = std::function<bool(const std::string& chunk, std::string& stored)>;

/// How a test archive is laid out.
struct TestArchiveLayout
{
    uint32_t chunkSize = 65536;
    bool directoryAtEnd = false;
    /// The compression type the encoder produces; 0 (stored) needs no encoder.
    uint16_t compressionType = 0;
    TestChunkEncoder encoder;
};

/// Writes the archive of the nodes to the path.
inline bool WriteTestArchive(const std::string& path, const std::vector<TestArchiveNode>& nodes, const TestArchiveLayout& layout = {})
{
    std::string payload;
    ArchiveNodeList list(kMemTempAlloc);
    for (const TestArchiveNode& node : nodes)
    {
        ArchiveNode record;
        record.offset = payload.size();
        record.size = node.bytes.size();
        record.flags = node.flags;
        record.path = node.path.c_str();
        list.push_back(record);
        payload += node.bytes;
    }
    ArchiveBlockTable table;
    std::string blocks;
    for (size_t start = 0; start < payload.size(); start += layout.chunkSize)
    {
        const std::string chunk = payload.substr(start, layout.chunkSize);
        std::string stored = chunk;
        if (layout.encoder && !layout.encoder(chunk, stored))
            return false;
        const uint16_t type = layout.encoder ? layout.compressionType : 0;
        table.blocks.push_back(ArchiveBlock{static_cast<uint32_t>(chunk.size()), static_cast<uint32_t>(stored.size()), type});
        blocks += stored;
    }
    ArchiveHeader header;
    header.flags = kArchiveHasNodeTable | (layout.directoryAtEnd ? uint32_t{kArchiveDirectoryAtEnd} : 0u);
    header.compressedDirectorySize = static_cast<uint32_t>(table.GetSerializedSize() + GetNodeTableSerializedSize(list));
    header.uncompressedDirectorySize = header.compressedDirectorySize;
    header.totalSize = header.GetHeaderSize() + header.compressedDirectorySize + blocks.size();

    FileAccessor file;
    uint64_t written = 0;
    if (!file.OpenPath(path.c_str(), kFileAccessWrite, 0) || !WriteQueltFSHeader(file, header))
        return false;
    const auto writeDirectory = [&] { return WriteArchiveBlockTable(file, table) && WriteArchiveNodeTable(file, list); };
    const auto writeBlocks = [&] { return blocks.empty() || file.Write(blocks.size(), blocks.data(), written); };
    return layout.directoryAtEnd ? writeBlocks() && writeDirectory() : writeDirectory() && writeBlocks();
}
