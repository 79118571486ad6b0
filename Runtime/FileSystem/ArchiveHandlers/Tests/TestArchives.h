#pragma once
// Test helper: writes small "QueltFS" archives of stored blocks, with any node paths and flags
// (also paths no writer would accept), through the archive's own table routines.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/FileSystem/Archive/ArchiveBlock.h"
#include "Runtime/FileSystem/Archive/ArchiveFormat.h"
#include "Runtime/FileSystem/Archive/ArchiveHeader.h"
#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/FileAccessor.h"

/// One node of a test archive; its bytes follow the previous node's in the payload.
struct TestNode
{
    std::string path;
    uint32_t flags;
    std::string bytes;
};

/// Writes the archive (directory after the header, one stored block per 64 KiB) to the path.
inline bool WriteTestArchive(const std::string& path, const std::vector<TestNode>& nodes)
{
    std::string payload;
    ArchiveNodeList list(kMemTempAlloc);
    for (const TestNode& node : nodes)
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
    constexpr size_t kBlock = 65536;
    for (size_t start = 0; start < payload.size(); start += kBlock)
    {
        const uint32_t size = static_cast<uint32_t>(std::min(kBlock, payload.size() - start));
        table.blocks.push_back(ArchiveBlock{size, size, 0});
    }
    ArchiveHeader header;
    header.flags = kArchiveHasNodeTable;
    header.compressedDirectorySize = static_cast<uint32_t>(table.GetSerializedSize() + GetNodeTableSerializedSize(list));
    header.uncompressedDirectorySize = header.compressedDirectorySize;
    header.totalSize = header.GetHeaderSize() + header.compressedDirectorySize + payload.size();

    FileAccessor file;
    uint64_t written = 0;
    return file.OpenPath(path.c_str(), kFileAccessWrite, 0) && WriteQueltFSHeader(file, header) &&
        WriteArchiveBlockTable(file, table) && WriteArchiveNodeTable(file, list) &&
        (payload.empty() || file.Write(payload.size(), payload.data(), written));
}
