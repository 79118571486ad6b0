/*
 * Builds archives of the older forms byte by byte, opens them through the reader of the shared
 * test fixture, and compares the nodes read back with the original data. Where the node list is
 * found differs by form: at the payload start of a raw archive, inside the compressed stream of a
 * web archive, and at a stored position in the "QueltArchive" form. A reader therefore knows its
 * nodes right after opening, except for the web form, where part of the payload must be read
 * first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/Archive/Tests/ArchiveTestSupport.h"
#include "Runtime/FileSystem/Archive/Tests/ArchiveWebFixture.h"

using ArchiveLegacyFormTest = ArchiveReaderFileTest;

TEST_F(ArchiveLegacyFormTest, RawArchivesHoldTheirNodeListAtThePayloadStart)
{
    const ArchiveBytes first = MakeTestPayload(3000, true, 1);
    const ArchiveBytes second = MakeTestPayload(700, false, 2);
    ArchiveByteBuilder nodeList;
    // A 4-byte count, then for each node its name with NUL (9 and 12 bytes) and two 32-bit words:
    // 4 + 17 + 20 = 41. Node offsets count from the payload start, list included, so the first
    // file is at 41 and the second at 3041.
    const uint32_t listSize = 4 + (9 + 8) + (12 + 8);
    nodeList.U32(2).Text("a.assets").U32(listSize).U32(3000).Text("level0.resS").U32(listSize + 3000).U32(700);
    ArchiveBytes payload = nodeList.Get();
    payload.insert(payload.end(), first.begin(), first.end());
    payload.insert(payload.end(), second.begin(), second.end());

    constexpr uint32_t kPayloadOffset = 64;
    ArchiveByteBuilder archive;
    // The last two words are 1 and 2: the second is the number of size pairs that follow, and the
    // first may not exceed it.
    archive.Text("QueltRaw").U32(3).Text("ev").Text("pv").U32(0).U32(kPayloadOffset).U32(1).U32(2);
    // Only the last pair counts.
    archive.U32(1).U32(1).U32(uint32_t(payload.size())).U32(uint32_t(payload.size()));
    archive.U32(kPayloadOffset + uint32_t(payload.size())).U32(0);
    // The fields end at byte 59, so 5 zeros bring the payload to its stated offset of 64. If the
    // header grew past 64, this unsigned subtraction would wrap.
    archive.Zeros(kPayloadOffset - archive.Size()).Bytes(payload);

    ASSERT_EQ(Open(archive.Get()), kArchiveReadSuccess);
    EXPECT_TRUE(m_Reader->IsDirectoryRead());
    EXPECT_EQ(m_Reader->GetHeader().totalSize, kPayloadOffset + payload.size());
    // The payload becomes a single block, with the node list as part of it.
    ASSERT_EQ(m_Reader->GetBlockTable().blocks.size(), 1u);
    EXPECT_EQ(m_Reader->GetBlockTable().blocks[0].flags, 0x40);
    ASSERT_EQ(m_Reader->GetNodes().size(), 2u);
    EXPECT_EQ(m_Reader->GetNodes()[0].flags, 4u);
    EXPECT_EQ(m_Reader->GetNodes()[1].flags, 0u);
    EXPECT_EQ(ReadNode("a.assets"), first);
    EXPECT_EQ(ReadNode("level0.resS"), second);
}

TEST_F(ArchiveLegacyFormTest, RawArchiveWithMoreFirstEntriesThanPairsIsAReadFailure)
{
    ArchiveByteBuilder archive;
    // Here the words are 3 and 2. The 40 zeros are more than two pairs and the two closing words
    // need (24 bytes), so the failure comes from the counts and not from missing data.
    archive.Text("QueltRaw").U32(3).Text("ev").Text("pv").U32(0).U32(64).U32(3).U32(2).Zeros(40);
    EXPECT_EQ(Open(archive.Get()), kArchiveReadFailure);
}

TEST_F(ArchiveLegacyFormTest, WebArchivesKnowTheirNodesOnceThePayloadStartIsDecoded)
{
    const ArchiveBytes stream = ReadArchiveFixture("web-payload.lzma");
    ASSERT_FALSE(stream.empty());
    const WebPayload expected = MakeWebPayload();
    // Pieces of 10 bytes split the node list over several reads, while 4096 bytes take it in at
    // once.
    for (uint64_t firstRead : {uint64_t(10), uint64_t(4096)})
    {
        SCOPED_TRACE(firstRead);
        ASSERT_EQ(Open(BuildWebArchive(stream, uint32_t(expected.payload.size()))), kArchiveReadSuccess);
        EXPECT_FALSE(m_Reader->IsDirectoryRead());
        // Opening succeeds without the node list, so until enough payload is decoded a lookup
        // gives null even for a node that exists.
        EXPECT_EQ(m_Reader->FindNode("mainData"), nullptr);
        EXPECT_TRUE(m_Reader->HasStreamedCompressedBlock());
        ASSERT_EQ(m_Reader->GetPayloadSize(), expected.payload.size());
        // The payload is read forward in small pieces; the node list is gathered from them.
        uint64_t position = 0;
        ArchiveBytes piece(firstRead);
        // The bound keeps the loop finite if the list is never recognised; the check after the
        // loop then fails. Full pieces are required inside, so the position moves on with every
        // turn.
        while (!m_Reader->IsDirectoryRead() && position < 1000)
        {
            uint64_t bytesRead = 0;
            ASSERT_TRUE(m_Reader->Read(position, piece.size(), piece.data(), bytesRead));
            ASSERT_EQ(bytesRead, piece.size());
            EXPECT_TRUE(std::equal(piece.begin(), piece.end(), expected.payload.begin() + position));
            position += bytesRead;
        }
        ASSERT_TRUE(m_Reader->IsDirectoryRead());
        ASSERT_EQ(m_Reader->GetNodes().size(), 3u);
        EXPECT_EQ(m_Reader->FindNode("mainData")->flags, 4u);
        EXPECT_EQ(m_Reader->FindNode("level0.resS")->flags, 0u);
        EXPECT_EQ(m_Reader->FindNode("sharedassets0.assets")->flags, 4u);
        // Later nodes first: the stream is decoded again from its start as needed.
        EXPECT_EQ(ReadNode("sharedassets0.assets"), expected.files[2]);
        EXPECT_EQ(ReadNode("mainData"), expected.files[0]);
        EXPECT_EQ(ReadNode("level0.resS"), expected.files[1]);
        // The next turn opens another archive with the same fixture, so the reader is closed
        // first.
        CloseReader();
    }
}

TEST_F(ArchiveLegacyFormTest, CurrentArchivesUnderTheOlderSignatureHaveANineByteSignatureField)
{
    const ArchiveBytes data = MakeTestPayload(2000, true);
    ArchiveByteBuilder directory;
    // A hash, one block of 2000 bytes that is not compressed, and one node covering it: 16 + 4 +
    // 10 + 4 + 20 + 5 = 59 bytes. The two directory sizes in the header are therefore equal.
    directory.Zeros(16).U32(1).U32(2000).U32(2000).U16(0).U32(1).U64(0).U64(2000).U32(4).Text("node");
    ArchiveByteBuilder archive;
    archive.Text("QueltWeb").U32(6).Text("5.x.x").Text("2017.2.0r3");
    archive.U64(50 + directory.Size() + 2000).U32(uint32_t(directory.Size())).U32(uint32_t(directory.Size())).U32(0x140);
    // Confirms the 50 that was already used in the total size above. With the 8-byte signature
    // field the header would be 49, and the directory would be looked for one byte too early.
    ASSERT_EQ(archive.Size(), 50u);
    archive.Bytes(directory.Get()).Bytes(data);

    ASSERT_EQ(Open(archive.Get()), kArchiveReadSuccess);
    EXPECT_STREQ(m_Reader->GetHeader().signature.c_str(), "QueltFS");
    EXPECT_EQ(m_Reader->GetHeader().GetHeaderSize(), 50u);
    EXPECT_TRUE(m_Reader->IsDirectoryRead());
    EXPECT_EQ(ReadNode("node"), data);
}

TEST_F(ArchiveLegacyFormTest, ArchiveFormReadsItsHeaderAndDirectoryAtTheirStoredPositions)
{
    const ArchiveBytes stored = MakeTestPayload(3000, true, 8);
    const ArchiveBytes words = ReadCodecFixture("words.txt");
    const ArchiveBytes wordsPacked = ReadCodecFixture("words.txt.lzma");
    const ArchiveBytes records = ReadCodecFixture("records.bin");
    const ArchiveBytes recordsPacked = ReadCodecFixture("records.bin.lzma");
    ASSERT_FALSE(words.empty() || records.empty());

    constexpr uint64_t kHeaderPosition = 40;
    constexpr uint32_t kDirectoryDistance = 40;
    ArchiveByteBuilder archive;
    // The signature with its NUL takes 13 bytes and the header position 8, hence the 21 subtracted
    // to pad up to byte 40.
    archive.Text("QueltArchive").U64(kHeaderPosition).Zeros(kHeaderPosition - 21);
    archive.U32(5).Text("ev").Text("pv").Zeros(16).U32(0).U32(0).U32(kDirectoryDistance);
    // The directory distance counts from the header, not from the archive start, so the directory
    // lies at 40 + 40 = 80. The header fields end at 78.
    archive.Zeros(kHeaderPosition + kDirectoryDistance - archive.Size());
    const size_t dataOffsetAt = archive.Size();
    // The data offset is not known until the tables are written, so a 0 holds its place and is
    // patched below.
    archive.U32(0).U32(2);
    archive.U64(0).U64(3000).U32(4).Text("stored");
    archive.U64(3000).U64(words.size() + records.size()).U32(0).Text("compressed.resS");
    const uint64_t payloadEnds[] = {3000, 3000 + words.size(), 3000 + words.size() + records.size()};
    const uint64_t packedEnds[] = {3000, 3000 + wordsPacked.size(), 3000 + wordsPacked.size() + recordsPacked.size()};
    // Three blocks need four boundaries: the leading 0 and three ends. A block's uncompressed size
    // is the difference between two neighbours.
    archive.U32(3).U64(0);
    for (uint64_t end : payloadEnds)
        archive.U64(end);
    // Cumulative stored offsets, each with the type and flags of the block that starts there.
    archive.U64(0).U32(0).U32(0).U64(packedEnds[0]).U32(1).U32(0).U64(packedEnds[1]).U32(1).U32(1).U64(packedEnds[2]).U32(0).U32(0);
    archive.PatchU32(dataOffsetAt, uint32_t(archive.Size()));
    archive.Bytes(stored).Bytes(wordsPacked).Bytes(recordsPacked);

    // Inside a larger file its stored positions count from its own start.
    ArchiveBytes file(100, 0x11);
    file.insert(file.end(), archive.Get().begin(), archive.Get().end());
    ASSERT_EQ(Open(file, 100), kArchiveReadSuccess);
    EXPECT_TRUE(m_Reader->IsDirectoryRead());
    const ArchiveBlockTable& table = m_Reader->GetBlockTable();
    ASSERT_EQ(table.blocks.size(), 3u);
    EXPECT_EQ(table.blocks[1].flags, 1);
    // Type 1 with stored flag 1 becomes 0x41, while type 1 with flag 0 in the block before stays
    // 1.
    EXPECT_EQ(table.blocks[2].flags, 0x41);
    EXPECT_EQ(ReadNode("stored"), stored);
    // The second node covers two separately compressed blocks, so reading it has to cross from one
    // into the other.
    ArchiveBytes both = words;
    both.insert(both.end(), records.begin(), records.end());
    EXPECT_EQ(ReadNode("compressed.resS"), both);

    // Any version but 5 is a bad format.
    ArchiveBytes wrongVersion = archive.Get();
    // The version is the first word at the header position, so this changes a byte of that word
    // and leaves the signature and the tables intact.
    wrongVersion[kHeaderPosition + 3] = 6;
    EXPECT_EQ(Open(wrongVersion), kArchiveBadFormat);
}
