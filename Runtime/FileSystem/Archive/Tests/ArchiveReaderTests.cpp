/*
 * Tests the archive reader against archives put together byte by byte, so the expected payload is
 * known without asking the reader. A fixture test usually builds bytes, hands them to Open, which
 * writes them to disk and replaces the reader in m_Reader, then reads by payload position and
 * compares with the source data. Payload positions count decoded bytes, with the blocks laid end
 * to end. Faults in the header or directory show up as a result code from opening, while damage
 * inside a block shows up when it is read. Whatever a test takes from m_Reader lasts until the
 * next Open or CloseReader, which releases that reader.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/Archive/ArchiveNodeListing.h"
#include "Runtime/FileSystem/Archive/ArchiveNodeSource.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/Archive/Tests/ArchiveTestSupport.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/MemoryFileEntry.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
using ArchiveReaderTest = ArchiveReaderFileTest;
}

TEST_F(ArchiveReaderTest, BlocksOfEveryCodecReadBackInAnyPieces)
{
    // Blocks in order: stored, LZMA decoded whole, LZMA streamed (0x40 beside codec 1), LZ4. The
    // index 2 used further down is therefore the streamed one.
    const MixedArchive mixed = MakeMixedArchive();
    ASSERT_EQ(Open(BuildQueltFSArchive(mixed.blocks, {{0, mixed.payload.size(), 4, "all"}})), kArchiveReadSuccess);
    ASSERT_EQ(m_Reader->GetPayloadSize(), mixed.payload.size());
    EXPECT_TRUE(m_Reader->HasStreamedCompressedBlock());
    // One read across all four blocks.
    EXPECT_EQ(ReadRange(0, mixed.payload.size()), mixed.payload);
    // The sizes put piece borders at different places against the block borders: 65536 is a power
    // of two, 997 and 70001 drift across them, and 1 makes a separate read of each byte.
    for (uint64_t piece : {1ull, 997ull, 65536ull, 70001ull})
    {
        ArchiveBytes gathered;
        for (uint64_t position = 0; position < mixed.payload.size(); position += piece)
        {
            const ArchiveBytes part = ReadRange(position, std::min<uint64_t>(piece, mixed.payload.size() - position));
            gathered.insert(gathered.end(), part.begin(), part.end());
            // Keeps the byte-by-byte pass short: the byte at position 200001 is still gathered
            // before the loop ends, so at most 200002 bytes are compared, as a prefix of the
            // payload.
            if (piece == 1 && position > 200000)
                break;
        }
        const size_t compared = gathered.size();
        EXPECT_TRUE(std::equal(gathered.begin(), gathered.end(), mixed.payload.begin())) << "pieces of " << piece << ", " << compared;
    }
    // The streamed block read backwards: a later window first, then its start again.
    const uint64_t streamStart = m_Reader->GetUncompressedOffsets()[2];
    const uint64_t streamSize = m_Reader->GetBlockTable().blocks[2].uncompressedSize;
    // A decoder that can only run forward has to start over for 70000 and for 3, since each lies
    // before the window read just before it. The last offset takes one byte from the streamed
    // block and the other 99 from the LZ4 block behind it.
    for (uint64_t offset : {streamSize - 100, uint64_t(70000), uint64_t(3), streamSize - 1})
    {
        const ArchiveBytes part = ReadRange(streamStart + offset, 100);
        EXPECT_TRUE(std::equal(part.begin(), part.end(), mixed.payload.begin() + streamStart + offset)) << offset;
    }
    // At and past the payload size nothing is read.
    ReadRange(mixed.payload.size(), 1, false);
    ReadRange(mixed.payload.size() + 100, 1, false);
}

// Two refusals are told apart: -1 and 1. Rows with a null message check the code alone; the others
// also need the text in the log, which shows that the intended check refused the archive and not
// an earlier one.
TEST_F(ArchiveReaderTest, MalformedHeadersAndDirectoriesAreRefused)
{
    struct Case
    {
        const char* name;
        ArchiveBytes bytes;
        int32_t result;
        const char* message;
    };
    const ArchiveBytes data = MakeTestPayload(100, true);
    const std::vector<TestBlock> oneBlock = {{data, 100, 0}};
    ArchiveBytes cut = BuildQueltFSArchive(oneBlock, {{0, 100, 0, "node"}});
    // The header takes 49 bytes (8 + 4 + 6 + 11 for signature, version and texts, 20 for the sizes
    // and flags), so 60 keeps 11 of the directory's 59 bytes.
    cut.resize(60);
    // Bit 0x80 declares the directory to be at the end of the archive. That place is counted from
    // the total size, so with the size zeroed it can't be found. The builder still writes the
    // directory behind the header, which doesn't matter here.
    ArchiveBytes atEndWithoutSize = BuildQueltFSArchive(oneBlock, {}, 0xC0);
    // The total size field follows the signature, the version and the two texts.
    std::fill(atEndWithoutSize.begin() + 29, atEndWithoutSize.begin() + 37, 0);
    // The low bits of the flags name the directory's codec; 9 is one the reader doesn't know, and
    // the number comes back in the message.
    ArchiveBytes unknownDirectoryCodec = BuildQueltFSArchive(oneBlock, {}, 0x40 | 9);
    // Names LZ4 (2) for a directory that was written uncompressed, so the decoder is given bytes
    // that are no LZ4 block.
    ArchiveBytes garbledDirectory = BuildQueltFSArchive(oneBlock, {}, 0x40 | 2);
    // The node row misses by a single byte: 50 + 51 = 101 in a payload of 100. The stored row
    // claims 120 decoded bytes for 100 stored ones, which can't hold without a codec.
    const Case cases[] = {
        {"unknown signature", ArchiveByteBuilder().Text("NotAnArchive").Zeros(40).Get(), -1, "Unable to read header from archive file: "},
        {"format version 7", BuildQueltFSArchive(oneBlock, {}, 0x40, 7), -1, "Unable to read header from archive file: "},
        {"directory cut short", cut, 1, nullptr},
        {"directory at the end of an archive of unknown size", atEndWithoutSize, 1, nullptr},
        {"node outside the payload", BuildQueltFSArchive(oneBlock, {{50, 51, 0, "node"}}), -1, "lies outside the payload"},
        {"stored block with two sizes", BuildQueltFSArchive({{data, 120, 0}}, {}), -1, "is stored without compression"},
        {"directory of an unknown codec", unknownDirectoryCodec, -1, "Decompressing this format (9) is not supported on this platform."},
        {"directory that does not decode", garbledDirectory, 1, nullptr},
    };
    for (const Case& test : cases)
    {
        LogCapture capture;
        EXPECT_EQ(Open(test.bytes), test.result) << test.name;
        if (test.message != nullptr)
        {
            EXPECT_TRUE(capture.Contains(test.message)) << test.name;
        }
        // A refused archive must not leave its directory marked as read, or callers could look up
        // nodes in a table that was never accepted.
        EXPECT_FALSE(m_Reader->IsDirectoryRead() && test.result != 0) << test.name;
    }
    CloseReader();
    LogCapture capture;
    // Made by hand because Open would write the file first, and this case needs a path with no
    // file. m_ReaderOpen stays false, so TearDown releases the reader without calling CloseFile.
    m_Reader = NewArchiveReader(kMemFile);
    EXPECT_EQ(m_Reader->OpenAndReadHeader(DiskPath("absent.quelt3d").c_str(), 0), -1);
    EXPECT_TRUE(capture.Contains("Unable to open archive file: "));
    EXPECT_FALSE(capture.Contains("Unable to read header"));
}

TEST_F(ArchiveReaderTest, ACompressedDirectoryIsDecodedFirst)
{
    const ArchiveBytes data = MakeTestPayload(300, true);
    ArchiveByteBuilder directory;
    // The same layout BuildQueltFSArchive writes: 16 bytes, the block count, one block (300
    // decoded, 300 stored, flags 0), the node count, then one node with offset, size, flags and
    // path.
    directory.Zeros(16).U32(1).U32(300).U32(300).U16(0).U32(1).U64(0).U64(300).U32(4).Text("only");
    const ArchiveBytes packed = CompressLz4(directory.Get());
    ArchiveByteBuilder archive;
    archive.Text("QueltFS").U32(6).Text("5.x.x").Text("2017.2.0r3");
    // The packed size comes before the unpacked one. The payload starts after the packed bytes, so
    // reading the data back also proves that the right one of the two was used to step over the
    // directory. A total size of 0 is accepted here because the directory follows the header.
    archive.U64(0).U32(uint32_t(packed.size())).U32(uint32_t(directory.Size())).U32(0x40 | 2).Bytes(packed).Bytes(data);
    ASSERT_EQ(Open(archive.Get()), kArchiveReadSuccess);
    ASSERT_NE(m_Reader->FindNode("only"), nullptr);
    EXPECT_EQ(ReadRange(0, 300), data);
}

// Opening succeeds for each of these archives, since block contents aren't decoded until they are
// read.
TEST_F(ArchiveReaderTest, DamagedAndShortBlocks)
{
    const ArchiveBytes data = MakeTestPayload(20000, true);
    ArchiveBytes damaged = CompressLz4(data);
    // XOR with a non-zero value is sure to change the byte, whatever the compressor put there.
    damaged[damaged.size() / 2] ^= 0xFF;
    damaged[damaged.size() / 3] ^= 0x5A;
    {
        LogCapture capture;
        ASSERT_EQ(Open(BuildQueltFSArchive({{damaged, 20000, 2}}, {})), 0);
        ReadRange(0, 100, false);
        CloseReader();
    }
    {
        LogCapture capture;
        ASSERT_EQ(Open(BuildQueltFSArchive({{CompressLz4(data), 20000, 9}}, {})), 0);
        ReadRange(0, 100, false);
        EXPECT_TRUE(capture.Contains("Decompressing this format (9) is not supported on this platform."));
        CloseReader();
    }
    {
        // A compressed size past the end of the file, under a total size that claims room for it:
        // nothing is allocated for bytes that are not there.
        ArchiveByteBuilder archive;
        // 34 is the exact directory size: 16 bytes, a 4-byte block count, one 10-byte block entry
        // and a 4-byte node count.
        archive.Text("QueltFS").U32(6).Text("").Text("").U64(uint64_t(1) << 40).U32(34).U32(34).U32(0x40);
        archive.Zeros(16).U32(1).U32(60000).U32(0xFFFF0000).U16(2).U32(0).Bytes(CompressLz4(data));
        ASSERT_EQ(Open(archive.Get()), 0);
        ReadRange(0, 100, false);
    }
    // A file cut inside a stored block: the read stops early and says so by its count.
    ArchiveBytes bytes = BuildQueltFSArchive({{data, 20000, 0}, {data, 20000, 0}}, {});
    // The payload is the last thing in the file, so cutting 30000 of its 40000 bytes leaves the
    // first 10000 of block one and nothing of block two.
    bytes.resize(bytes.size() - 30000);
    ASSERT_EQ(Open(bytes), 0);
    // Success is expected despite the missing bytes: for stored blocks a short count is the only
    // sign, so callers must compare it with what they asked for. A compressed block cut the same
    // way fails the read.
    const ArchiveBytes part = ReadRange(0, 40000);
    EXPECT_EQ(part.size(), 10000u);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), data.begin()));
}

// The expected hints fit a start of 65536, or the largest block if that is more, times the best
// ratio of decoded to stored size. Half the size gives 65536 * 1000 / 500 = 131072, and one stored
// block of 100000 gives 100000 * 1. The blocks are never read, so their bytes need not be valid
// LZ4.
TEST_F(ArchiveReaderTest, BufferSizeHintFollowsTheBestRatioAndIgnoresEmptySides)
{
    const ArchiveBytes half(500, 1);
    struct Case
    {
        const char* name;
        std::vector<TestBlock> blocks;
        uint32_t hint;
    };
    const Case cases[] = {
        {"half the size", {{half, 1000, 2}}, 131072},
        {"a block with no stored bytes adds no ratio", {{half, 1000, 2}, {{}, 100, 2}}, 131072},
        {"only blocks without ratios", {{{}, 100, 2}}, 65536},
        {"large blocks raise the start", {{ArchiveBytes(100000, 1), 100000, 0}}, 100000},
    };
    for (const Case& test : cases)
    {
        ASSERT_EQ(Open(BuildQueltFSArchive(test.blocks, {})), 0) << test.name;
        EXPECT_EQ(m_Reader->GetBufferSizeHint(), test.hint) << test.name;
        CloseReader();
    }
}

TEST_F(ArchiveReaderTest, AnArchiveInsideALargerFileIsReadFromItsOffset)
{
    const ArchiveBytes data = MakeTestPayload(3000, true);
    ArchiveBytes file(777, 0xEE);
    const ArchiveBytes archive = BuildQueltFSArchive({{data, 3000, 0}}, {{0, 3000, 0, "inner"}});
    file.insert(file.end(), archive.begin(), archive.end());
    ASSERT_EQ(Open(file, 777), 0);
    // The data start is a position in the whole file, so it includes the 777 bytes in front, while
    // read positions stay relative to the payload.
    EXPECT_EQ(m_Reader->GetDataStart(), 777 + archive.size() - 3000);
    EXPECT_EQ(ReadRange(0, 3000), data);
}

// The last argument of ReadHeader decides: with false the file survives any surplus CloseFile,
// with true the first CloseFile after the header ends reading until OpenFile is called.
TEST_F(ArchiveReaderTest, TheFileClosesOnLastUseUnlessAskedToStayOpen)
{
    const ArchiveBytes data = MakeTestPayload(3000, true);
    WriteArchiveFile("open.quelt3d", BuildQueltFSArchive({{data, 3000, 0}}, {}));
    m_Reader = NewArchiveReader(kMemFile);
    const FileEntry entry(DiskPath("open.quelt3d").c_str());
    ASSERT_EQ(m_Reader->ReadHeader(entry, 0, false), 0);
    // ReadHeader was called without the fixture's Open, so the flag is set here to make TearDown
    // close the file before it releases the reader.
    m_ReaderOpen = true;
    m_Reader->CloseFile();
    m_Reader->CloseFile();
    EXPECT_EQ(ReadRange(10, 20).size(), 20u);

    // A second reader outside the fixture's care: the test has to balance its OpenFile and release
    // it itself.
    ArchiveReader* closing = NewArchiveReader(kMemFile);
    ASSERT_EQ(closing->ReadHeader(entry, 0, true), 0);
    closing->CloseFile();
    uint8_t byte = 0;
    uint64_t bytesRead = 0;
    EXPECT_FALSE(closing->Read(0, 1, &byte, bytesRead));
    ASSERT_TRUE(closing->OpenFile());
    EXPECT_TRUE(closing->Read(0, 1, &byte, bytesRead));
    EXPECT_EQ(byte, data[0]);
    closing->CloseFile();
    closing->Release();
}

TEST_F(ArchiveReaderTest, NodeSourcesReadAndSeekInsideTheirNode)
{
    const ArchiveBytes data = MakeTestPayload(1000, true);
    ASSERT_EQ(Open(BuildQueltFSArchive({{data, 1000, 0}}, {{100, 50, 0, "middle"}, {200, 0, 1, "folder"}})), 0);
    ArchiveNodeSource source;
    ASSERT_TRUE(source.Open(m_Reader, m_Reader->FindNode("middle")));
    // An open source holds its own reference, so the reader outlives a creator that releases it
    // early. Close gives the reference back, and the count returns to 1.
    EXPECT_EQ(m_Reader->GetRefCount(), 2);
    EXPECT_EQ(source.Size(), 50u);
    EXPECT_TRUE(source.IsNativeSource());
    uint8_t bytes[80];
    uint64_t bytesRead = 0;
    // Asks for 80 of a 50-byte node: the read is cut at the node's end and still succeeds, so
    // payload bytes behind the node don't leak into the result.
    ASSERT_TRUE(source.Read(80, bytes, bytesRead));
    EXPECT_EQ(bytesRead, 50u);
    EXPECT_TRUE(std::equal(bytes, bytes + 50, data.begin() + 100));
    EXPECT_FALSE(source.ReadAt(51, 1, bytes, bytesRead));
    EXPECT_FALSE(source.Write(1, bytes, bytesRead));
    EXPECT_FALSE(source.SetLength(0));

    struct SeekCase
    {
        int64_t offset;
        int32_t origin;
        bool accepted;
        uint64_t position;
    };
    // The rows form one sequence, each starting where the previous one left the position: 10, then
    // 10 + 5 = 15, then 15 - 15 = 0. The end itself (50) is a valid position and one past it
    // isn't. A refused seek leaves the position alone, so reordering rows changes the expected
    // values.
    const SeekCase seeks[] = {
        {10, kFileSeekBegin, true, 10},
        {5, kFileSeekCurrent, true, 15},
        {-15, kFileSeekCurrent, true, 0},
        {-1, kFileSeekCurrent, false, 0},
        {-10, kFileSeekEnd, true, 40},
        {0, kFileSeekEnd, true, 50},
        {1, kFileSeekCurrent, false, 50},
        {51, kFileSeekBegin, false, 50},
        {50, kFileSeekBegin, true, 50},
        {49, kFileSeekBegin, true, 49},
        {-51, kFileSeekEnd, false, 49},
        {0, 7, false, 49},
    };
    for (const SeekCase& seek : seeks)
    {
        EXPECT_EQ(source.Seek(seek.offset, seek.origin), seek.accepted) << seek.offset << " from " << seek.origin;
        EXPECT_EQ(source.Position(), seek.position) << seek.offset << " from " << seek.origin;
    }
    ASSERT_TRUE(source.Read(10, bytes, bytesRead));
    EXPECT_EQ(bytesRead, 1u);
    // Position 49 in a node that starts at 100 is payload byte 149, the node's last.
    EXPECT_EQ(bytes[0], data[149]);
    // At the end a read gives nothing and succeeds.
    ASSERT_TRUE(source.Seek(0, kFileSeekEnd));
    ASSERT_TRUE(source.Read(10, bytes, bytesRead));
    EXPECT_EQ(bytesRead, 0u);
    EXPECT_TRUE(source.Close());
    EXPECT_FALSE(source.IsOpen());
    EXPECT_EQ(m_Reader->GetRefCount(), 1);

    // An empty node can be rewound and sought to its end, and nowhere else.
    ArchiveNodeSource empty;
    ASSERT_TRUE(empty.Open(m_Reader, m_Reader->FindNode("folder")));
    EXPECT_TRUE(empty.Seek(0, kFileSeekBegin));
    EXPECT_TRUE(empty.Seek(0, kFileSeekEnd));
    EXPECT_TRUE(empty.Seek(0, kFileSeekCurrent));
    EXPECT_FALSE(empty.Seek(1, kFileSeekBegin));
    EXPECT_EQ(empty.Position(), 0u);
}

TEST_F(ArchiveReaderTest, AnLzmaBlockClaimingFourGibibytesDecodesOnlyWhatItsNodesAndBytesCanHold)
{
    // The block's table claims 4 GiB - 1 decoded bytes and its properties a 4 GiB - 1 window.
    // Non-streamed, the claim was the size allocated for the decode; streamed, the window's size.
    // A node of 3000 bytes bounds both by itself; a node over the whole claim leaves the bound of
    // what 6796 stored bytes can decode to at most (8192 times as many, and 64 KiB).
    const ArchiveBytes words = ReadCodecFixture("words.txt");
    // Byte 0 holds the packed LZMA parameters and bytes 1 to 4 the window size, so only the latter
    // are overwritten and the stream stays decodable.
    ArchiveBytes stored = ReadCodecFixture("words.txt.lzma");
    ASSERT_GT(words.size(), 3000u);
    for (size_t i = 1; i < 5; ++i)
        stored[i] = 0xFF;
    // For 6796 stored bytes this is 6796 * 8192 + 65536 = 55738368, about 53 MiB, far below the 4
    // GiB claimed.
    const uint64_t mostDecodable = stored.size() * 8192 + 65536;
    struct Case
    {
        uint16_t flags;
        uint64_t nodeSize;
        bool reads;
        // Decoded bytes the row may keep allocated beyond the fixed slack; 0 where the small node
        // already sets the bound.
        uint64_t allowance;
    };
    const Case cases[] = {
        {1, 3000, true, 0},
        {1 | 0x40, 3000, true, 0},
        // The whole block is decoded for any part of it, and holds fewer bytes than it claims.
        {1, 0xFFFFFFFFu, false, mostDecodable},
        {1 | 0x40, 0xFFFFFFFFu, true, mostDecodable},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(testing::Message() << "flags " << row.flags << ", node of " << row.nodeSize);
        ASSERT_EQ(Open(BuildQueltFSArchive({{stored, 0xFFFFFFFFu, row.flags}}, {{0, row.nodeSize, 0, "words"}})), kArchiveReadSuccess);
        // Measured after Open, so that only what the read itself allocates counts against the
        // limit.
        const size_t allocatedBefore = GetMemoryManager().GetTotalAllocatedMemory();
        const ArchiveBytes first = ReadRange(0, 3000, row.reads);
        if (row.reads)
        {
            EXPECT_EQ(first, ArchiveBytes(words.begin(), words.begin() + 3000));
        }
        // What stays cached, with the decoder's tables and slack for other threads.
        EXPECT_LT(GetMemoryManager().GetTotalAllocatedMemory(), allocatedBefore + row.allowance + (size_t(8) << 20));
        // Bytes no node needs, or past what the block can hold, are not decoded.
        ReadRange(row.nodeSize == 3000 ? 3000 : mostDecodable, 1, false);
    }
}

// The helper closes the reader after the header and never calls OpenFile, so opening a node source
// has to bring the memory entry back into use, and does so twice. The node covers payload bytes
// 1000 up to, but not including, 2500.
TEST(ArchiveReaderOverMemory, NodesOpenAfterTheHeaderReadClosed)
{
    const ArchiveBytes data = MakeTestPayload(3000, true);
    ArchiveBytes archive = BuildQueltFSArchive({{data, 3000, 0}}, {{1000, 1500, 0, "node"}});
    FileEntry entry;
    CreateMemoryFileEntry(entry, kMemFile, kFileAccessRead, archive.data(), archive.size(), false);
    EXPECT_EQ(ReadNodeAfterTheHeaderCloses(entry, "node"), ArchiveBytes(data.begin() + 1000, data.begin() + 2500));
}

// Expects one run of neighbouring nodes: the listing skips ahead to the first path with the prefix
// and ends at the first one without it. "Data/after" is therefore absent, as "later/Data/c" comes
// before it; nodes under a prefix must lie together to be listed in full.
TEST(ArchiveNodeListing, ListsTheNodesBelowAPrefixThroughTheFilter)
{
    ArchiveNodeList nodes(kMemFile);
    for (const char* path : {"other/x", "Data/level0", "Data/level0.tmp", "Data/sub/.hidden", "Data/b", "later/Data/c", "Data/after"})
        nodes.emplace_back()->path = path;
    struct Case
    {
        const char* prefix;
        uint32_t filter;
        std::vector<std::string> paths;
    };
    // The second row loses level0.tmp to the temporary filter and .hidden to the hidden one,
    // judged by file name at any depth. Skipping visible files leaves nothing at all, the .hidden
    // node included. A prefix without matches is an empty listing, not a failure.
    const Case cases[] = {
        {"Data/", 0, {"Data/level0", "Data/level0.tmp", "Data/sub/.hidden", "Data/b"}},
        {"Data/", kListingSkipTemporaryFiles | kListingSkipHiddenAndBackup, {"Data/level0", "Data/b"}},
        {"", kListingSkipVisibleFiles, {}},
        {"none/", 0, {}},
    };
    for (const Case& test : cases)
    {
        FileListing listing(kMemTempAlloc);
        EXPECT_TRUE(ListArchiveNodes(nodes, test.prefix, listing, test.filter));
        std::vector<std::string> paths;
        for (const FileListingEntry& entry : listing)
        {
            paths.push_back(entry.m_Path);
            EXPECT_FALSE(entry.m_IsDirectory);
        }
        EXPECT_EQ(paths, test.paths) << test.prefix << " " << test.filter;
    }
}

namespace
{
// Whole non-streamed blocks that no record holds are decoded into the caller's buffer; reads that
// take part of a block, or find it held, copy from a record. Both must give the same answer.
struct BlockRead
{
    uint64_t position;
    uint64_t size;
    bool succeeded;
    // Cut to the count the reader reported, so after a failure it holds what was delivered before
    // the failing block.
    std::vector<uint8_t> bytes;
    std::vector<std::string> messages;
};

// Returns the outcome instead of asserting it, unlike ReadRange, so that two ways of reading can
// be compared for result, bytes and log messages. The capture lives for this one read, which keeps
// messages of other reads out.
BlockRead ReadBlocks(ArchiveReader& reader, uint64_t position, uint64_t size)
{
    LogCapture capture;
    BlockRead read{position, size, false, std::vector<uint8_t>(size), {}};
    uint64_t bytesRead = 0;
    read.succeeded = reader.Read(position, size, read.bytes.data(), bytesRead);
    read.bytes.resize(bytesRead);
    read.messages = capture.Messages();
    return read;
}

// A stored block, two LZ4 blocks, an LZMA block decoded whole and an LZ4-typed block of stored
// bytes (equal sizes).
MixedArchive MakeWholeBlockArchive()
{
    MixedArchive archive;
    const ArchiveBytes stored = MakeTestPayload(5000, true, 11);
    const ArchiveBytes first = MakeTestPayload(30000, true, 12);
    const ArchiveBytes words = ReadCodecFixture("words.txt");
    const ArchiveBytes asIs = MakeTestPayload(4000, false, 13);
    const ArchiveBytes last = MakeTestPayload(20000, true, 14);
    archive.blocks.push_back({stored, uint32_t(stored.size()), 0});
    archive.blocks.push_back({CompressLz4(first), uint32_t(first.size()), 2});
    archive.blocks.push_back({ReadCodecFixture("words.txt.lzma"), uint32_t(words.size()), 1});
    // Random bytes under codec 2 with equal sizes: the reader has to copy them as they are,
    // because they would not decode as LZ4.
    archive.blocks.push_back({asIs, uint32_t(asIs.size()), 2});
    archive.blocks.push_back({CompressLz4(last), uint32_t(last.size()), 3});
    // The parts must follow the order of the blocks above, or payload positions would no longer
    // match the block offsets.
    for (const ArchiveBytes* part : {&stored, &first, &words, &asIs, &last})
        archive.payload.insert(archive.payload.end(), part->begin(), part->end());
    return archive;
}
}

TEST_F(ArchiveReaderTest, WholeBlocksDecodedInPlaceMatchTheCachedCopy)
{
    const MixedArchive mixed = MakeWholeBlockArchive();
    const ArchiveBytes archive = BuildQueltFSArchive(mixed.blocks, {});
    ASSERT_EQ(Open(archive), kArchiveReadSuccess);
    // A copy, because the loop below opens new readers and the old one's table goes with it. There
    // is one offset more than there are blocks, so at[5] is the end of the payload.
    const std::vector<uint64_t> at(m_Reader->GetUncompressedOffsets().begin(), m_Reader->GetUncompressedOffsets().end());
    struct Case
    {
        const char* name;
        uint64_t position;
        uint64_t size;
    };
    // The last row starts 17 bytes into block 1 and ends at at[4] + 50: partial reads at both ends
    // with two whole blocks between them, so both paths serve a single call.
    const Case cases[] = {
        {"one LZ4 block", at[1], at[2] - at[1]},
        {"one LZMA block", at[2], at[3] - at[2]},
        {"one block of stored bytes under LZ4", at[3], at[4] - at[3]},
        {"the last block", at[4], at[5] - at[4]},
        {"every block", 0, at[5]},
        {"several compressed blocks", at[1], at[4] - at[1]},
        {"a block and part of the next", at[1], at[3] - at[1] + 100},
        {"an unaligned start over whole blocks", at[1] + 17, at[4] - at[1] - 17 + 50},
    };
    for (const Case& test : cases)
    {
        // A fresh reader holds no block: whole blocks go straight into the buffer.
        ASSERT_EQ(Open(archive), kArchiveReadSuccess);
        const BlockRead inPlace = ReadBlocks(*m_Reader, test.position, test.size);
        EXPECT_TRUE(inPlace.succeeded) << test.name;
        EXPECT_TRUE(inPlace.bytes == ArchiveBytes(mixed.payload.begin() + test.position,
                                         mixed.payload.begin() + test.position + test.size))
            << test.name;
        // One byte of every block first: each is then held, and the same read copies from records.
        for (size_t block = 0; block + 1 < at.size(); ++block)
        {
            // Takes only blocks that overlap the range. For "one LZ4 block" (5000 to 35000) block
            // 0 ends at 5000 and is left out.
            if (at[block + 1] > test.position && at[block] < test.position + test.size)
                ReadBlocks(*m_Reader, at[block] + 1, 1);
        }
        const BlockRead cached = ReadBlocks(*m_Reader, test.position, test.size);
        EXPECT_EQ(cached.succeeded, inPlace.succeeded) << test.name;
        EXPECT_TRUE(cached.bytes == inPlace.bytes) << test.name;
        EXPECT_EQ(cached.messages, inPlace.messages) << test.name;
    }
}

TEST_F(ArchiveReaderTest, DamagedWholeBlocksFailAsTheCachedPathDoes)
{
    const ArchiveBytes data = MakeTestPayload(20000, true, 21);
    ArchiveBytes damaged = CompressLz4(data);
    damaged[damaged.size() / 2] ^= 0xFF;
    damaged[damaged.size() / 3] ^= 0x5A;
    ArchiveBytes cutLzma = ReadCodecFixture("words.txt.lzma");
    const uint32_t wordsSize = uint32_t(ReadCodecFixture("words.txt").size());
    // The block table still claims the full decoded size, so the stream runs out of input before
    // the block is complete.
    cutLzma.resize(cutLzma.size() / 2);
    ArchiveBytes archive = BuildQueltFSArchive({{CompressLz4(data), 20000, 2}, {damaged, 20000, 2}, {cutLzma, wordsSize, 1},
                                                   {CompressLz4(data), 20000, 9}, {CompressLz4(data), 20000, 2}},
        {});
    // The last block runs past the end of the file.
    archive.resize(archive.size() - 50);
    ASSERT_EQ(Open(archive), kArchiveReadSuccess);
    const std::vector<uint64_t> at(m_Reader->GetUncompressedOffsets().begin(), m_Reader->GetUncompressedOffsets().end());
    struct Case
    {
        const char* name;
        uint64_t position;
        // Every read ends with a whole damaged block; a byte less makes it a partial read.
        uint64_t end;
        // Bytes delivered ahead of the failing block: from 5 up to the damaged block at 20000 that
        // is 19995.
        uint64_t bytesBefore;
    };
    const Case cases[] = {
        {"damaged LZ4 block alone", at[1], at[2], 0},
        {"a good block, then the damaged one", 0, at[2], 20000},
        {"an unaligned start before the damaged block", 5, at[2], 19995},
        {"LZMA stream cut short", at[2], at[3], 0},
        {"block of an unknown codec", at[3], at[4], 0},
        {"block past the end of the file", at[4], at[5], 0},
    };
    for (const Case& test : cases)
    {
        ASSERT_EQ(Open(archive), kArchiveReadSuccess);
        const BlockRead inPlace = ReadBlocks(*m_Reader, test.position, test.end - test.position);
        EXPECT_FALSE(inPlace.succeeded) << test.name;
        EXPECT_EQ(inPlace.bytes.size(), test.bytesBefore) << test.name;
        EXPECT_TRUE(std::equal(inPlace.bytes.begin(), inPlace.bytes.end(), data.begin() + test.position)) << test.name;
        // Opened again so that nothing held from the first read can influence the second.
        ASSERT_EQ(Open(archive), kArchiveReadSuccess);
        // One byte less no longer covers the last block whole, so it is decoded into a record
        // instead of the caller's buffer. It fails there too, and the count must stop at the same
        // block start.
        const BlockRead cached = ReadBlocks(*m_Reader, test.position, test.end - test.position - 1);
        EXPECT_EQ(cached.succeeded, inPlace.succeeded) << test.name;
        EXPECT_TRUE(cached.bytes == inPlace.bytes) << test.name;
        EXPECT_EQ(cached.messages, inPlace.messages) << test.name;
    }
    // A failed block leaves nothing behind: the good one still reads whole.
    EXPECT_EQ(ReadRange(0, 20000), data);
}
