/*
 * Writes archives to disk with ArchiveWriter and checks them through the writer's own tables or by
 * opening the result with ArchiveReader. A writer goes through Create, a Begin call for a block,
 * data and nodes, and then Finish; some tests leave out or spoil one of these steps to pin down
 * what is refused. Payloads have fixed sizes, so the expected block counts and sizes can be worked
 * out by hand. One table of modes drives the full round trip, while the other tests look at
 * narrower rules such as chunk cutting, the empty archive, node overlap, codec choice and input
 * from disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/Archive/ArchiveNodeSource.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/Archive/ArchiveWriter.h"
#include "Runtime/FileSystem/Archive/Tests/ArchiveTestSupport.h"
#include "Runtime/Memory/Compression/CompressionType.h"
#include "Runtime/Memory/Hashing/Crc32.h"

namespace
{
// One row of the round-trip table. The rows are filled by position, so a new field has to be added
// at the same place in each row.
struct WriterMode
{
    // Goes into SCOPED_TRACE, which is how a failure tells which row it came from.
    const char* name;
    bool streamed;
    int32_t compression;
    // Read for chunked rows only. Streamed rows leave it 0, a size that BeginChunkedBlock refuses.
    uint32_t chunkSize;
    // Also decides which header flags and which CRC the test expects, not just where the directory
    // lies.
    bool directoryFirst;
    // False asks for bytes that LZ4 cannot shrink, so even an LZ4 row must then end up with stored
    // blocks.
    bool compressible;
};

// The payload is 82346 bytes in each mode, so chunks of 1000 bytes give 83 blocks, 65536 gives 2,
// 4096 gives 21, 7 gives 11764, and 1 << 20 gives a single block shorter than the chunk size.
const WriterMode kWriterModes[] = {
    {"stored chunks, directory at the end", false, kCompressionNone, 1000, false, true},
    {"stored stream, directory first", true, kCompressionNone, 0, true, true},
    {"stored stream, directory at the end", true, kCompressionNone, 0, false, false},
    {"LZ4 chunks of 64 KiB, directory at the end", false, kCompressionLz4, 65536, false, true},
    {"LZ4 chunks of 4 KiB, directory first", false, kCompressionLz4, 4096, true, true},
    {"LZ4 chunks of random bytes stay stored", false, kCompressionLz4, 8192, false, false},
    {"LZ4 chunks of 7 bytes", false, kCompressionLz4, 7, true, true},
    {"LZ4 chunks larger than the data", false, kCompressionLz4, 1 << 20, false, true},
};

struct TestFile
{
    std::string path;
    uint32_t flags;
    ArchiveBytes data;
};

// The sizes add up to 0 + 1 + 70000 + 12345 = 82346 payload bytes. The empty file adds no bytes
// but must still come back as a node, and the differing flags show that they are kept per node.
std::vector<TestFile> MakeTestFiles(bool compressible)
{
    return {
        {"empty", 0, {}},
        {"one", 4, MakeTestPayload(1, compressible, 1)},
        {"Data/level0", 4, MakeTestPayload(70000, compressible, 2)},
        {"Data/level0.resS", 0, MakeTestPayload(12345, compressible, 3)},
    };
}

class ArchiveWriterTest : public ArchiveFileTest
{
protected:
    // Reads the whole payload back in pieces of the given size.
    static ArchiveBytes ReadPayloadInPieces(ArchiveReader& reader, uint64_t piece)
    {
        // Sized from the reader's own idea of the payload, so a wrong payload size shows up when
        // the caller compares the result with the expected bytes.
        ArchiveBytes payload(reader.GetPayloadSize());
        uint64_t position = 0;
        while (position < payload.size())
        {
            uint64_t bytesRead = 0;
            const uint64_t count = std::min<uint64_t>(piece, payload.size() - position);
            EXPECT_TRUE(reader.Read(position, count, payload.data() + position, bytesRead));
            EXPECT_EQ(bytesRead, count);
            // A failed read that delivers nothing would leave the position where it is and loop
            // forever. The EXPECT checks above do not leave the function, and ASSERT cannot be
            // used in one that returns a value.
            if (bytesRead == 0)
                break;
            position += bytesRead;
        }
        return payload;
    }
};
}

TEST_F(ArchiveWriterTest, EveryModeReadsBackByteExact)
{
    for (const WriterMode& mode : kWriterModes)
    {
        SCOPED_TRACE(mode.name);
        const std::string path = DiskPath("modes.quelt3d");
        const std::vector<TestFile> files = MakeTestFiles(mode.compressible);
        ArchiveBytes payload;
        // Starts at a value that Finish must overwrite, so the expected 0 of the directory-last
        // modes cannot be a leftover.
        uint32_t crc = 1;
        {
            // The inner scope destroys the writer before the file is looked at, so the checks
            // below see what is on disk and not what the writer still holds.
            ArchiveWriter writer;
            ASSERT_TRUE(writer.Create(path.c_str(), mode.directoryFirst));
            ASSERT_TRUE(mode.streamed ? writer.BeginStreamedBlock(mode.compression, 1)
                                      : writer.BeginChunkedBlock(mode.compression, 1, mode.chunkSize));
            for (const TestFile& file : files)
            {
                ASSERT_TRUE(writer.AddData(file.path.c_str(), file.flags, file.data.data(), file.data.size()));
                // The expected payload is the plain concatenation of the files in the order they
                // were added, with no padding between them.
                payload.insert(payload.end(), file.data.begin(), file.data.end());
            }
            ASSERT_TRUE(writer.Finish(&crc));
            EXPECT_EQ(writer.GetBytesIn(), payload.size());
        }
        // Finish reports a CRC of the uncompressed payload only when the directory comes first;
        // with the directory at the end it reports 0.
        EXPECT_EQ(crc, mode.directoryFirst ? Crc32End(Crc32Update(Crc32Begin(), payload.data(), payload.size())) : 0u);
        // No temporary file may be left beside the archive once the writer is done.
        EXPECT_FALSE(DiskPathExists("modes.quelt3d.tmp"));

        ArchiveReader* reader = NewArchiveReader(kMemFile);
        ASSERT_EQ(reader->OpenAndReadHeader(path.c_str(), 0), kArchiveReadSuccess);
        const ArchiveHeader& header = reader->GetHeader();
        EXPECT_STREQ(header.signature.c_str(), "QueltFS");
        EXPECT_EQ(header.formatVersion, 6u);
        // The two layouts differ in bit 0x80, which is set when the directory lies at the end.
        EXPECT_EQ(header.flags, mode.directoryFirst ? 0x40u : 0xC0u);
        EXPECT_EQ(header.totalSize, ReadArchiveFile("modes.quelt3d").size());
        EXPECT_EQ(header.compressedDirectorySize, header.uncompressedDirectorySize);

        const ArchiveBlockTable& table = reader->GetBlockTable();
        // A streamed block holds the whole payload. Otherwise the division rounds up, so a last
        // partial chunk counts: 82346 bytes in chunks of 4096 are 20 full chunks and one of 426
        // bytes, 21 blocks.
        const size_t expectedBlocks = mode.streamed ? 1 : (payload.size() + mode.chunkSize - 1) / mode.chunkSize;
        EXPECT_EQ(table.blocks.size(), expectedBlocks);
        for (const ArchiveBlock& block : table.blocks)
        {
            EXPECT_EQ(block.IsStreamed(), mode.streamed);
            if (!mode.compressible || mode.compression == kCompressionNone)
            {
                EXPECT_EQ(block.GetCompressionType(), 0);
            }
        }
        // The 7-byte chunks are left out, because pieces that small need not get smaller under LZ4
        // and may be stored instead.
        if (mode.compressible && mode.compression == kCompressionLz4 && mode.chunkSize >= 4096)
        {
            EXPECT_EQ(table.blocks[0].GetCompressionType(), kCompressionLz4);
            EXPECT_LT(table.blocks[0].compressedSize, table.blocks[0].uncompressedSize);
        }

        EXPECT_EQ(ReadPayloadInPieces(*reader, payload.size()), payload);
        // Reads of 777 bytes do not line up with the chunks. With 1000-byte chunks the second read
        // covers 777 to 1553 and so takes bytes from two blocks.
        EXPECT_EQ(ReadPayloadInPieces(*reader, 777), payload);

        ASSERT_EQ(reader->GetNodes().size(), files.size());
        for (const TestFile& file : files)
        {
            const ArchiveNode* node = reader->FindNode(file.path.c_str());
            ASSERT_NE(node, nullptr) << file.path;
            EXPECT_EQ(node->flags, file.flags);
            ArchiveNodeSource source;
            ASSERT_TRUE(source.Open(reader, node));
            // Asks for 10 bytes more than the node holds. The read must still succeed, with
            // bytesRead stopping at the node's end rather than running into the next node's data.
            ArchiveBytes contents(file.data.size() + 10);
            uint64_t bytesRead = 0;
            EXPECT_TRUE(source.Read(contents.size(), contents.data(), bytesRead));
            contents.resize(bytesRead);
            EXPECT_EQ(contents, file.data) << file.path;
        }
        reader->CloseFile();
        reader->Release();
    }
}

TEST_F(ArchiveWriterTest, ChunksAreCutAtTheChunkSizeAndIncompressibleOnesStored)
{
    const std::string path = DiskPath("chunks.quelt3d");
    ArchiveBytes data = MakeTestPayload(300 * 1024, true);
    const ArchiveBytes noise = MakeTestPayload(128 * 1024, false);
    // The noise replaces exactly the second 128 KiB, so it fills one whole chunk and its
    // neighbours stay compressible.
    std::copy(noise.begin(), noise.end(), data.begin() + 128 * 1024);
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Create(path.c_str(), false));
    ASSERT_TRUE(writer.BeginChunkedBlock(kCompressionLz4, 1, 128 * 1024));
    // The node is declared with its full size before any of its bytes are written; the codec test
    // below appends its node after the data.
    ASSERT_TRUE(writer.AppendNode("data", 0, data.size()));
    // Fed in uneven pieces, so chunks are gathered from several calls.
    for (size_t offset = 0; offset < data.size(); offset += 10007)
        ASSERT_TRUE(writer.WriteData(data.data() + offset, std::min<size_t>(10007, data.size() - offset)));
    ASSERT_TRUE(writer.Finish(nullptr));

    const ArchiveBlockTable& table = writer.GetBlockTable();
    ASSERT_EQ(table.blocks.size(), 3u);
    EXPECT_EQ(table.blocks[0].uncompressedSize, 128u * 1024);
    EXPECT_EQ(table.blocks[1].uncompressedSize, 128u * 1024);
    // The remainder of 300 - 2 * 128 = 44 KiB, written as a short chunk by Finish.
    EXPECT_EQ(table.blocks[2].uncompressedSize, 44u * 1024);
    EXPECT_EQ(table.blocks[0].GetCompressionType(), kCompressionLz4);
    EXPECT_EQ(table.blocks[1].GetCompressionType(), 0);
    EXPECT_EQ(table.blocks[1].compressedSize, 128u * 1024);
    EXPECT_EQ(table.blocks[2].GetCompressionType(), kCompressionLz4);
    // The directory takes 79 bytes here. Of these, 24 are there even in an empty archive, the
    // three blocks add 10 each, and the node adds 25, its path "data" with a terminator included.
    EXPECT_EQ(writer.GetHeaderAndDirectorySize(), writer.GetHeader().GetHeaderSize() + 20 + 30 + 4 + 21 + 4);
}

TEST_F(ArchiveWriterTest, AnArchiveWithoutDataHasA24ByteDirectory)
{
    const std::string path = DiskPath("empty.quelt3d");
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Create(path.c_str(), false));
    ASSERT_TRUE(writer.BeginChunkedBlock(kCompressionLz4, 1, 65536));
    // Not 0, so the check below proves that Finish wrote the value.
    uint32_t crc = 7;
    ASSERT_TRUE(writer.Finish(&crc));
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(writer.GetHeader().compressedDirectorySize, 24u);
    EXPECT_EQ(writer.GetHeader().totalSize, writer.GetHeader().GetHeaderSize() + 24);
    EXPECT_EQ(ReadArchiveFile("empty.quelt3d").size(), writer.GetHeader().totalSize);
    EXPECT_TRUE(writer.GetBlockTable().blocks.empty());

    ArchiveReader* reader = NewArchiveReader(kMemFile);
    ASSERT_EQ(reader->OpenAndReadHeader(path.c_str(), 0), kArchiveReadSuccess);
    EXPECT_EQ(reader->GetBufferSizeHint(), 0u);
    uint8_t byte = 0;
    uint64_t bytesRead = 0;
    // With no payload, even offset 0 is past the end, and the read fails instead of succeeding
    // with zero bytes.
    EXPECT_FALSE(reader->Read(0, 1, &byte, bytesRead));
    reader->CloseFile();
    reader->Release();
}

TEST_F(ArchiveWriterTest, NodesAreRefusedForDuplicatePathsAndOverlaps)
{
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Create(DiskPath("nodes.quelt3d").c_str(), false));
    LogCapture capture;
    ASSERT_TRUE(writer.AddNode("a", 0, 0, 10));
    // The range 100 to 109 is free, so the repeated path alone is the reason for the refusal.
    EXPECT_FALSE(writer.AddNode("a", 0, 100, 10));
    EXPECT_TRUE(capture.Contains("Node 'a' already exists in the archive"));
    // Bytes 5 to 14 would share 5 to 9 with node "a", which covers 0 to 9. Starting at 10, as
    // below, only touches it and is accepted.
    EXPECT_FALSE(writer.AddNode("b", 0, 5, 10));
    EXPECT_TRUE(capture.Contains("Node 'b' overlaps with existing node 'a' in the archive"));
    // A refused node leaves no trace: its path can be used for a node that fits.
    EXPECT_TRUE(writer.AddNode("b", 0, 10, 10));
    // A node of size 0 covers no bytes, so it may lie inside the range of "a".
    EXPECT_TRUE(writer.AddNode("folder", 1, 5, 0));
    // Byte 30 is free and the path is new, which leaves the path's length of 1040 characters as
    // the reason.
    EXPECT_FALSE(writer.AddNode(std::string(1040, 'p').c_str(), 0, 30, 1));
    EXPECT_EQ(writer.GetNodes().size(), 3u);
}

TEST_F(ArchiveWriterTest, BlocksMustBeBegunWithACodecThatCanWriteThem)
{
    LogCapture capture;
    ArchiveWriter writer;
    ASSERT_TRUE(writer.Create(DiskPath("codecs.quelt3d").c_str(), false));
    const uint8_t byte = 1;
    // Neither data nor Finish is accepted before a block has begun, yet the same writer goes on to
    // produce a complete archive below.
    EXPECT_FALSE(writer.WriteData(&byte, 1));
    EXPECT_TRUE(capture.Contains("BeginBlock must be called before adding any data to the archive '"));
    EXPECT_FALSE(writer.Finish(nullptr));
    // LZ4 has no stream form; LZMA cannot be written at all.
    EXPECT_FALSE(writer.BeginStreamedBlock(kCompressionLz4, 1));
    EXPECT_FALSE(writer.BeginChunkedBlock(kCompressionLzma, 1, 1024));
    EXPECT_TRUE(capture.Contains("Compressing this format (1) is not supported on this platform."));
    EXPECT_FALSE(writer.BeginChunkedBlock(kCompressionNone, 1, 0));
    EXPECT_TRUE(writer.BeginChunkedBlock(kCompressionLz4, 1, 1024));
    EXPECT_TRUE(writer.WriteData(&byte, 1));
    // A streamed block takes the caller's bytes directly: pending chunk bytes first go into the chunk block.
    EXPECT_TRUE(writer.BeginStreamedBlock(kCompressionNone, 1));
    EXPECT_TRUE(writer.WriteData(&byte, 1));
    // One node spans both blocks, one byte in each, so node boundaries and block boundaries are
    // independent.
    EXPECT_TRUE(writer.AppendNode("two", 0, 2));
    EXPECT_TRUE(writer.Finish(nullptr));
    // The first block was closed with a single byte although its chunk size is 1024.
    ASSERT_EQ(writer.GetBlockTable().blocks.size(), 2u);
    EXPECT_FALSE(writer.GetBlockTable().blocks[0].IsStreamed());
    EXPECT_TRUE(writer.GetBlockTable().blocks[1].IsStreamed());
}

TEST_F(ArchiveWriterTest, FilesAndFoldersAreAddedFromDisk)
{
    const ArchiveBytes contents = MakeTestPayload(50000, true, 9);
    WriteArchiveFile("input.bin", contents);
    MakeDiskFolder("folder");
    const std::string path = DiskPath("files.quelt3d");
    // Both rounds write the same path, so the reader must be closed and released at the end of
    // each one.
    for (bool streamed : {false, true})
    {
        SCOPED_TRACE(streamed ? "streamed" : "chunked");
        ArchiveWriter writer;
        ASSERT_TRUE(writer.Create(path.c_str(), true));
        ASSERT_TRUE(streamed ? writer.BeginStreamedBlock(0, 1) : writer.BeginChunkedBlock(kCompressionLz4, 1, 16384));
        // Flags of 0 are passed, but the node reads back with flags 1: AddFile marks a disk folder
        // as such by itself.
        ASSERT_TRUE(writer.AddFile(DiskPath("folder").c_str(), "folder", 0));
        ASSERT_TRUE(writer.AddFile(DiskPath("input.bin").c_str(), "folder/input.bin", 4));
        LogCapture capture;
        // A missing input file fails that call alone; the archive can still be finished and holds
        // the two earlier nodes.
        EXPECT_FALSE(writer.AddFile(DiskPath("missing.bin").c_str(), "missing", 0));
        ASSERT_TRUE(writer.Finish(nullptr));

        ArchiveReader* reader = NewArchiveReader(kMemFile);
        ASSERT_EQ(reader->OpenAndReadHeader(path.c_str(), 0), kArchiveReadSuccess);
        const ArchiveNode* folder = reader->FindNode("folder");
        ASSERT_NE(folder, nullptr);
        EXPECT_EQ(folder->flags, 1u);
        EXPECT_EQ(folder->size, 0u);
        const ArchiveNode* file = reader->FindNode("folder/input.bin");
        ASSERT_NE(file, nullptr);
        ArchiveBytes read(file->size);
        uint64_t bytesRead = 0;
        ASSERT_TRUE(reader->Read(file->offset, file->size, read.data(), bytesRead));
        EXPECT_EQ(read, contents);
        reader->CloseFile();
        reader->Release();
    }
}
