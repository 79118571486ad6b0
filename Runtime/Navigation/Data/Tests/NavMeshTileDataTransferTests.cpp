/*
 * Checks how one navigation tile is stored and read back through the binary streams. The first
 * test fixes the byte layout, the second reads a tile written in the other byte order, and the
 * third feeds blobs that cannot be converted. All go through NavTileRecordHolder, written to bytes
 * and read into a second holder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Navigation/Data/NavMeshTileDataTransfer.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"
#include "Runtime/Serialization/Tests/TransferTestSupport.h"

namespace
{
// A record holding one tile, as the asset's array element.
struct NavTileRecordHolder
{
    NavMeshTileData tile;
    static const char* GetTypeString() { return "NavTileRecordHolder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(tile, "tile");
    }
};

// The hash bytes run from 0xA0 to 0xAF and have nothing to do with the blob. A hash that was
// recomputed, shifted or reversed on the way would therefore not compare equal.
void FillHolder(NavTileRecordHolder& holder, const std::vector<uint8_t>& bytes)
{
    holder.tile.m_MeshData = dynamic_array<uint8_t>(kMemAI);
    for (uint8_t b : bytes)
        holder.tile.m_MeshData.push_back(b);
    for (int i = 0; i < 16; ++i)
        holder.tile.m_Hash.hashData.bytes[i] = uint8_t(0xA0 + i);
}
} // namespace

TEST(NavMeshTileDataTransfer, AFiveByteBlobIsFollowedByThreePaddingBytesThenTheHash)
{
    NavTileRecordHolder holder;
    FillHolder(holder, {1, 2, 3, 4, 5});
    const std::vector<uint8_t> stored = WriteStoredBytes<BinaryStreamWriteTransfer>(holder);
    // The count takes bytes 0 to 3, the blob 4 to 8, the padding 9 to 11, and the hash starts at
    // 12, 28 bytes in all. Padding brings the 9 bytes up to the next multiple of four.
    ASSERT_EQ(stored.size(), 4u + 5u + 3u + 16u);
    EXPECT_EQ(stored[0], 5);
    EXPECT_EQ(stored[4], 1);
    EXPECT_EQ(stored[9], 0);
    EXPECT_EQ(stored[11], 0);
    EXPECT_EQ(stored[12], 0xA0);
    NavTileRecordHolder back;
    ReadStoredBytes<BinaryStreamReadTransfer>(stored, back);
    EXPECT_EQ(std::vector<uint8_t>(back.tile.m_MeshData.begin(), back.tile.m_MeshData.end()),
        (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(back.tile.m_Hash == holder.tile.m_Hash);
}

TEST(NavMeshTileDataTransfer, ATileOfTheOtherByteOrderIsConvertedWhenRead)
{
    const dynamic_array<uint8_t> tile = MakeGridTile(NavTestGrid{});
    const std::vector<uint8_t> native(tile.begin(), tile.end());
    std::vector<uint8_t> other = native;
    // The body is swapped while the header is still in native order; the header goes last.
    ASSERT_TRUE(NavMeshDataSwapEndian(other.data(), other.size()));
    ASSERT_TRUE(NavMeshHeaderSwapEndian(other.data()));
    // What a file of the other byte order holds: the swapped blob under swapped counts.
    NavTileRecordHolder holder;
    FillHolder(holder, other);
    const std::vector<uint8_t> stored = WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(holder);
    NavTileRecordHolder back;
    LogCapture capture;
    ReadStoredBytes<SwappedBinaryStreamReadTransfer>(stored, back);
    EXPECT_EQ(std::vector<uint8_t>(back.tile.m_MeshData.begin(), back.tile.m_MeshData.end()), native);
    // The hash is a run of single bytes, so it must come through in the same order although the
    // counts are swapped.
    EXPECT_TRUE(back.tile.m_Hash == holder.tile.m_Hash);
    EXPECT_TRUE(capture.Messages().empty());
}

TEST(NavMeshTileDataTransfer, ABlobTheSwapsRefuseIsLoggedAndKept)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> wrongSize(MakeGridTile(NavTestGrid{}).size(), 0);
    {
        const dynamic_array<uint8_t> tile = MakeGridTile(NavTestGrid{});
        std::memcpy(wrongSize.data(), tile.data(), tile.size());
        ASSERT_TRUE(NavMeshDataSwapEndian(wrongSize.data(), wrongSize.size()));
        ASSERT_TRUE(NavMeshHeaderSwapEndian(wrongSize.data()));
        // Added after both swaps, because the body swap refuses a blob of the wrong size and the
        // setup would stop there.
        wrongSize.push_back(0); // one byte past the size rule
    }
    // Five bytes cannot hold a header, so the first swap already fails. The second blob has a good
    // header and fails only at the body. The expected message is the text of the failed check.
    const Case cases[] = {
        {"five bytes", {1, 2, 3, 4, 5}, "!NavMeshHeaderSwapEndian(&data[0])"},
        {"a size off the rule", wrongSize, "!NavMeshDataSwapEndian(&data[0], data.size())"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavTileRecordHolder holder;
        FillHolder(holder, c.bytes);
        const std::vector<uint8_t> stored = WriteStoredBytes<SwappedBinaryStreamWriteTransfer>(holder);
        NavTileRecordHolder back;
        LogCapture capture;
        ReadStoredBytes<SwappedBinaryStreamReadTransfer>(stored, back);
        // Only the size is compared: in the second case the header has already been converted when
        // the body is refused, so the bytes need not match the stored ones.
        EXPECT_EQ(back.tile.m_MeshData.size(), c.bytes.size());
        EXPECT_TRUE(capture.Contains(c.message));
        EXPECT_TRUE(back.tile.m_Hash == holder.tile.m_Hash) << "reading goes on after the message";
    }
}
