/*
 * Checks the archive format routines on small byte images held in memory, without a file on disk.
 * The images are either spelled out field by field with ArchiveByteBuilder or produced by the
 * write routines themselves, then read back through a FileAccessor. Reading is sequential: the
 * signature routine comes first and leaves the accessor where the header routine goes on, and the
 * node table is read from where the block table ended. Results are compared as numbers: 0 is
 * success, 1 is data that ends too early, and -1 is content that is refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/FileSystem/Archive/ArchiveBlock.h"
#include "Runtime/FileSystem/Archive/ArchiveFormat.h"
#include "Runtime/FileSystem/Archive/ArchiveHeader.h"
#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/Archive/Tests/ArchiveTestSupport.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/MemoryFileEntry.h"

namespace
{
// An accessor over bytes the test keeps, read-only or growing for writes.
class MemoryArchive
{
public:
    // The entry is given a pointer into m_Bytes, so the bytes are moved into the member first and
    // must not be resized afterwards. The open is checked with EXPECT because the ASSERT macros
    // return from the enclosing function and do not compile in a constructor.
    explicit MemoryArchive(ArchiveBytes bytes) : m_Bytes(std::move(bytes))
    {
        CreateMemoryFileEntry(m_Entry, kMemFile, kFileAccessRead, m_Bytes.data(), m_Bytes.size(), false);
        EXPECT_TRUE(m_Accessor.Open(m_Entry, kFileAccessRead, 0));
    }
    FileAccessor& Accessor() { return m_Accessor; }

private:
    // The declaration order matters. Members are destroyed in reverse, so the accessor goes before
    // the entry it opened, and the entry before the bytes it points into.
    ArchiveBytes m_Bytes;
    FileEntry m_Entry;
    FileAccessor m_Accessor;
};

// Writes through the routines into a buffer of the given capacity and gives the bytes written.
template<typename Write>
ArchiveBytes WriteToMemory(size_t capacity, Write write)
{
    // Allocated at full capacity up front: the entry below keeps working on this buffer, so the
    // vector must not reallocate until the writing is over.
    ArchiveBytes bytes(capacity);
    FileEntry entry;
    CreateMemoryFileEntry(entry, kMemFile, kFileAccessReadWrite, bytes.data(), bytes.size(), false);
    FileAccessor accessor;
    EXPECT_TRUE(accessor.Open(entry, kFileAccessReadWrite, 0));
    // Dropping the length to 0 makes Size() below count what the routine wrote: 34 for a header
    // with empty texts in a 64-byte buffer, not 64.
    EXPECT_TRUE(accessor.SetLength(0));
    EXPECT_TRUE(write(accessor));
    bytes.resize(accessor.Size());
    return bytes;
}

// Builds a header by hand, so that it can hold values the write routine might never produce. The
// player text is fixed to "p". With the engine text "5.x.x" the header takes 8 + 4 + 6 + 2 + 8 + 4
// + 4 + 4 = 40 bytes, as Text adds a NUL to each string.
ArchiveBytes HeaderBytes(uint32_t version, const std::string& engine, uint32_t compressedDirectory, uint32_t uncompressedDirectory,
    uint64_t total, uint32_t flags = 0x40)
{
    ArchiveByteBuilder bytes;
    bytes.Text("QueltFS").U32(version).Text(engine).Text("p").U64(total).U32(compressedDirectory).U32(uncompressedDirectory).U32(flags);
    return bytes.Get();
}
}

TEST(ArchiveHeader, SizeCountsTheSignatureFieldTheTextsAndTheFixedFields)
{
    struct Case
    {
        const char* engine;
        const char* player;
        uint32_t flags;
        uint64_t size;
    };
    // The base of 34 is 8 for "QueltFS" and its NUL, 4 for the version, 1 + 1 for the NULs of two
    // empty texts, 8 for the total size and 3 * 4 for the two directory sizes and the flags. The
    // texts "5.x.x" and "2017.2.0r3" add 5 + 10 characters, which gives 49.
    const Case cases[] = {
        {"", "", 0, 34},
        {"5.x.x", "2017.2.0r3", 0, 49},
        // The 9-byte "QueltWeb" signature field: one byte more than "QueltFS" and its NUL.
        {"", "", 0x100, 35},
        {"5.x.x", "2017.2.0r3", 0x100 | 0x40, 50},
    };
    for (const Case& test : cases)
    {
        ArchiveHeader header;
        header.engineVersion = test.engine;
        header.playerVersion = test.player;
        header.flags = test.flags;
        EXPECT_EQ(header.GetHeaderSize(), test.size) << test.engine << " flags " << test.flags;
    }
}

TEST(ArchiveHeader, PositionsFollowTheDirectoryPlacement)
{
    ArchiveHeader header;
    header.engineVersion = "";
    header.playerVersion = "";
    header.compressedDirectorySize = 100;
    header.totalSize = 1000;
    // With no flags set the directory follows the header: it starts at 34, ends at 34 + 100 = 134,
    // and the data begins right there.
    EXPECT_EQ(header.GetDirectoryOffset(), 34u);
    EXPECT_EQ(header.GetDataOffset(), 134u);
    EXPECT_EQ(header.GetDirectoryEnd(), 134u);
    // Now the directory is the last 100 of the 1000 bytes, so it starts at 900, and the data moves
    // up to the end of the header at 34.
    header.flags = kArchiveDirectoryAtEnd;
    EXPECT_EQ(header.GetDirectoryOffset(), 900u);
    EXPECT_EQ(header.GetDataOffset(), 34u);
    EXPECT_EQ(header.GetDirectoryEnd(), 1000u);
    // At the end of an archive of unknown size the directory has no position.
    header.totalSize = 0;
    EXPECT_EQ(header.GetDirectoryOffset(), ~uint64_t(0));
    // In this placement the end follows the total size itself, so it becomes 0 here and not the ~0
    // mark that the offset uses.
    EXPECT_EQ(header.GetDirectoryEnd(), 0u);
    // A directory larger than the whole archive has none either.
    header.totalSize = 50;
    // Here 50 - 100 in unsigned arithmetic would wrap to a huge offset, so the sizes have to be
    // compared before they are subtracted.
    EXPECT_EQ(header.GetDirectoryOffset(), ~uint64_t(0));
}

TEST(ArchiveFormat, HeaderWrittenWithEmptyTextsReadsBackIn34Bytes)
{
    ArchiveHeader written;
    written.engineVersion = "";
    written.playerVersion = "";
    // Needs more than 32 bits, so a total size cut to one word on either side would not compare
    // equal.
    written.totalSize = 0x123456789AULL;
    written.compressedDirectorySize = 24;
    written.uncompressedDirectorySize = 24;
    // The high bits 0x12340000 are there to show that the whole flags word survives the round
    // trip, not just its low byte.
    written.flags = 0x40 | 0x80 | 0x12340000;
    const ArchiveBytes bytes = WriteToMemory(64, [&](FileAccessor& accessor) { return WriteQueltFSHeader(accessor, written); });
    ASSERT_EQ(bytes.size(), 34u);

    MemoryArchive archive(bytes);
    ArchiveHeader read;
    // The signature must be read before the header: it fills header.signature, which the header
    // routine checks, and moves the accessor past the signature field.
    ASSERT_EQ(ReadArchiveHeaderSignature(archive.Accessor(), read), kArchiveReadSuccess);
    ASSERT_EQ(ReadQueltFSHeader(archive.Accessor(), read), kArchiveReadSuccess);
    // The version was not set above, so this also pins the default that a new ArchiveHeader is
    // written with.
    EXPECT_EQ(read.formatVersion, 6u);
    EXPECT_EQ(read.engineVersion.size(), 0u);
    EXPECT_EQ(read.totalSize, written.totalSize);
    EXPECT_EQ(read.compressedDirectorySize, 24u);
    EXPECT_EQ(read.flags, written.flags);
    EXPECT_EQ(read.GetHeaderSize(), 34u);
}

TEST(ArchiveFormat, SignaturesAreClassified)
{
    // A null signature marks a case that must fail; its remaining expectations are then skipped.
    struct Case
    {
        const char* name;
        ArchiveBytes bytes;
        int32_t result;
        const char* signature;
        uint32_t flags;
    };
    // The version has to follow the signature here, because "QueltWeb" alone does not settle the
    // form: version 6 is treated as "QueltFS" with flag 0x100, version 5 stays "QueltWeb".
    const auto web = [](uint32_t version) {
        ArchiveByteBuilder bytes;
        bytes.Text("QueltWeb").U32(version);
        return bytes.Get();
    };
    const Case cases[] = {
        {"current", ArchiveByteBuilder().Text("QueltFS").Get(), 0, "QueltFS", 0x3F},
        {"archive form", ArchiveByteBuilder().Text("QueltArchive").Get(), 0, "QueltArchive", 0x40},
        {"web of version 6", web(6), 0, "QueltFS", 0x100},
        {"web of version 5", web(5), 0, "QueltWeb", 0},
        {"raw", ArchiveByteBuilder().Text("QueltRaw").Get(), 0, "QueltRaw", 0},
        {"unknown", ArchiveByteBuilder().Text("QueltZip").Get(), -1, nullptr, 0},
        {"endless text", ArchiveBytes(4096, 'Q'), -1, nullptr, 0},
        // A signature cut by the end of the data is judged by what was read.
        {"cut", ArchiveBytes{'Q', 'u', 'e', 'l', 't', 'F', 'S'}, 0, "QueltFS", 0x3F},
    };
    for (const Case& test : cases)
    {
        MemoryArchive archive(test.bytes);
        ArchiveHeader header;
        // A recognisable starting value that shows what the routine does to the flags. "QueltFS"
        // leaves 0x3F in place, while the other recognised forms replace it with 0x40, 0x100 or 0.
        header.flags = 0x3F;
        EXPECT_EQ(ReadArchiveHeaderSignature(archive.Accessor(), header), test.result) << test.name;
        if (test.signature == nullptr)
            continue;
        EXPECT_STREQ(header.signature.c_str(), test.signature) << test.name;
        EXPECT_EQ(header.flags, test.flags) << test.name;
        // The version word of a "QueltWeb" archive is read again by its header routine.
        if (std::string(test.name).rfind("web", 0) == 0)
        {
            // Eight letters and a NUL make 9. A position of 13 would mean that the version word
            // had been consumed, and the header routine would then take the following bytes for
            // the version.
            EXPECT_EQ(archive.Accessor().Position(), 9u) << test.name;
        }
    }
    MemoryArchive archive(ArchiveByteBuilder().Text("QueltRaw").Get());
    EXPECT_TRUE(ReadArchiveSignature(archive.Accessor()));
    // The beginning shared by the known signatures is not enough: the whole text has to match one
    // of them.
    MemoryArchive other(ArchiveByteBuilder().Text("Quelt").Get());
    EXPECT_FALSE(ReadArchiveSignature(other.Accessor()));
}

TEST(ArchiveFormat, MalformedHeadersGiveTheirResults)
{
    struct Case
    {
        const char* name;
        ArchiveBytes bytes;
        int32_t result;
    };
    // Losing 3 bytes leaves one byte of the final flags word, so the fields before it are complete
    // and the read fails at the very end.
    ArchiveBytes cut = HeaderBytes(6, "5.x.x", 10, 10, 1000);
    cut.resize(cut.size() - 3);
    // "directory past the total size" fails because the 40-byte header plus 1000 bytes of
    // directory exceeds 1000. The last case has a total size of 0, meaning unknown, so that
    // comparison cannot reject it, and the directory size of 0x20000000 must be refused by a limit
    // of its own.
    const Case cases[] = {
        {"valid", HeaderBytes(6, "5.x.x", 10, 10, 1000), 0},
        {"version 7", HeaderBytes(7, "5.x.x", 10, 10, 1000), -1},
        {"uncompressed directory smaller than stored", HeaderBytes(6, "5.x.x", 10, 9, 1000), -1},
        {"cut short", cut, 1},
        {"version text over the limit", HeaderBytes(6, std::string(300, 'v'), 10, 10, 1000), -1},
        {"directory past the total size", HeaderBytes(6, "5.x.x", 1000, 1000, 1000), -1},
        {"directory larger than any archive needs", HeaderBytes(6, "5.x.x", 10, 0x20000000, 0), -1},
    };
    for (const Case& test : cases)
    {
        LogCapture capture;
        MemoryArchive archive(test.bytes);
        ArchiveHeader header;
        // The signature is valid in these cases, so the result checked next comes from the header
        // routine alone.
        ASSERT_EQ(ReadArchiveHeaderSignature(archive.Accessor(), header), 0) << test.name;
        EXPECT_EQ(ReadQueltFSHeader(archive.Accessor(), header), test.result) << test.name;
    }
    // Only the current form has a "QueltFS" header.
    ArchiveHeader raw;
    raw.signature = "QueltRaw";
    MemoryArchive archive(HeaderBytes(6, "5.x.x", 10, 10, 1000));
    EXPECT_EQ(ReadQueltFSHeader(archive.Accessor(), raw), -1);
}

TEST(ArchiveFormat, TablesRoundTripAndEmptyOnesTakeTheirFixedSizes)
{
    ArchiveBlockTable empty;
    // An empty block table is still a 16-byte hash and a 4-byte count, and an empty node table is
    // just its count.
    EXPECT_EQ(empty.GetSerializedSize(), 20u);
    EXPECT_EQ(WriteToMemory(64, [&](FileAccessor& accessor) { return WriteArchiveBlockTable(accessor, empty); }).size(), 20u);
    ArchiveNodeList noNodes(kMemFile);
    EXPECT_EQ(GetNodeTableSerializedSize(noNodes), 4u);
    EXPECT_EQ(WriteToMemory(64, [&](FileAccessor& accessor) { return WriteArchiveNodeTable(accessor, noNodes); }).size(), 4u);

    ArchiveBlockTable table;
    table.hash[3] = 0xAB;
    table.blocks.push_back({100, 60, 2});
    // The sizes come in the order uncompressed, stored. 0xFFFFFFFF is the largest size the field
    // holds, and 0x40 | 0x200 needs more than one byte, so the flags are checked as a 16-bit
    // field.
    table.blocks.push_back({0xFFFFFFFF, 7, 0x40 | 0x200});
    ArchiveNodeList nodes(kMemFile);
    nodes.emplace_back()->path = "a/b.assets";
    // One past the 32-bit range, to show that node offsets keep 64 bits.
    nodes.back().offset = 0x100000000ULL;
    nodes.back().size = 5;
    nodes.back().flags = 4;
    nodes.emplace_back()->path = "";
    // Both tables go into one buffer, blocks first, just as they are read back below. The hash and
    // count take 20 bytes and two blocks 10 each; the node count takes 4 and the nodes 20 each
    // plus their paths with NUL, 11 and 1. That is 96 bytes, well within 256.
    const ArchiveBytes bytes = WriteToMemory(256, [&](FileAccessor& accessor) {
        return WriteArchiveBlockTable(accessor, table) && WriteArchiveNodeTable(accessor, nodes);
    });
    ASSERT_EQ(bytes.size(), table.GetSerializedSize() + GetNodeTableSerializedSize(nodes));

    MemoryArchive archive(bytes);
    ArchiveHeader header;
    ArchiveBlockTable readTable;
    ArchiveNodeList readNodes(kMemFile);
    ASSERT_EQ(ReadArchiveBlockTable(archive.Accessor(), readTable), 0);
    ASSERT_EQ(ReadArchiveNodeTable(archive.Accessor(), header, readNodes), 0);
    EXPECT_EQ(readTable.hash[3], 0xAB);
    ASSERT_EQ(readTable.blocks.size(), 2u);
    EXPECT_EQ(readTable.blocks[1].uncompressedSize, 0xFFFFFFFFu);
    EXPECT_EQ(readTable.blocks[1].flags, 0x240);
    ASSERT_EQ(readNodes.size(), 2u);
    EXPECT_STREQ(readNodes[0].path.c_str(), "a/b.assets");
    EXPECT_EQ(readNodes[0].offset, 0x100000000ULL);
    EXPECT_EQ(readNodes[1].path.size(), 0u);
}

TEST(ArchiveFormat, DamagedTablesFailBeforeTakingMemoryForTheirCounts)
{
    struct Case
    {
        const char* name;
        ArchiveBytes bytes;
        bool nodes;
        int32_t result;
    };
    // A block takes 10 bytes, so 30 bytes hold three, and a count of 0xFFFFFFFF would ask for over
    // 40 GB if it were believed. A node takes at least 21 bytes, so 50 bytes hold two. A path may
    // have 1039 characters, which with the NUL makes 1040 bytes; one more is a format error,
    // whereas a path that runs out of data is a read failure.
    const Case cases[] = {
        {"block count past the bytes", ArchiveByteBuilder().Zeros(16).U32(0xFFFFFFFF).Zeros(30).Get(), false, 1},
        {"block cut short", ArchiveByteBuilder().Zeros(16).U32(1).U32(5).Get(), false, 1},
        {"node count past the bytes", ArchiveByteBuilder().U32(0x10000000).Zeros(50).Get(), true, 1},
        {"node path over the limit", ArchiveByteBuilder().U32(1).U64(0).U64(0).U32(0).Text(std::string(1040, 'p')).Get(), true, -1},
        {"node path at the limit", ArchiveByteBuilder().U32(1).U64(0).U64(0).U32(0).Text(std::string(1039, 'p')).Get(), true, 0},
        {"node path without its NUL", ArchiveByteBuilder().U32(1).U64(0).U64(0).U32(0).U8('p').U8('q').Get(), true, 1},
    };
    for (const Case& test : cases)
    {
        MemoryArchive archive(test.bytes);
        ArchiveHeader header;
        ArchiveBlockTable table;
        ArchiveNodeList nodes(kMemFile);
        const int32_t result = test.nodes ? ReadArchiveNodeTable(archive.Accessor(), header, nodes)
                                          : ReadArchiveBlockTable(archive.Accessor(), table);
        EXPECT_EQ(result, test.result) << test.name;
    }
}

TEST(ArchiveFormat, LegacyNodeFlagsComeFromTheExtension)
{
    struct Case
    {
        const char* path;
        uint32_t flags;
    };
    // Flag 4 goes to paths without an extension and to "assets" and "sharedAssets". The match is
    // case-sensitive, so "ASSETS" gets 0, and the dot in "folder.d/file" belongs to the folder and
    // does not count as an extension.
    const Case cases[] = {
        {"mainData", 4}, {"level0.assets", 4}, {"shared.sharedAssets", 4}, {"folder.d/file", 4},
        {"level0.resS", 0}, {"level0.ASSETS", 0}, {"level0.Assets", 0},
    };
    // A legacy node is its path followed by a 32-bit offset and a 32-bit size, with no flags
    // stored. The nodes here all claim the same range, which this routine accepts.
    ArchiveByteBuilder bytes;
    bytes.U32(uint32_t(std::size(cases)));
    for (const Case& test : cases)
        bytes.Text(test.path).U32(10).U32(20);
    MemoryArchive archive(bytes.Get());
    ArchiveNodeList nodes(kMemFile);
    ASSERT_EQ(ReadLegacyArchiveNodeList(archive.Accessor(), nodes), 0);
    ASSERT_EQ(nodes.size(), std::size(cases));
    for (size_t index = 0; index < nodes.size(); ++index)
    {
        EXPECT_STREQ(nodes[index].path.c_str(), cases[index].path);
        EXPECT_EQ(nodes[index].flags, cases[index].flags) << cases[index].path;
        EXPECT_EQ(nodes[index].offset, 10u);
        EXPECT_EQ(nodes[index].size, 20u);
    }
}

TEST(ArchiveFormat, TablesThatDoNotFitTheArchiveAreRejected)
{
    struct Case
    {
        const char* name;
        std::vector<ArchiveBlock> blocks;
        uint64_t nodeOffset;
        uint64_t nodeSize;
        uint64_t totalSize;
        int32_t result;
        const char* message;
    };
    // "fits" ends exactly on the limit: 100 + 50 equals the payload of 100 + 50. One byte more
    // fails, as 60 + 41 = 101 shows. In the wrapping case 10 + (2^64 - 6) comes to 4, which would
    // pass a plain comparison of the end with 100. An offset of 101 is refused even for an empty
    // node. The stored sizes 100 + 3000 exceed a total of 1000, but pass when the total is 0, that
    // is unknown.
    const Case cases[] = {
        {"fits", {{100, 100, 0}, {50, 20, 2}}, 100, 50, 1000, 0, nullptr},
        {"stored block whose sizes differ", {{100, 90, 0}}, 0, 10, 1000, -1, "is stored without compression but its sizes differ"},
        {"compressed block of equal sizes is stored bytes", {{100, 100, 2}}, 0, 100, 1000, 0, nullptr},
        {"node past the payload", {{100, 100, 0}}, 60, 41, 1000, -1, "lies outside the payload"},
        {"node whose end wraps around", {{100, 100, 0}}, 10, ~uint64_t(0) - 5, 1000, -1, "lies outside the payload"},
        {"node offset past the payload", {{100, 100, 0}}, 101, 0, 1000, -1, "lies outside the payload"},
        {"blocks past the total size", {{100, 100, 0}, {4000, 3000, 2}}, 0, 10, 1000, -1, "do not fit in an archive"},
        {"unknown total size", {{100, 100, 0}, {4000, 3000, 2}}, 0, 10, 0, 0, nullptr},
    };
    for (const Case& test : cases)
    {
        ArchiveHeader header;
        header.totalSize = test.totalSize;
        header.compressedDirectorySize = 40;
        ArchiveBlockTable table;
        for (const ArchiveBlock& block : test.blocks)
            table.blocks.push_back(block);
        ArchiveNodeList nodes(kMemFile);
        ArchiveNode* node = nodes.emplace_back();
        node->path = "node";
        node->offset = test.nodeOffset;
        node->size = test.nodeSize;
        // Has to exist before the check runs, so that the message logged by it is captured.
        LogCapture capture;
        EXPECT_EQ(CheckArchiveTables(header, table, nodes), test.result) << test.name;
        // The -1 is shared by several checks, so the message shows that the intended one refused
        // the tables.
        if (test.message != nullptr)
        {
            EXPECT_TRUE(capture.Contains(test.message)) << test.name;
        }
    }
}
