#pragma once
// Test helper: hand-built archive bytes (big-endian fields written one by one, independent of the
// code under test), the LZMA fixtures of the codec tests, and a file-system fixture that writes
// and reads archive files on disk.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Runtime/FileSystem/Archive/ArchiveNodeSource.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/Tests/FileSystemTestFixture.h"
#include "Runtime/Memory/Compression/CompressionFactory.h"
#include "Runtime/Memory/Compression/Compressor.h"
#include "Tests/TestPaths.h"

using ArchiveBytes = std::vector<uint8_t>;

/// Appends big-endian fields and NUL-terminated texts.
class ArchiveByteBuilder
{
public:
    ArchiveByteBuilder& U8(uint8_t value)
    {
        m_Bytes.push_back(value);
        return *this;
    }
    ArchiveByteBuilder& U16(uint16_t value) { return U8(uint8_t(value >> 8)).U8(uint8_t(value)); }
    ArchiveByteBuilder& U32(uint32_t value) { return U16(uint16_t(value >> 16)).U16(uint16_t(value)); }
    ArchiveByteBuilder& U64(uint64_t value) { return U32(uint32_t(value >> 32)).U32(uint32_t(value)); }
    ArchiveByteBuilder& Text(const std::string& text)
    {
        m_Bytes.insert(m_Bytes.end(), text.begin(), text.end());
        return U8(0);
    }
    ArchiveByteBuilder& Bytes(const ArchiveBytes& bytes)
    {
        m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    ArchiveByteBuilder& Zeros(size_t count)
    {
        m_Bytes.insert(m_Bytes.end(), count, 0);
        return *this;
    }
    /// Overwrites a 32-bit field written earlier.
    void PatchU32(size_t at, uint32_t value)
    {
        for (int shift = 24, index = 0; shift >= 0; shift -= 8, ++index)
            m_Bytes[at + index] = uint8_t(value >> shift);
    }
    void PatchU64(size_t at, uint64_t value)
    {
        PatchU32(at, uint32_t(value >> 32));
        PatchU32(at + 4, uint32_t(value));
    }
    size_t Size() const { return m_Bytes.size(); }
    const ArchiveBytes& Get() const { return m_Bytes; }

private:
    ArchiveBytes m_Bytes;
};

/// One node of a hand-built "QueltFS" archive.
struct TestNode
{
    uint64_t offset;
    uint64_t size;
    uint32_t flags;
    std::string path;
};

/// One block of a hand-built archive: its stored bytes and its table fields.
struct TestBlock
{
    ArchiveBytes stored;
    uint32_t uncompressedSize;
    uint16_t flags;
};

/// A "QueltFS" archive with an uncompressed directory right after the header (flags given).
inline ArchiveBytes BuildQueltFSArchive(const std::vector<TestBlock>& blocks, const std::vector<TestNode>& nodes,
    uint32_t flags = 0x40, uint32_t formatVersion = 6)
{
    ArchiveByteBuilder directory;
    directory.Zeros(16).U32(uint32_t(blocks.size()));
    for (const TestBlock& block : blocks)
        directory.U32(block.uncompressedSize).U32(uint32_t(block.stored.size())).U16(block.flags);
    if ((flags & 0x40) != 0)
    {
        directory.U32(uint32_t(nodes.size()));
        for (const TestNode& node : nodes)
            directory.U64(node.offset).U64(node.size).U32(node.flags).Text(node.path);
    }
    ArchiveByteBuilder archive;
    archive.Text("QueltFS").U32(formatVersion).Text("5.x.x").Text("2017.2.0r3");
    const size_t totalAt = archive.Size();
    archive.U64(0).U32(uint32_t(directory.Size())).U32(uint32_t(directory.Size())).U32(flags);
    archive.Bytes(directory.Get());
    for (const TestBlock& block : blocks)
        archive.Bytes(block.stored);
    archive.PatchU64(totalAt, archive.Size());
    return archive.Get();
}

/// Deterministic bytes that compress well (text-like) or not at all (random).
inline ArchiveBytes MakeTestPayload(size_t size, bool compressible, uint32_t seed = 7)
{
    ArchiveBytes bytes(size);
    std::mt19937 random(seed);
    for (size_t index = 0; index < size; ++index)
        bytes[index] = compressible ? uint8_t("archive payload text "[(index * 7 + index / 97) % 21]) : uint8_t(random());
    return bytes;
}

/// A file of the codec tests' data: an original and its raw LZMA form (5 property bytes, stream).
inline ArchiveBytes ReadCodecFixture(const std::string& name)
{
    std::ifstream file(TestSourcePath("Runtime/Memory/Compression/Tests/Data/" + name), std::ios::binary);
    return ArchiveBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/// A file of this folder's Data/.
inline ArchiveBytes ReadArchiveFixture(const std::string& name)
{
    std::ifstream file(TestSourcePath("Runtime/FileSystem/Archive/Tests/Data/" + name), std::ios::binary);
    return ArchiveBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/// One raw LZ4 block of the bytes, made by the codec factory's compressor.
inline ArchiveBytes CompressLz4(const ArchiveBytes& data)
{
    Compressor* compressor = CreateCompressor(2, kMemFile);
    ArchiveBytes out(compressor->GetMaxCompressedSize(uint32_t(data.size())));
    uint64_t size = out.size();
    EXPECT_TRUE(compressor->Compress(data.data(), data.size(), out.data(), size, 1));
    out.resize(size);
    DestroyCompressor(compressor, kMemFile);
    return out;
}

// Payload: a stored block, an LZMA block decoded whole, an LZMA stream and an LZ4 block.
struct MixedArchive
{
    ArchiveBytes payload;
    std::vector<TestBlock> blocks;
};

inline MixedArchive MakeMixedArchive()
{
    MixedArchive archive;
    const ArchiveBytes stored = MakeTestPayload(5000, true, 4);
    const ArchiveBytes words = ReadCodecFixture("words.txt");
    const ArchiveBytes records = ReadCodecFixture("records.bin");
    const ArchiveBytes tail = MakeTestPayload(30000, true, 5);
    archive.blocks.push_back({stored, uint32_t(stored.size()), 0});
    archive.blocks.push_back({ReadCodecFixture("words.txt.lzma"), uint32_t(words.size()), 1});
    archive.blocks.push_back({ReadCodecFixture("records.bin.lzma"), uint32_t(records.size()), 1 | 0x40});
    archive.blocks.push_back({CompressLz4(tail), uint32_t(tail.size()), 2});
    for (const ArchiveBytes* part : {&stored, &words, &records, &tail})
        archive.payload.insert(archive.payload.end(), part->begin(), part->end());
    return archive;
}

/// The life of a reader over an entry that is no file (memory, a managed stream), as a bundle
/// loaded from memory lives it: the header read, the creator's CloseFile, then a node opened and
/// read in full (twice, so that the second open follows a close of the first). The node's bytes.
inline ArchiveBytes ReadNodeAfterTheHeaderCloses(const FileEntry& entry, const char* path)
{
    ArchiveBytes bytes;
    ArchiveReader* reader = NewArchiveReader(kMemFile);
    EXPECT_EQ(reader->ReadHeader(entry, 0, true), kArchiveReadSuccess);
    reader->CloseFile();
    for (int round = 0; round < 2; ++round)
    {
        ArchiveNodeSource source;
        const ArchiveNode* node = reader->FindNode(path);
        if (node == nullptr || !source.Open(reader, node))
        {
            ADD_FAILURE() << "node " << path << " does not open";
            break;
        }
        bytes.assign(node->size, 0);
        uint64_t bytesRead = 0;
        EXPECT_TRUE(source.Read(bytes.size(), bytes.data(), bytesRead));
        bytes.resize(bytesRead);
    }
    reader->Release();
    return bytes;
}

class ArchiveFileTest : public FileSystemTest
{
protected:
    void WriteArchiveFile(const std::string& relative, const ArchiveBytes& bytes) const
    {
        std::ofstream file(DiskPath(relative), std::ios::binary);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    ArchiveBytes ReadArchiveFile(const std::string& relative) const
    {
        std::ifstream file(DiskPath(relative), std::ios::binary);
        return ArchiveBytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
};

/// Opens archive bytes written to disk with a reader of the test's own.
class ArchiveReaderFileTest : public ArchiveFileTest
{
protected:
    void TearDown() override
    {
        CloseReader();
        ArchiveFileTest::TearDown();
    }

    int32_t Open(const ArchiveBytes& bytes, uint64_t baseOffset = 0)
    {
        CloseReader();
        WriteArchiveFile("test.quelt3d", bytes);
        m_Reader = NewArchiveReader(kMemFile);
        const int32_t result = m_Reader->OpenAndReadHeader(DiskPath("test.quelt3d").c_str(), baseOffset);
        m_ReaderOpen = result == kArchiveReadSuccess;
        return result;
    }

    void CloseReader()
    {
        if (m_Reader == nullptr)
            return;
        if (m_ReaderOpen)
            m_Reader->CloseFile();
        m_Reader->Release();
        m_Reader = nullptr;
        m_ReaderOpen = false;
    }

    ArchiveBytes ReadRange(uint64_t position, uint64_t size, bool expectSuccess = true)
    {
        ArchiveBytes bytes(size);
        uint64_t bytesRead = 0;
        EXPECT_EQ(m_Reader->Read(position, size, bytes.data(), bytesRead), expectSuccess);
        bytes.resize(bytesRead);
        return bytes;
    }

    ArchiveBytes ReadNode(const char* path)
    {
        const ArchiveNode* node = m_Reader->FindNode(path);
        EXPECT_NE(node, nullptr) << path;
        if (node == nullptr || node->size == 0)
            return {};
        return ReadRange(node->offset, node->size);
    }

    ArchiveReader* m_Reader = nullptr;
    bool m_ReaderOpen = false;
};
